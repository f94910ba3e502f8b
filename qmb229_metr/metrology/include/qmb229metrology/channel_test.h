// Input channel test of the adjustment page: the bridge-connection stages with their test
// plugs, the nominal reading of every channel, and the grading of a deviation.
#pragma once

#include "qmb229metrology/fabric_coeffs.h"
#include "qmb229metrology/log_lines.h"

enum { CHANNEL_TEST_STAGES = 5, CHANNEL_TEST_RANGE = 0 };

struct ChannelTestStage {
    const char* title;
    const char* prompt;             // nullptr: no plug to change before the stage
    int bridgeMode;                 // of channels 1-4; channels 5-8 always 0
    double tolerancePercent[2];     // channels 1-4, channels 5-8
    double nominal[METR_CHANNELS];  // mV
};
extern const ChannelTestStage kChannelTestStages[CHANNEL_TEST_STAGES];

// Five stages for a module of type 1, else the first only.
int ChannelTestStageCount(int moduleType);

// Tolerance in mV of a percentage of the range's full scale (10 mV).
double ChannelToleranceMv(double percent);

// "     Норма: ±… мВ (±…%) от входного диапазона ±10 мВ", white on teal.
LogLine ChannelToleranceLine(double percent);

// "      Канал n: норма …, измерено …, откл. …", coloured by |deviation| against the
// tolerance; *outOfTolerance when beyond it or when the reading is not a number.
LogLine ChannelReadingLine(int channel, double nominal, double measuredMv, double toleranceMv,
                           bool* outOfTolerance);
