/*
 * Turns the form state into the packed 408-byte record, reads the logical channels back out of
 * such a record, and checks a record before the module is given it. The builder sets every
 * channel's fields and fixes the thresholds from the range index. The reader and the check look
 * only at enabled channels.
 */
#include "qmb72core/adc_config.h"

#include <cmath>
#include <cstring>

Qmb72AdcConfig qmb72BuildConfig(const Qmb72FormState &form) {
    Qmb72AdcConfig cfg;
    // Zeroing the whole record first leaves the reserved bytes at 0, so two records built from the
    // same form match byte for byte.
    std::memset(&cfg, 0, sizeof cfg);
    cfg.measTimeMs = form.measTimeMs;
    cfg.flag = 0;
    for (int i = 0; i < qmb72::CHANNELS; ++i) {
        const Qmb72FormState::Channel &c = form.channels[static_cast<size_t>(i)];
        Qmb72AdcChannel &r = cfg.ch[i];
        r.enabled = c.enabled ? 1 : 0;
        r.mode = qmb72::MODE_COUNT;
        r.bandIndex = static_cast<uint8_t>(c.bandIndex);
        r.rangeIndex = static_cast<uint8_t>(c.rangeIndex);
        // Any range index other than 0 gets the 1 V threshold: index 0 gives lower -0.1 and upper
        // 0.1, index 1 gives -0.01 and 0.01.
        const double t = c.rangeIndex == 0 ? qmb72::THRESHOLD_10V : qmb72::THRESHOLD_1V;
        r.lowerThreshold = -t;
        r.upperThreshold = t;
    }
    return cfg;
}

// Builds a new vector on each call, with channel numbers from 1: if only cfg.ch[4] is enabled, the
// table holds one entry numbered 5. Upper comes before lower because that is the field order of
// Qmb72LogicalChannel.
std::vector<Qmb72LogicalChannel> qmb72LogicalChannels(const Qmb72AdcConfig &cfg) {
    std::vector<Qmb72LogicalChannel> table;
    for (int i = 0; i < qmb72::CHANNELS; ++i) {
        const Qmb72AdcChannel &r = cfg.ch[i];
        if (!r.enabled) continue;
        table.push_back(
            {i + 1, r.upperThreshold, r.lowerThreshold, r.rangeIndex, r.mode, r.bandIndex});
    }
    return table;
}

// A disabled channel's fields are not checked. The indexes are unsigned, so only the upper bound
// can fail. std::isfinite rejects infinities as well as NaN.
bool qmb72ConfigUsable(const Qmb72AdcConfig &cfg) {
    if (cfg.measTimeMs < qmb72::MEAS_TIME_MIN_MS || cfg.measTimeMs > qmb72::MEAS_TIME_MAX_MS)
        return false;
    for (const Qmb72AdcChannel &r : cfg.ch) {
        if (!r.enabled) continue;
        if (r.rangeIndex >= qmb72::RANGE_ITEMS || r.bandIndex >= qmb72::BAND_ITEMS) return false;
        if (!std::isfinite(r.lowerThreshold) || !std::isfinite(r.upperThreshold)) return false;
    }
    return true;
}
