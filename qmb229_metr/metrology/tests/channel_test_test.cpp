/*
 * Checks the per-module stage list of the channel test, the tolerance, and how each channel
 * reading is graded into colours and an out-of-tolerance flag. It also checks the exact log text,
 * so any change to the Russian wording or the number widths breaks these tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qmb229metrology/channel_test.h"
#include "qmb229metrology/grading.h"

namespace {

TEST(ChannelTest, StagesPerModuleType) {
    // Only module type 1 runs all five stages; types 0 and 2 run one.
    EXPECT_EQ(ChannelTestStageCount(0), 1);
    EXPECT_EQ(ChannelTestStageCount(1), 5);
    EXPECT_EQ(ChannelTestStageCount(2), 1);
    // Only the first three stages ask for a plug.
    for (int s = 0; s < CHANNEL_TEST_STAGES; ++s)
        EXPECT_EQ(kChannelTestStages[s].prompt != nullptr, s < 3) << s;
    // Bridge mode expected for each stage, in stage order.
    const int modes[] = {0, 2, 1, 3, 6};
    for (int s = 0; s < CHANNEL_TEST_STAGES; ++s)
        EXPECT_EQ(kChannelTestStages[s].bridgeMode, modes[s]) << s;
}

TEST(ChannelTest, ToleranceLines) {
    // The tolerance is one tenth of the value passed in.
    EXPECT_DOUBLE_EQ(ChannelToleranceMv(1.0), 0.1);
    EXPECT_DOUBLE_EQ(ChannelToleranceMv(10.0), 1.0);
    // The percentage is the tolerance relative to the ±10 mV input range.
    EXPECT_EQ(ChannelToleranceLine(1.0).text,
              "     Норма: ±0.100 мВ (±1.00%) от входного диапазона ±10 мВ");
    EXPECT_EQ(ChannelToleranceLine(10.0).text,
              "     Норма: ±1.000 мВ (±10.00%) от входного диапазона ±10 мВ");
}

// With a 1 mV tolerance: up to 0.5 is green, up to 0.75 yellow, up to 1 dark red with white text,
// and beyond 1 or NaN red with out set. A value exactly on a bound gets the better class.
TEST(ChannelTest, DeviationGradesTakeTheBetterClassAtTheirBounds) {
    // Tolerance 1 mV: thresholds 0.5, 0.75 and 1 are exact in binary.
    struct Case {
        double deviation;
        int text, back;
        bool out;
    } cases[] = {
        {0.0, COLOUR_BLACK, COLOUR_GREEN, false},    {0.5, COLOUR_BLACK, COLOUR_GREEN, false},
        {-0.5, COLOUR_BLACK, COLOUR_GREEN, false},   {0.625, COLOUR_BLACK, COLOUR_YELLOW, false},
        {0.75, COLOUR_BLACK, COLOUR_YELLOW, false},  {0.875, COLOUR_WHITE, COLOUR_DARK_RED, false},
        {1.0, COLOUR_WHITE, COLOUR_DARK_RED, false}, {-1.0, COLOUR_WHITE, COLOUR_DARK_RED, false},
        {1.125, COLOUR_BLACK, COLOUR_RED, true},     {std::nan(""), COLOUR_BLACK, COLOUR_RED, true},
    };
    for (const Case& c : cases) {
        bool out = false;
        // The reading is centred on a negative norm, so the grade depends only on the size of the
        // deviation, not on the sign of the values.
        LogLine line = ChannelReadingLine(3, -0.75, -0.75 + c.deviation, 1.0, &out);
        EXPECT_EQ(out, c.out) << c.deviation;
        EXPECT_EQ(line.textColour, c.text) << c.deviation;
        EXPECT_EQ(line.backColour, c.back) << c.deviation;
    }
    bool out = false;
    // Norm and measured value use width 6 or 7 with three decimals. For this line out is not
    // checked.
    EXPECT_EQ(ChannelReadingLine(2, 3.545, 3.6, 0.1, &out).text,
              "      Канал 2: норма  3.545 мВ, измерено   3.600 мВ, откл.  0.055 мВ");
}

}  // namespace
