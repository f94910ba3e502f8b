// What a simulated QMB46 measures: per input a DC level, a sine and Gaussian noise, read by a
// 24-bit converter that clips at its range. Pure functions, so tests know every answer.
#pragma once

#include <cstdint>
#include <string>

namespace qmbd::qmb46 {

struct InputSignal {
    double dcVolts = 0.0;
    double amplitudeVolts = 0.0;  // sine peak
    double frequencyHz = 0.0;
    double noiseVolts = 0.0;  // Gaussian, rms
};

// Signal of input 1-32 on a fresh module: DC 0.05 V × input, a sine of 0.01 V × input peak at
// 25 Hz × input, no noise; so every input reads differently and within every range but 0.15 V
// (which clips the higher inputs).
InputSignal defaultSignal(int input);

// Voltage of the signal at time t (seconds), given one standard normal noise sample.
double inputVolts(const InputSignal& s, double t, double normalSample);

// Signed 24-bit code of a voltage on range 0-3; full scale 2^23 is the range's voltage, and
// the converter clips at -2^23 and 2^23 - 1.
int32_t adcCode(double volts, int range);

// Seed of a module's noise generator, fixed by its serial.
uint32_t noiseSeed(const std::string& serial);

}  // namespace qmbd::qmb46
