// How the window shows a QMB58: decimals per range and input kind, texts of a channel's values,
// the labels of the range and mode combos.
#pragma once

#include "qmb58core/channelresult.h"

#include <QString>
#include <QStringList>

#include <array>

// Display decimals, indexed by range code (0 = ±2 V / ±1 V, 1 = ±10 V / ±5 V).
struct Qmb58Precision {
    std::array<int, 2> diff{{6, 6}};
    std::array<int, 2> icp{{6, 6}};
    int freq = 3;
};

int qmb58Decimals(const Qmb58Precision &precision, int rangeCode, bool icp);

// Texts of one channel's fields. `keep`: a disabled channel leaves its fields as they are.
struct Qmb58ChannelTexts {
    bool keep = false;
    QString dc, ac, freq;
};

struct Qmb58ShowFlags {
    bool dc = true, ac = true, freq = true;
};

// A channel that was measured shows its values (a hidden kind shows ""); one that was not
// measured in this frame or whose processing failed shows blank fields, never a zero.
Qmb58ChannelTexts qmb58ChannelTexts(const Qmb58ChannelResult &result, int decimals,
                                    int freqDecimals, const Qmb58ShowFlags &show);

// Items of a channel's range combo for its input mode.
QStringList qmb58RangeItems(bool icp);
// Items of the all-channels range combo for the common mode index (-1: the modes differ).
QStringList qmb58AllRangeItems(int commonModeIndex);
// Items of a mode combo with test modes on or off.
QStringList qmb58ModeItems(bool testModes);
// The index all four combos share, else -1.
int qmb58CommonIndex(const std::array<int, 4> &indexes);
