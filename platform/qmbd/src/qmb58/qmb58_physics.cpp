/*
 * Pure functions that turn a configured QMB58 input into a data code. They provide a table of
 * default signals, the voltage an input carries in each mode, its clamped code in the chosen
 * format, and the check APPLY runs on a pending setting.
 */
#include "qmb58_physics.h"

#include <cmath>

#include "qmb58_protocol.h"

namespace qmbd::qmb58 {

namespace {
constexpr double kTestResistorOhm = 50.0;
constexpr double kPi = 3.14159265358979323846;
}  // namespace

InputSignal defaultSignal(int channel) {
    // The sine outweighs the DC level, so the peak search finds the sine, not the DC line.
    static const InputSignal kSignals[4] = {{0.1, 0.5, 120.0, 0.0},
                                            {0.2, 0.8, 250.0, 0.0},
                                            {-0.3, 1.0, 50.0, 0.0},
                                            {0.4, 0.6, 200.0, 0.0}};
    // The mask wraps any channel into 0-3, so channel 4 would read the first row.
    return kSignals[channel & 3];
}

// Sensor current times the 50 Ohm resistor: 10 mA gives 0.5 V, 2.86 mA gives 0.143 V.
double icpTestVolts(bool current10mA) { return (current10mA ? 0.010 : 0.00286) * kTestResistorOhm; }

// Channel 0 reads 0.0001 V, channel 1 (input 2) 0.0002 V.
double ownZeroVolts(int channel) { return 0.0001 * (channel + 1); }

double inputVolts(const InputSignal& signal, const ChannelSetting& setting, bool testModes,
                  bool current10mA, int channel, double t, double noiseSample) {
    double v;
    if (testModes) {
        v = setting.icp ? icpTestVolts(current10mA) : ownZeroVolts(channel);
    } else {
        const double sine = signal.amplitude * std::sin(2.0 * kPi * signal.frequency * t);
        v = (setting.icp || setting.acCoupling) ? sine : signal.dc + sine;
    }
    return v + signal.noise * noiseSample;
}

int32_t voltsToCode(double volts, int format, const ChannelSetting& setting, bool* overload) {
    const int bits = qmb58_code_bits(format);
    // Codes per volt are 2^(bits-1) over the range's full scale, so +full scale would land on
    // 2^(bits-1), one past the largest positive code of a signed bits-wide value.
    const double scale =
        static_cast<double>(1L << (bits - 1)) / qmb58_full_scale_v(setting.rangeCode, setting.icp);
    int ov = 0;
    int32_t code = qmb58_clamp_code(volts * scale, bits, &ov);
    *overload = ov != 0;
    return code;
}

uint32_t settingError(const ModuleSetting& setting, bool modification2) {
    int enabled = 0;
    for (const ChannelSetting& c : setting.channels) {
        if (!c.enabled) continue;
        ++enabled;
        // An ICP channel on a first modification returns at once, before the count is done, so
        // NO_ICP wins over the channel errors.
        if (c.icp && !modification2) return QMB58_ERR_NO_ICP;
    }
    if (enabled == 0) return QMB58_ERR_NO_CHANNEL;
    if (enabled > qmb58_channel_limit(setting.format, setting.freqCode))
        return QMB58_ERR_CHANNEL_LIMIT;
    return 0;
}

}  // namespace qmbd::qmb58
