/*
 * Draws each module's fixed error terms from a generator seeded with its serial, so the same
 * serial always gives the same factory error, drift, divider dependence and source currents.
 * error() combines these terms for a given divider. code() applies that error and any noise to an
 * input voltage and converts the result to an ADC code. The coefficient-code helpers scale a value
 * and round it to an integer.
 */
#include "qmb136_physics.h"

#include <cmath>
#include <random>

#include "qmb136_protocol.h"

namespace qmbd::qmb136 {

Inputs defaultInputs() {
    Inputs in;
    in.volts = {1.25, -0.75, 0.5, 2.0, 0.125, -1.5, 3.3,  0.05,
                7.5,  -4.0,  0.3, 1.0, -0.2,  0.9,  0.01, 5.0};
    in.ohms = {100.0, 250.0, 330.0, 390.0, 1000.0, 1100.0, 2200.0, 3300.0};
    in.emfVolts = {20e-6, -35e-6, 50e-6, 10e-6, -15e-6, 40e-6, -25e-6, 30e-6};
    return in;
}

ModulePhysics::ModulePhysics(const std::string& serial) {
    std::seed_seq seed(serial.begin(), serial.end());
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int r = 0; r < RANGES; ++r) {
        const double fs = qmb136_full_scale(r);
        // About 1 % gain and 0.2 % of the range offset from the factory, a tenth of it as drift.
        factory_[r] = {1.0 + 0.01 * u(gen), 0.002 * fs * u(gen)};
        drift_[r] = {0.0008 + 0.0004 * std::fabs(u(gen)),
                     0.0002 * fs * (0.5 + 0.5 * std::fabs(u(gen)))};
        perDivider_[r] = {0.0003 * u(gen), 0.00005 * fs * u(gen)};
        forward_[r] = QMB136_NOMINAL_CURRENT * (1.0 + 0.003 * u(gen));
        reverse_[r] = QMB136_NOMINAL_CURRENT * (1.0 + 0.003 * u(gen));
    }
}

GainOffset ModulePhysics::factory(int adcRange) const { return factory_[adcRange]; }

// The divider term scales with log2(divider/2). Divider 2 gives 0 steps, 8 gives 2 and 1 gives -1.
// A divider of 0 or less is treated like the factory divider.
GainOffset ModulePhysics::error(int adcRange, int divider) const {
    const double steps =
        divider > 0 ? std::log2(divider / static_cast<double>(FACTORY_DIVIDER)) : 0.0;
    const GainOffset& f = factory_[adcRange];
    const GainOffset& d = drift_[adcRange];
    const GainOffset& p = perDivider_[adcRange];
    return {f.gain + d.gain + steps * p.gain, f.offset + d.offset + steps * p.offset};
}

// measureCode 0 reads the DC voltage. Code 1 uses the forward current, and any other code the
// reversed current. The resistor voltage flips sign between the two while the EMF does not.
double ModulePhysics::inputVolts(const Inputs& in, int channel, int measureCode, int range) const {
    if (measureCode == 0) return in.volts[channel];
    const double r = in.ohms[channel], emf = in.emfVolts[channel];
    return measureCode == 1 ? forward_[range] * r + emf : -reverse_[range] * r + emf;
}

int32_t ModulePhysics::code(const Inputs& in, int channel, int measureCode, int range, int divider,
                            double noiseVolts) const {
    // A resistance measurement maps its resistance range to an ADC range; a DC measurement uses
    // its range directly.
    const int adcRange = measureCode == 0 ? range : qmb136_res_adc_range(range);
    const GainOffset e = error(adcRange, divider);
    const double raw = e.gain * inputVolts(in, channel, measureCode, range) + e.offset + noiseVolts;
    return qmb136_volts_to_code(raw, adcRange);
}

namespace {
int32_t roundCode(double v) { return static_cast<int32_t>(std::lround(v)); }
}  // namespace

// Gain is coded as its deviation from 1, so a gain of exactly 1.0 gives code 0.
int32_t gainCode(double gain) { return roundCode((gain - 1.0) * QMB136_GAIN_CODE_UNIT); }
int32_t offsetCode(double volts) { return roundCode(volts * QMB136_OFFSET_CODE_UNIT); }
int32_t currentCode(double amperes) { return roundCode(amperes * QMB136_CURRENT_CODE_UNIT); }

}  // namespace qmbd::qmb136
