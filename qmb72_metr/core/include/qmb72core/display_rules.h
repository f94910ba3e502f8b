// How the window shows a QMB72 channel: frequency and period texts, the common index of the
// all-channel combos.
#pragma once

#include "qmb72core/channel_result.h"

#include <QString>

#include <array>

namespace qmb72 {

constexpr int DEFAULT_DECIMALS = 6;
constexpr int MAX_DECIMALS = 12;
// Shown as the period of 0 Hz.
inline const char NO_PERIOD[] = "---";

}  // namespace qmb72

// Texts of one channel's fields. `keep`: a disabled channel leaves its fields as they are.
struct Qmb72ChannelTexts {
    bool keep = false;
    QString frequency;
    QString period;
    bool periodPlain = false;  // "---": set as it is, not through the selection-keeping setter
};

// Frequency in fixed notation with the system locale; period 1 / frequency likewise, "---" at
// exactly 0 Hz. A channel without a new value in this frame shows its previous value.
Qmb72ChannelTexts qmb72ChannelTexts(const Qmb72ChannelResult &result, int freqDecimals,
                                    int periodDecimals);

// The index all sixteen combos share, else -1 (the all-channel combo then shows no selection).
int qmb72CommonIndex(const std::array<int, 16> &indexes);
