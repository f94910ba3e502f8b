/*
 * Produces the meters' sample records. Each poll() bumps a poll counter and, on polls the pacing
 * marks as due, moves that meter's shown value toward its target. It then adds accumulated drift
 * and seeded Gaussian noise, clamps and rounds the result to a 24-bit code, and increments that
 * meter's counter. record() packs both counters and codes into 16 bytes. setPacing reseeds the
 * generator and clears drift and settling, so the same pacing and targets repeat the same codes.
 */
#include "sample_stream.h"

#include <algorithm>
#include <cmath>

#include "base/little_endian.h"
#include "meter_model.h"

namespace gs08sim {

namespace {

// Each settling sample closes this fraction of the remaining distance to the new value.
constexpr double SETTLING_STEP = 0.5;

}  // namespace

SampleStream::SampleStream() { setPacing(Pacing{}); }

Pacing Pacing::quiet() { return Pacing{}; }

// Resetting polls_ restarts the sampling phase. shown, shownValid and the sample counters are
// kept.
void SampleStream::setPacing(const Pacing& pacing) {
    pacing_ = pacing;
    state_ = pacing.noiseSeed;
    hasSpare_ = false;
    polls_ = 0;
    for (Meter* m : {&voltmeter_, &ammeter_}) {
        m->drift = 0.0;
        m->settleLeft = 0;
    }
}

// Uses the Box–Muller method: each pair of uniforms yields two normal values, and the second is
// cached for the next call.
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
        // The 53 high bits plus one half, over 2^53, never reach 0 or 1, so the log below never
        // sees zero.
        return (static_cast<double>(z >> 11) + 0.5) / 9007199254740992.0;  // (0, 1)
    };
    const double r = std::sqrt(-2.0 * std::log(uniform()));
    const double phi = 2.0 * M_PI * uniform();
    spare_ = r * std::sin(phi);
    hasSpare_ = true;
    return r * std::cos(phi);
}

std::uint32_t SampleStream::toCode(double code) {
    // NaN fails code > 0 and so becomes 0; positive infinity becomes full scale.
    if (!std::isfinite(code)) code = code > 0 ? METER_FULL_CODE : 0.0;  // a railed meter
    return static_cast<std::uint32_t>(std::lround(std::clamp(code, 0.0, METER_FULL_CODE)));
}

// The first sample, before shownValid is set, jumps straight to the target. Otherwise each
// settling sample halves the gap: starting at 0 with target 100, it gives 50, then 75.
void SampleStream::sample(Meter& meter, double target) {
    if (meter.settleLeft > 0 && meter.shownValid) {
        meter.shown += (target - meter.shown) * SETTLING_STEP;
        --meter.settleLeft;
    } else {
        meter.shown = target;
        meter.settleLeft = 0;
    }
    meter.shownValid = true;
    meter.drift += pacing_.driftCodesPerSample;
    double value = meter.shown + meter.drift;
    if (pacing_.noiseCodes > 0) value += pacing_.noiseCodes * gaussian();
    meter.code = toCode(value);
    ++meter.counter;
}

// The counter rises before the check: with pollsPerSample = 3, samples fall on polls 3, 6 and so
// on. Frozen pacing still counts polls. max(1, …) keeps the modulo away from zero or a negative
// divisor.
void SampleStream::poll(double voltmeterTarget, double ammeterTarget) {
    ++polls_;
    if (pacing_.frozen) return;
    auto due = [this](int pollsPerSample) {
        return polls_ % static_cast<std::uint64_t>(std::max(1, pollsPerSample)) == 0;
    };
    if (due(pacing_.pollsPerSample)) sample(voltmeter_, voltmeterTarget);
    // An ammeter rate of zero or less falls back to the voltmeter's rate.
    if (due(pacing_.ammeterPollsPerSample > 0 ? pacing_.ammeterPollsPerSample
                                              : pacing_.pollsPerSample))
        sample(ammeter_, ammeterTarget);
}

// out must hold 16 bytes: voltmeter counter and code, then ammeter counter and code, each
// little-endian 32-bit.
void SampleStream::record(std::uint8_t* out) const {
    base::packLe32(&out[0], voltmeter_.counter);
    base::packLe32(&out[4], voltmeter_.code);
    base::packLe32(&out[8], ammeter_.counter);
    base::packLe32(&out[12], ammeter_.code);
}

}  // namespace gs08sim
