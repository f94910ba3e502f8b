// What a channel row shows for its mode: the value string and the second string with their
// labels, each number with the digit count the settings record gives for it.
#pragma once

#include <string>

#include "qmb46core/qmb46_defs.h"

enum { MODE_DC = 0, MODE_AC = 1, MODE_AC_DC = 2 };

// One block's readings of a channel: DC: primary = DC in mV; AC: primary = RMS in mV, secondary
// = frequency in Hz; AC+DC: primary = RMS in mV, secondary = DC in mV.
struct ChannelReading {
    double primary = 0.0;
    double secondary = 0.0;
};

struct ChannelDisplay {
    std::string value;
    std::string valueLabel;
    std::string second;
    std::string secondLabel;
};

// The frequency switches to the second digit count above this (it is always shown in hertz).
constexpr double FREQ_DIGITS_SWITCH_HZ = 1000.0;

// A digit count that the formatter does not take shows an empty text.
ChannelDisplay DisplayChannel(int mode, int range, const ChannelReading& reading,
                              const Qmb46Defs& defs);
