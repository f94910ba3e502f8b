#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qmb229metrology/calibration_check.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void Fill(double u[METR_CHANNELS], double v) {
    for (int c = 0; c < METR_CHANNELS; ++c) u[c] = v;
}

// Reduced errors on range 0 (FS 10 mV), class 0.15625 %: deviations of 2^-7, 3 * 2^-8 and 2^-6 mV
// are exactly 0.5, 0.75 and 1 times the allowed error.
TEST(CalibrationCheck, RowColoursAtTheirThresholdsTakeTheBetterClass) {
    struct Case {
        double deviation;  // mV, on channel 3
        int back;
        bool failed;
    } cases[] = {
        {0.0, COLOUR_GREEN, false},         {0.0078125, COLOUR_GREEN, false},
        {-0.0078125, COLOUR_GREEN, false},  {0.01171875, COLOUR_YELLOW, false},
        {0.015625, COLOUR_DARK_RED, false}, {-0.015625, COLOUR_DARK_RED, false},
        {0.016, COLOUR_RED, true},          {kNaN, COLOUR_RED, true},
    };
    for (const Case& c : cases) {
        CheckRecord record{};
        double u[METR_CHANNELS];
        Fill(u, 5.0);
        u[2] = 5.0 + c.deviation;
        CheckRow row = GradeCheckPoint(&record, 1, 0, ERROR_REDUCED, 0.15625, 5.0, 5.0, u);
        EXPECT_EQ(row.line.backColour, c.back) << c.deviation;
        EXPECT_EQ(row.outOfTolerance, c.failed) << c.deviation;
    }
}

TEST(CalibrationCheck, ReducedErrorAtZeroMillivoltsIsGradeable) {
    CheckRecord record{};
    double u[METR_CHANNELS];
    Fill(u, 0.0);
    CheckRow row = GradeCheckPoint(&record, 1, 2, ERROR_REDUCED, 0.1, 0.05, 0.0, u);
    EXPECT_FALSE(row.outOfTolerance);
    EXPECT_EQ(row.line.backColour, COLOUR_GREEN);
    // The allowed error column shows the class value, not a NaN.
    EXPECT_EQ(row.line.text.find("nan"), std::string::npos) << row.line.text;
}

TEST(CalibrationCheck, RelativeAllowedErrorGrowsAsTheVoltageFalls) {
    CheckRecord record{};
    double u[METR_CHANNELS];
    // Range 0: c = 0.05; at 2.5 mV A = 0.1 + (10 / 2.5 - 1) 0.05 = 0.25 %; 0.2 % passes.
    Fill(u, 2.5 * 1.002);
    CheckRow row = GradeCheckPoint(&record, 1, 0, ERROR_RELATIVE, 0.1, 2.5, 2.5, u);
    EXPECT_FALSE(row.outOfTolerance);
    EXPECT_NEAR(record.worst[1][0].allowed, 0.25, 1e-12);
    // At full scale the same 0.2 % is beyond the class value.
    Fill(u, 10.0 * 1.002);
    EXPECT_TRUE(GradeCheckPoint(&record, 1, 0, ERROR_RELATIVE, 0.1, 10.0, 10.0, u).outOfTolerance);
}

TEST(CalibrationCheck, WorstChannelPerReferenceAndRangeMakesTheSummary) {
    CheckRecord record{};
    double u[METR_CHANNELS];
    Fill(u, 9.0);
    u[6] = 9.02;  // 0.2 % on channel 7
    GradeCheckPoint(&record, 1, 0, ERROR_REDUCED, 0.1, 9.0, 9.0, u);
    Fill(u, -9.0);
    u[1] = -9.005;  // smaller: the record stays on channel 7
    GradeCheckPoint(&record, 1, 0, ERROR_REDUCED, 0.1, -9.0, -9.0, u);
    EXPECT_EQ(record.worst[1][0].channel, 7);
    EXPECT_DOUBLE_EQ(record.worst[1][0].point, 9.0);
    EXPECT_NEAR(record.worst[1][0].error, 0.2, 1e-9);

    const int refs[] = {1};
    std::vector<LogLine> lines = CheckSummaryLines(record, refs, 1);
    ASSERT_EQ(lines.size(), 3u + 8u);
    EXPECT_EQ(lines[1].text, "    ИТОГО:");
    EXPECT_EQ(lines[1].backColour, COLOUR_OLIVE);
    EXPECT_EQ(lines[3].text, "    5.0 В    ±10 мВ         7        9.000    0.200");
    EXPECT_EQ(lines[3].backColour, COLOUR_RED);
    // A range without points: channel 0, point 0, error 0.
    EXPECT_EQ(lines[7].text, "    5.0 В   0...10 мВ       0        0.000    0.000");

    const int both[] = {0, 1};
    EXPECT_EQ(CheckSummaryLines(record, both, 2).size(), 3u + 16u);
}

TEST(CalibrationCheck, ANonNumberStaysTheWorstAndIsRed) {
    CheckRecord record{};
    double u[METR_CHANNELS];
    Fill(u, 9.0);
    u[0] = kNaN;
    GradeCheckPoint(&record, 0, 3, ERROR_REDUCED, 0.1, 9.0, 9.0, u);
    Fill(u, 9.5);  // a large but finite error afterwards does not hide it
    GradeCheckPoint(&record, 0, 3, ERROR_REDUCED, 0.1, 9.0, 9.0, u);
    EXPECT_EQ(record.worst[0][3].channel, 1);
    EXPECT_TRUE(std::isnan(record.worst[0][3].error));
    const int refs[] = {0};
    EXPECT_EQ(CheckSummaryLines(record, refs, 1)[3 + 3].backColour, COLOUR_RED);
}

}  // namespace
