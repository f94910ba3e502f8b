// Physics of the simulated QMB187 as pure code: what each input carries (DC, a sine, seeded
// noise), what the channel's mode lets through, the ADC's own zero offset per range, and the
// codes the ADC makes of it. Known answers for the tests: a channel in mode ACDC reads
// dc + amplitude * sin(2 pi f t) + noise + its zero offset, each code rounded to FS / 2^23.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qmbd::qmb187 {

struct InputSignal {
    double dc = 0.0;         // V
    double amplitude = 0.0;  // V, peak
    double frequency = 0.0;  // Hz
    double noiseRms = 0.0;   // V
};

// Seed of everything random about a module, fixed by its serial.
uint64_t serialSeed(const std::string& serial);

// Zero offset of the ADC of `channel` (0, 1) on `range` (0..4) in volts, fixed by the module
// serial: within +-0.2 % of the range's full scale, so it fits the ZERO_MEASURE answer.
double zeroOffsetVolts(const std::string& serial, int channel, int range);

// Code of a voltage at the ADC on a range: rounded to FS / 2^23 and held within the codes.
int32_t adcCode(double volts, int range);

// The input of one channel, sample after sample: the sine by a phasor recurrence (one complex
// multiplication per sample, renormalised now and then), the noise from a seeded generator, so
// the same seed gives the same samples.
class SignalSource {
public:
    SignalSource(const InputSignal& signal, double sampleRate, uint64_t seed);

    // The voltages the ADC sees in `mode` (QMB187_MODE_*) for the next `count` samples.
    void next(int mode, double* out, size_t count);

private:
    double noise();

    InputSignal signal_;
    double re_ = 1.0, im_ = 0.0;          // phasor e^(i phase)
    double stepRe_ = 1.0, stepIm_ = 0.0;  // e^(i 2 pi f / rate)
    uint64_t state_;
    size_t sinceNormalised_ = 0;
};

}  // namespace qmbd::qmb187
