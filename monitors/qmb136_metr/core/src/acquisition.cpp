/*
 * Computes the numbers the measurement worker needs from the page settings. A table frequency
 * gives a divider, the divider gives the frame frequency F, and F together with the frame length X
 * and the sample time gives the block size. The block size then gives the receive time-out.
 * PlanChannels turns the taken page rows into logical-channel values, and ReadingOf turns a
 * received value into the row's display text using the record's digit counts.
 */
#include "qmb136core/acquisition.h"

#include <climits>
#include <cmath>

#include "QMB136API.h"
#include "logfmt/float_to_str.h"

namespace {
constexpr double CLOCK_HZ = 15000000.0;
constexpr double PRESCALE = 1875.0;
constexpr int32_t MIN_TIMEOUT_MS = 1000;
}  // namespace

// The negated comparison also rejects NaN. Infinity yields 0 through the truncation. CLOCK_HZ /
// PRESCALE is 8000, so 3000 Hz gives trunc(2.67) = 2.
int32_t DividerOfFrequency(double hz) {
    if (!(hz > 0.0)) return 0;
    double d = std::trunc(CLOCK_HZ / (PRESCALE * hz));
    return d >= 1.0 && d <= INT32_MAX ? static_cast<int32_t>(d) : 0;
}

int32_t FrameFrequency(int32_t divider) {
    if (divider < 1) return 0;
    return static_cast<int32_t>(std::trunc(CLOCK_HZ / (PRESCALE * divider)));
}

int32_t BlockWords(int32_t frameLength, double sampleTimeMs, int32_t frameFrequency) {
    // Refusing X above half the buffer guarantees that the minimum of two frames always fits.
    if (frameLength <= 0 || frameFrequency <= 0 || frameLength > QMB136_BUFFER_WORDS / 2) return 0;
    double t = std::isfinite(sampleTimeMs) && sampleTimeMs > 0.0 ? sampleTimeMs : 0.0;
    // With X = 17, T = 1000 ms and F = 4000: 2 * 1000 * 4000 / 17000 = 470.6, which truncates to
    // 470 frames, or 7990 words.
    double frames = std::trunc(2.0 * t * frameFrequency / (1000.0 * frameLength));
    // Integer division first, so this is the number of whole frames that fit the buffers.
    const double maxFrames = QMB136_BUFFER_WORDS / frameLength;
    if (frames > maxFrames) frames = maxFrames;
    if (frames < 2.0) frames = 2.0;
    return static_cast<int32_t>(frames) * frameLength;
}

int32_t BlockTimeoutMs(int32_t words, int32_t frameLength, int32_t frameFrequency) {
    if (frameFrequency <= 0) return 0;
    // The 1000LL makes the whole product 64-bit. 7990 words, X = 17 and F = 4000 give 135,830,000
    // / 4000, truncated to 33957 ms.
    int64_t t = 1000LL * words * frameLength / frameFrequency;
    if (t < MIN_TIMEOUT_MS) return MIN_TIMEOUT_MS;
    return t > INT32_MAX ? INT32_MAX : static_cast<int32_t>(t);
}

ChannelPlan PlanChannels(const std::vector<RowState>& rows) {
    ChannelPlan plan;
    for (size_t r = 0; r < rows.size(); ++r) {
        const RowState& row = rows[r];
        if (!row.taken) continue;
        // The row index itself is the channel number passed to QMB136_CreateLChannel.
        const int ch = static_cast<int>(r);
        if (row.mode == QMB136_MODE_ITEM_R) {
            plan.entries.push_back(QMB136_CreateLChannel(QMB136_MODE_RES_FORWARD, ch, row.range));
            plan.entries.push_back(QMB136_CreateLChannel(QMB136_MODE_RES_REVERSE, ch, row.range));
        } else {
            plan.entries.push_back(QMB136_CreateLChannel(QMB136_MODE_DC, ch, row.range));
        }
        // Each taken row appears once here even when it added two entries, so rows and entries
        // differ in length when a resistance row is present.
        plan.rows.push_back(ch);
    }
    return plan;
}

Reading ReadingOf(int mode, int range, double dc, const Qmb136Defs& defs) {
    // A range outside 0-2 shows the value with no decimals.
    const int digits = range >= 0 && range < QMB136_RANGE_ITEMS ? defs.dcDigits[range] : 0;
    Reading r{"", "mV"};
    if (mode == QMB136_MODE_ITEM_R) {
        FloatToStrCut(r.text, std::fabs(dc), digits);
        r.label = "Om";
    } else {
        FloatToStrCut(r.text, 1000.0 * dc, digits);
    }
    return r;
}
