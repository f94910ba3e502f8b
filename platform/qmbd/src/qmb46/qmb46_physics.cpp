/*
 * Pure functions behind a simulated QMB46's readings: each input's default signal, a signal's
 * voltage at a time, its conversion to a clipped 24-bit code, and a noise seed taken from the
 * serial.
 */
#include "qmb46_physics.h"

#include <cmath>

#include "qmb46_protocol.h"

namespace qmbd::qmb46 {

InputSignal defaultSignal(int input) {
    InputSignal s;
    s.dcVolts = 0.05 * input;
    s.amplitudeVolts = 0.01 * input;
    s.frequencyHz = 25.0 * input;
    return s;
}

double inputVolts(const InputSignal& s, double t, double normalSample) {
    return s.dcVolts + s.amplitudeVolts * std::sin(2.0 * M_PI * s.frequencyHz * t) +
           s.noiseVolts * normalSample;
}

int32_t adcCode(double volts, int range) {
    const double fullScale = qmb46_range_volts(range);
    // A range with no positive full scale, or a NaN voltage, reads as code 0.
    if (fullScale <= 0.0 || std::isnan(volts)) return 0;
    const double code = std::round(volts / fullScale * QMB46_CODE_FULL_SCALE);
    if (code >= QMB46_CODE_FULL_SCALE - 1) return QMB46_CODE_FULL_SCALE - 1;
    if (code <= -QMB46_CODE_FULL_SCALE) return -QMB46_CODE_FULL_SCALE;
    return static_cast<int32_t>(code);
}

uint32_t noiseSeed(const std::string& serial) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : serial) h = (h ^ c) * 16777619u;
    return h;
}

}  // namespace qmbd::qmb46
