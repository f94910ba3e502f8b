// Physics of the simulated QMB136 with known answers: what each input carries (a DC voltage,
// and on inputs 1-8 a resistor with a small thermal EMF), the module's ADC errors per range and
// frame divider, its factory and self-calibration coefficients, and the current source.
//
// The module's error is the factory error plus an ageing drift plus a part that depends on the
// frame divider (none at the factory divider 2). The factory coefficients correct the factory
// error only, so "Initial Calibration" reads a little off; a self-calibration measures the whole
// error at the configured divider, so "AutoCalibration" after one reads exactly, and without one
// (or after a divider change) it reads visibly off.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qmbd::qmb136 {

constexpr int INPUTS = 16;
constexpr int RES_INPUTS = 8;
constexpr int RANGES = 3;
constexpr int FACTORY_DIVIDER = 2;

struct Inputs {
    std::array<double, INPUTS> volts{};         // DC voltage of each input
    std::array<double, RES_INPUTS> ohms{};      // resistor on inputs 1-8 (sensed on inputs 9-16)
    std::array<double, RES_INPUTS> emfVolts{};  // thermal EMF in series with the resistor
};
// The inputs of a module that the bench gives no values for.
Inputs defaultInputs();

struct GainOffset {
    double gain = 1.0;    // reading = gain * volts + offset
    double offset = 0.0;  // volts
};

class ModulePhysics {
public:
    explicit ModulePhysics(const std::string& serial);

    // The module's real error of ADC range 0-2 at a frame divider.
    GainOffset error(int adcRange, int divider) const;
    // What the factory measured (the error at the factory divider before the drift).
    GainOffset factory(int adcRange) const;
    // Forward and reverse current of the current source for resistance range 0-2, amperes.
    double currentForward(int resRange) const { return forward_[resRange]; }
    double currentReverse(int resRange) const { return reverse_[resRange]; }

    // Voltage at the ADC input for a logical channel: measureCode 0 DC of input `channel`,
    // 1 / 2 the voltage across resistor `channel` with the current forward / reversed.
    double inputVolts(const Inputs& in, int channel, int measureCode, int range) const;
    // ADC code of that voltage read with the module's error, plus `noiseVolts`.
    int32_t code(const Inputs& in, int channel, int measureCode, int range, int divider,
                 double noiseVolts) const;

private:
    std::array<GainOffset, RANGES> factory_{};
    std::array<GainOffset, RANGES> drift_{};
    std::array<GainOffset, RANGES> perDivider_{};  // error per unit of log2(divider / 2)
    std::array<double, RANGES> forward_{}, reverse_{};
};

// Coefficient codes as READ_COEFF carries them.
int32_t gainCode(double gain);
int32_t offsetCode(double volts);
int32_t currentCode(double amperes);

}  // namespace qmbd::qmb136
