/*
 * Describes the stages of the channel test and formats their tolerance and reading lines. Each
 * stage holds a heading, a plug prompt or nullptr, an integer, two numbers and eight expected
 * readings in mV. Only module type 1 runs every stage; other types run the first stage alone.
 * Tolerances are given in percent of the full scale of CHANNEL_TEST_RANGE.
 */
#include "qmb229metrology/channel_test.h"

#include <cmath>
#include <cstdio>

#include "qmb229metrology/adjust_calibration.h"
#include "qmb229metrology/grading.h"

// Channels 5-8 are full bridges on every plug.
#define OTHER_CHANNELS 2.37, 4.73, 7.12, 9.53

// Stages are listed in run order. Channels 5-8 expect the same values in every stage, and the last
// two stages carry no plug prompt.
const ChannelTestStage kChannelTestStages[CHANNEL_TEST_STAGES] = {
    {"Полно-мостовые подключения для всех 8-ми каналов:",
     "К модулю QMB-229 необходимо подключить заглушку 'QMB229Z-1'.\nПеремычка X7 должна быть "
     "снята!",
     0,
     {1.0, 1.0},
     {1.18, 3.545, 5.905, 8.3, OTHER_CHANNELS}},
    {"Внутренние четверть-мостовые подключения на 350 Ом для первых 4-х каналов:",
     "К модулю QMB-229 необходимо подключить заглушку 'QMB229Z-4-350 Ом'.\nВсе перемычки должны "
     "быть сняты!",
     2,
     {10.0, 1.0},
     {-0.7, -0.7, -0.7, -0.7, OTHER_CHANNELS}},
    {"Внутренние четверть-мостовые подключения на 200 Ом для первых 4-х каналов:",
     "К модулю QMB-229 необходимо подключить заглушку 'QMB229Z-4-200 Ом'.\n"
     "Перемычки X2 и X7 должны быть сняты, а остальные надеты!",
     1,
     {10.0, 1.0},
     {-1.2, -1.5, -1.35, -1.35, OTHER_CHANNELS}},
    {"Внешние мезонинные четверть-мостовые подключения на 200 Ом для первых 4-х каналов:",
     nullptr,
     3,
     {10.0, 1.0},
     {-1.5, -1.35, -1.65, -1.4, OTHER_CHANNELS}},
    {"Внешние мезонинные четверть-мостовые подключения на 200 Ом с тестовым разбалансом для первых "
     "4-х "
     "каналов:",
     nullptr,
     6,
     {10.0, 1.0},
     {-4.0, -3.85, -4.15, -3.9, OTHER_CHANNELS}},
};
#undef OTHER_CHANNELS

// Module type 1 gets all CHANNEL_TEST_STAGES stages; any other type gets only the first stage.
int ChannelTestStageCount(int moduleType) { return moduleType == 1 ? CHANNEL_TEST_STAGES : 1; }

// Percent of U_MAX_VAL[CHANNEL_TEST_RANGE]: for example, 2.5 gives one fortieth of that full
// scale.
double ChannelToleranceMv(double percent) {
    return U_MAX_VAL[CHANNEL_TEST_RANGE] * percent / 100.0;
}

LogLine ChannelToleranceLine(double percent) {
    // Width 5 lets a percentage of 10 or more, such as "10.00", fit; smaller ones use width 4.
    const int percentWidth = percent >= 10.0 ? 5 : 4;
    std::string text = "     Норма: ±" + FixedWidth(ChannelToleranceMv(percent), 5, 3) + " мВ (±" +
                       FixedWidth(percent, percentWidth, 2) + "%) от входного диапазона " +
                       kAdjustRangeNames[CHANNEL_TEST_RANGE];
    return ColouredLogLine(text, COLOUR_WHITE, COLOUR_TEAL);
}

LogLine ChannelReadingLine(int channel, double nominal, double measuredMv, double toleranceMv,
                           bool* outOfTolerance) {
    const double deviation = measuredMv - nominal;
    char head[32];
    std::snprintf(head, sizeof head, "      Канал %d: норма ", channel);
    std::string text = head + FixedWidth(nominal, 6, 3) + " мВ, измерено " +
                       FixedWidth(measuredMv, 7, 3) + " мВ, откл. " + FixedWidth(deviation, 6, 3) +
                       " мВ";
    const double m = std::fabs(deviation);
    *outOfTolerance = !(m <= toleranceMv);
    const LineColours colours = PointLineColours(m, toleranceMv);
    return ColouredLogLine(text, colours.text, colours.back);
}
