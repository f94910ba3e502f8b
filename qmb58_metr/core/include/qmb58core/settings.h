// The "Multimeter" group of QMB58_metr's settings store: the form, the measuring time and the
// display decimals. The window geometry and the log threshold are kept with the main window.
#pragma once

#include "qmb58core/adcconfig.h"
#include "qmb58core/displayrules.h"

class QSettings;

struct Qmb58Settings {
    static constexpr int kFreqItems = 16;
    static constexpr int kMeasTimeMin = 250;
    static constexpr int kMeasTimeMax = 100000;
    static constexpr int kDecimalsMax = 12;

    Qmb58FormState form;
    int measTimeMs = 1000;
    Qmb58Precision precision;
    Qmb58ShowFlags show;

    // Keys missing from the store, and stored values the form cannot show (an index outside a
    // combo, decimals outside 0..12, a flag that is neither true nor false), leave the current
    // value; the measuring time is clamped as its spin box would.
    void read(QSettings &store);
    void write(QSettings &store) const;
};
