// The rules the form keeps on the enabled channels: at least one, and no more than the 24-bit
// format carries at the chosen rate.
#pragma once

#include <array>

struct Qmb58ChannelCheck {
    std::array<bool, 4> enabled{};
    bool noneWasEnabled = false;  // channel 1 was forced on
    bool overLimit = false;       // channels beyond the limit were switched off
    int limit = 4;
};

// The enabled set after the rules: with none enabled, channel 1 is; with more than the limit,
// the first ones in channel order stay enabled.
Qmb58ChannelCheck qmb58CheckChannels(const std::array<bool, 4> &enabled, int format, int freqCode);
