/*
 * Turns what the form holds into the module's configuration record, plus two pieces of
 * measuring-time arithmetic. buildConfig zeroes the record, sets the fixed fields, the divider and
 * the channels, then derives the frame size from the measuring time, capped per enabled channel.
 * rescaledMeasTime and frameTimeoutMs depend only on their arguments.
 */
#include "qmb187core/acquisition_config.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qmb187 {

BuiltConfig buildConfig(const FormState& form) {
    BuiltConfig out;
    // Zeroed first so that every byte not set below stays 0, including frameSize and divider when
    // there is no frequency or no channel.
    std::memset(&out.config, 0, sizeof out.config);
    TQMB187_CONFIG& c = out.config;
    const double f = form.frequencyHz;
    c.reserved84 = 0;
    c.startMode = QMB187_START_SOF;
    c.dataFormat = QMB187_CFG_DATA_FORMAT;
    c.reserved8C = 0;
    c.burstLog2 = QMB187_CFG_WORD90;
    c.frameBuffers = QMB187_CFG_WORD94;
    if (f > 0.0)
        c.divider = static_cast<uint16_t>(static_cast<int64_t>(QMB187_BASE_CLOCK_HZ / f - 1.0));
    for (int ch = 0; ch < 2; ++ch) {
        c.channel[ch].enabled = form.enabled[ch] ? 1 : 0;
        c.channel[ch].range = static_cast<uint8_t>(form.range[ch]);
        c.channel[ch].mode = static_cast<uint8_t>(form.mode[ch]);
        if (form.enabled[ch]) ++out.enabledCount;
    }
    if (out.enabledCount == 0 || !(f > 0.0)) return out;

    // Samples per channel, truncated: 20 ms at 10 MHz gives 200000.
    const int64_t frame = static_cast<int64_t>(static_cast<double>(form.measTimeMs) * f / 1000.0);
    // The cap is shared out over the enabled channels. Capped, the time is recomputed from the cap
    // and truncated: 8388352 samples at 10 MHz gives 838 ms.
    const int64_t cap = QMB187_FRAME_CAP / out.enabledCount;
    out.measTimeMs = form.measTimeMs;
    if (frame > cap) {
        c.frameSize = static_cast<uint32_t>(cap);
        out.measTimeMs = static_cast<int>(1000.0 * static_cast<double>(cap) / f);
        out.measTimeCapped = true;
    } else {
        // Clamped so that a negative measuring time gives frame size 0 instead of wrapping.
        c.frameSize = static_cast<uint32_t>(std::max<int64_t>(frame, 0));
    }
    return out;
}

int rescaledMeasTime(int measTimeMs, double fromHz, double toHz) {
    if (!(fromHz > 0.0) || !(toHz > 0.0)) return measTimeMs;
    const double t = std::trunc(static_cast<double>(measTimeMs) * fromHz / toHz);
    return static_cast<int>(std::clamp(t, double{kMinMeasTimeMs}, double{kMaxMeasTimeMs}));
}

int frameTimeoutMs(double adcHz, int measTimeMs) {
    // For example, 10 MHz and 20 ms gives 50 x 20 + 4000 = 5000.
    return static_cast<int>(adcHz / 200000.0 * measTimeMs + 4000.0);
}

}  // namespace qmb187
