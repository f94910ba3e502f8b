#include "qmb187_physics.h"

#include <cmath>
#include <functional>
#include <random>

#include "qmb187_protocol.h"

namespace qmbd::qmb187 {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double ZERO_OFFSET_SPAN = 0.002;  // of the full scale
// Rounding errors of the recurrence grow with the samples; a renormalisation this often keeps
// the amplitude within 1e-12.
constexpr size_t RENORMALISE_EVERY = 4096;

// The first number of a generator seeded from `seed`: well spread even for seeds that differ in
// one bit.
uint64_t spread(uint64_t seed) { return std::mt19937_64(seed)(); }

}  // namespace

uint64_t serialSeed(const std::string& serial) { return std::hash<std::string>{}(serial); }

double zeroOffsetVolts(const std::string& serial, int channel, int range) {
    const uint64_t h = spread(serialSeed(serial) ^ (static_cast<uint64_t>(channel) << 8) ^
                              static_cast<uint64_t>(range));
    const double unit = static_cast<double>(h >> 11) / 9007199254740992.0;  // [0, 1)
    return (2.0 * unit - 1.0) * ZERO_OFFSET_SPAN * qmb187_range_volts(range);
}

int32_t adcCode(double volts, int range) {
    const double fs = qmb187_range_volts(range);
    if (fs == 0.0 || std::isnan(volts)) return 0;
    const double code = std::nearbyint(volts / fs * QMB187_CODE_FULL_SCALE);
    if (code > QMB187_CODE_MAX) return QMB187_CODE_MAX;
    if (code < QMB187_CODE_MIN) return QMB187_CODE_MIN;
    return static_cast<int32_t>(code);
}

SignalSource::SignalSource(const InputSignal& signal, double sampleRate, uint64_t seed)
    : signal_(signal), state_(spread(seed) | 1u) {
    const double step = 2.0 * PI * signal.frequency / sampleRate;
    stepRe_ = std::cos(step);
    stepIm_ = std::sin(step);
}

double SignalSource::noise() {
    // Sum of four uniforms: close enough to Gaussian for a reading's noise, and cheap at 20 million
    // samples a second. Each uniform in [-0.5, 0.5) has variance 1/12; four of them 1/3.
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        const uint64_t r = state_ * 0x2545F4914F6CDD1Dull;
        sum += static_cast<double>(r >> 11) / 9007199254740992.0 - 0.5;
    }
    return sum * 1.7320508075688772;  // sqrt(3): unit variance
}

void SignalSource::next(int mode, double* out, size_t count) {
    const bool noisy = signal_.noiseRms != 0.0;
    for (size_t i = 0; i < count; ++i) {
        double v = 0.0;
        if (mode != QMB187_MODE_OWN_ZERO) {
            v = signal_.amplitude * im_;
            if (mode == QMB187_MODE_ACDC) v += signal_.dc;
        }
        if (noisy) v += signal_.noiseRms * noise();
        out[i] = v;
        const double re = re_ * stepRe_ - im_ * stepIm_;
        im_ = re_ * stepIm_ + im_ * stepRe_;
        re_ = re;
        if (++sinceNormalised_ == RENORMALISE_EVERY) {
            const double norm = std::sqrt(re_ * re_ + im_ * im_);
            re_ /= norm;
            im_ /= norm;
            sinceNormalised_ = 0;
        }
    }
}

}  // namespace qmbd::qmb187
