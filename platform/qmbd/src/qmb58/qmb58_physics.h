// What the simulated QMB58 reads on its inputs, as pure functions with known answers: the signal
// of each input kind and test mode, its code in the data format, and which configurations the
// module refuses.
#pragma once

#include <array>
#include <cstdint>

namespace qmbd::qmb58 {

// The signal wired to one input: DC level, sine amplitude (peak) and frequency, noise (rms), volts.
struct InputSignal {
    double dc = 0.0;
    double amplitude = 0.0;
    double frequency = 0.0;
    double noise = 0.0;
};

// The bench's signal of input `channel` (0-3) when nothing else is set: distinct, in range on
// ±2 V, the sine stronger than the DC level, below the Nyquist frequency of the slowest rate.
InputSignal defaultSignal(int channel);

struct ChannelSetting {
    bool enabled = false;
    int rangeCode = 0;  // 1 = ±10 V (±5 V ICP), 0 = ±2 V (±1 V ICP)
    bool acCoupling = false;
    bool icp = false;
};

struct ModuleSetting {
    int freqCode = 0;
    int format = 0;  // 0 = 20 bit, 1 = 24 bit
    bool current10mA = true;
    bool testModes = false;
    std::array<ChannelSetting, 4> channels{};
};

// DC level the ICP test reads: the sensor current through the module's 50 Ohm test resistor.
double icpTestVolts(bool current10mA);
// Own zero of input `channel` (its offset with the input shorted), volts.
double ownZeroVolts(int channel);

// Voltage the module digitises on one input at time t (s); `noiseSample` is a unit Gaussian draw.
//   differential: DC (unless AC coupling cuts it) + sine; ICP sensor: the sine only (the sensor's
//   bias never reaches the converter); test modes: own zero, or the ICP test level.
double inputVolts(const InputSignal& signal, const ChannelSetting& setting, bool testModes,
                  bool current10mA, int channel, double t, double noiseSample);

// Code of a voltage on an input in a format, clamped to the scale; *overload when it had to be.
int32_t voltsToCode(double volts, int format, const ChannelSetting& setting, bool* overload);

// 0 when the module runs this setting, else the QMB58_ERR_* it answers APPLY with.
uint32_t settingError(const ModuleSetting& setting, bool modification2);

}  // namespace qmbd::qmb58
