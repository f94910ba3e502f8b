/*
 * Builds a channel's frequency and period texts from its result, and finds the one index shared by
 * all sixteen entries of an array, or -1.
 */
#include "qmb72core/display_rules.h"

#include "nqtext/reading_text.h"

Qmb72ChannelTexts qmb72ChannelTexts(const Qmb72ChannelResult &result, int freqDecimals,
                                    int periodDecimals) {
    Qmb72ChannelTexts t;
    if (result.status == qmb72::CH_DISABLED) {
        t.keep = true;
        return t;
    }
    t.frequency = nqReadingText(result.value, freqDecimals);
    // A zero frequency gets the fixed no-period text instead of 1/0.
    if (result.value == 0.0) {
        t.period = QString::fromLatin1(qmb72::NO_PERIOD);
        t.periodPlain = true;
    } else {
        t.period = nqReadingText(1.0 / result.value, periodDecimals);
    }
    return t;
}

int qmb72CommonIndex(const std::array<int, 16> &indexes) {
    for (int i : indexes)
        if (i != indexes[0]) return -1;
    return indexes[0];
}
