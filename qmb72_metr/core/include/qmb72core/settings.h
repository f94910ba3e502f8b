// The "Multimeter" group of QMB72_metr's settings store: the measuring time, the two combo
// indexes of every channel and the display decimals. The window geometry and the log threshold
// are kept with the main window.
#pragma once

#include "qmb72core/adc_config.h"
#include "qmb72core/display_rules.h"

#include <array>

class QSettings;

struct Qmb72Settings {
    struct Channel {
        int ampRange = 0;   // threshold-range combo index
        int freqRange = 0;  // band combo index
    };
    int measTimeMs = 1000;
    std::array<Channel, qmb72::CHANNELS> channels{};
    int freqDecimals = qmb72::DEFAULT_DECIMALS;
    int periodDecimals = qmb72::DEFAULT_DECIMALS;

    // A missing key, and a stored value the form cannot show (a combo index that is not an
    // integer in 0..items-1, decimals outside 0..12), leave the current value; the measuring
    // time is clamped as its spin box would.
    void read(QSettings &store);
    void write(QSettings &store) const;
};
