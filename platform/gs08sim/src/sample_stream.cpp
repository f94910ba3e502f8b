#include "sample_stream.h"

#include <algorithm>
#include <cmath>

#include "meter_model.h"
#include "wire_bytes.h"

namespace gs08sim {

namespace {

// Each settling sample closes this fraction of the remaining distance to the new value.
constexpr double SETTLING_STEP = 0.5;

}  // namespace

SampleStream::SampleStream() { setPacing(Pacing{}); }

Pacing Pacing::quiet() { return Pacing{}; }

void SampleStream::setPacing(const Pacing& pacing) {
    pacing_ = pacing;
    state_ = pacing.noiseSeed;
    hasSpare_ = false;
    polls_ = 0;
    drift_ = 0.0;
    settleLeft_ = 0;
}

double SampleStream::gaussian() {
    if (hasSpare_) {
        hasSpare_ = false;
        return spare_;
    }
    auto uniform = [this] {  // splitmix64: the same numbers on every platform
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return (static_cast<double>(z >> 11) + 0.5) / 9007199254740992.0;  // (0, 1)
    };
    const double r = std::sqrt(-2.0 * std::log(uniform()));
    const double phi = 2.0 * M_PI * uniform();
    spare_ = r * std::sin(phi);
    hasSpare_ = true;
    return r * std::cos(phi);
}

std::uint32_t SampleStream::toCode(double code) {
    if (!std::isfinite(code)) code = code > 0 ? METER_FULL_CODE : 0.0;  // a railed meter
    return static_cast<std::uint32_t>(std::lround(std::clamp(code, 0.0, METER_FULL_CODE)));
}

void SampleStream::poll(double voltmeterTarget, double ammeterTarget) {
    ++polls_;
    const std::uint64_t every = static_cast<std::uint64_t>(std::max(1, pacing_.pollsPerSample));
    if (pacing_.frozen || polls_ % every != 0) return;
    if (settleLeft_ > 0 && shownValid_) {
        uShown_ += (voltmeterTarget - uShown_) * SETTLING_STEP;
        iShown_ += (ammeterTarget - iShown_) * SETTLING_STEP;
        --settleLeft_;
    } else {
        uShown_ = voltmeterTarget;
        iShown_ = ammeterTarget;
        settleLeft_ = 0;
    }
    shownValid_ = true;
    drift_ += pacing_.driftCodesPerSample;
    double u = uShown_ + drift_, i = iShown_ + drift_;
    if (pacing_.noiseCodes > 0) {
        u += pacing_.noiseCodes * gaussian();
        i += pacing_.noiseCodes * gaussian();
    }
    uCode_ = toCode(u);
    iCode_ = toCode(i);
    ++uCounter_;
    ++iCounter_;
}

void SampleStream::record(std::uint8_t* out) const {
    put32(&out[0], uCounter_);
    put32(&out[4], uCode_);
    put32(&out[8], iCounter_);
    put32(&out[12], iCode_);
}

}  // namespace gs08sim
