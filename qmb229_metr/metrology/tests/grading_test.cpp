/*
 * Checks the grading arithmetic of verification: the remap of a point value near zero, the reduced
 * and relative channel error, the allowed error, and the thresholds that turn an error-to-allowed
 * ratio into line colours, a summary colour and a picture number. GradePoint ties these together.
 * For one applied voltage and the readings of every channel it fills a PointGrade with each
 * channel's error, the row's worst error, the allowed error and the row colours. It returns 0 for
 * a point that cannot be graded. Every expected value is an exact binary fraction, so most checks
 * compare exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "qmb229metrology/grading.h"

namespace {

// Any value with magnitude below 0.1 becomes 0.05 with its sign kept. Both 0.0 and -0.0 become
// +0.05. From 0.1 outward the value passes unchanged. EXPECT_EQ compares the doubles exactly.
TEST(PointRemap, PointsCloserToZeroThanATenthAreAppliedAsHalfATenth) {
    struct Case {
        double in, out;
    } cases[] = {{0.0, 0.05},  {-0.0, 0.05},   {0.05, 0.05},   {0.0999, 0.05},
                 {0.1, 0.1},   {-0.05, -0.05}, {-0.01, -0.05}, {-0.0999, -0.05},
                 {-0.1, -0.1}, {9.5, 9.5},     {-76.0, -76.0}};
    for (const Case& c : cases) EXPECT_EQ(VerifyPointValue(c.in), c.out) << c.in;
}

struct ErrorCase {
    const char* what;
    int type;
    int range;
    double u, uref;
    double err;
};

TEST(Errors, ReducedAndRelativeTable) {
    const ErrorCase cases[] = {
        {"reduced, bipolar full scale", ERROR_REDUCED, 0, 5.015625, 5.0, 0.15625},
        {"reduced uses the range full scale", ERROR_REDUCED, 3, 40.5, 40.0, 0.625},
        {"reduced, unipolar full scale is the span", ERROR_REDUCED, 4, 5.25, 5.0, 2.5},
        {"reduced, negative error", ERROR_REDUCED, 1, -10.25, -10.0, -1.25},
        {"relative to the applied voltage", ERROR_RELATIVE, 2, 20.5, 20.0, 2.5},
        {"relative to |uref| keeps the sign of the deviation", ERROR_RELATIVE, 2, -20.5, -20.0,
         -2.5},
    };
    for (const ErrorCase& c : cases)
        EXPECT_DOUBLE_EQ(ChannelError(c.type, c.range, c.u, c.uref), c.err) << c.what;
}

TEST(Errors, AllowedErrorTable) {
    // Reduced: the class value whatever the point.
    EXPECT_DOUBLE_EQ(AllowedError(ERROR_REDUCED, 0, 0.1, 0.05), 0.1);
    // Relative: (|FS / uref| - 1) * c[r] + class.
    EXPECT_DOUBLE_EQ(AllowedError(ERROR_RELATIVE, 0, 0.1, 5.0), (2.0 - 1.0) * 0.05 + 0.1);
    // |80 / -40| = 2, so a negative uref gives the same allowed error as a positive one, and the
    // factor for range 3 is 0.015.
    EXPECT_DOUBLE_EQ(AllowedError(ERROR_RELATIVE, 3, 0.1, -40.0), (2.0 - 1.0) * 0.015 + 0.1);
    // Range 5 takes 20 mV as full scale here, so |20 / 20| - 1 = 0 and only the class value is
    // left.
    EXPECT_DOUBLE_EQ(AllowedError(ERROR_RELATIVE, 5, 0.2, 20.0),
                     0.2);  // at full scale: the class value
    // Near 0 mV the allowed relative error grows large.
    EXPECT_GT(AllowedError(ERROR_RELATIVE, 0, 0.1, 0.05), 9.0);
}

// The expected line colours and picture for one ratio. The ratio is scaled by the allowed error a
// before the functions are called.
struct GradeCase {
    double ratio;  // |error| / allowed
    int lineText, lineBack;
    int picture;
};

TEST(Grades, LineColoursAndPicturesAtTheirThresholds) {
    const double a = 0.25;  // exact in binary, so every ratio below is exact
    const GradeCase cases[] = {
        {0.0, COLOUR_BLACK, COLOUR_GREEN, 1},
        {0.5, COLOUR_BLACK, COLOUR_GREEN, 1},  // exactly half: green, picture 1
        {0.5625, COLOUR_BLACK, COLOUR_YELLOW, 4},
        {0.75, COLOUR_BLACK, COLOUR_YELLOW, 4},
        {0.76, COLOUR_WHITE, COLOUR_DARK_RED, 4},  // line past 0.75, picture still within 0.8
        {0.8, COLOUR_WHITE, COLOUR_DARK_RED, 4},
        {0.875, COLOUR_WHITE, COLOUR_DARK_RED, 5},
        {1.0, COLOUR_WHITE, COLOUR_DARK_RED, 5},
        {1.0625, COLOUR_BLACK, COLOUR_RED, 3},
    };
    for (const GradeCase& c : cases) {
        // For example, 0.5625 * 0.25 = 0.140625, which is exact, so no case lands on the wrong
        // side of a threshold by rounding.
        double m = c.ratio * a;
        LineColours line = PointLineColours(m, a);
        EXPECT_EQ(line.text, c.lineText) << c.ratio;
        EXPECT_EQ(line.back, c.lineBack) << c.ratio;
        EXPECT_EQ(GradePicture(m, a), c.picture) << c.ratio;
        LineColours summary = SummaryColours(m, a);  // summary uses the picture thresholds
        // The summary background follows the picture number rather than the line colours.
        int expectedBack = c.picture == 1   ? COLOUR_GREEN
                           : c.picture == 4 ? COLOUR_YELLOW
                           : c.picture == 5 ? COLOUR_DARK_RED
                                            : COLOUR_RED;
        EXPECT_EQ(summary.back, expectedBack) << c.ratio;
    }
    // With nothing allowed and nothing measured (a range without points) the grade is the best.
    EXPECT_EQ(GradePicture(0.0, 0.0), 1);
}

// 0.015625 / 10 * 100 = 0.15625 on each channel, and 0.15625 / 0.3125 = 0.5 exactly. The inclusive
// green threshold keeps it green.
TEST(GradePoint, ExactlyHalfTheAllowedErrorIsGreen) {
    // Reduced error on range 0, class 0.3125 %: 5.015625 mV against 5 mV is 0.15625 %, half of it.
    const double u[2] = {5.015625, 4.984375};
    PointGrade g{};
    ASSERT_EQ(GradePoint(ERROR_REDUCED, 0, 0.3125, 5.0, u, 2, &g), 1);
    EXPECT_DOUBLE_EQ(g.allowed, 0.3125);
    EXPECT_DOUBLE_EQ(g.err[0], 0.15625);
    EXPECT_DOUBLE_EQ(g.err[1], -0.15625);
    EXPECT_DOUBLE_EQ(g.rowMax, 0.15625);
    EXPECT_EQ(g.colours.back, COLOUR_GREEN);
}

// 0.03125 / 10 * 100 = 0.3125 on one channel, and 0.3125 / 0.25 = 1.25. One channel past the
// allowed error turns the whole row red, even though the other two read exactly.
TEST(GradePoint, RowColourFollowsTheWorstChannel) {
    const double u[3] = {5.0, 5.03125, 5.0};  // channel 2: 0.3125 %, beyond 0.25 %
    PointGrade g{};
    GradePoint(ERROR_REDUCED, 0, 0.25, 5.0, u, 3, &g);
    EXPECT_DOUBLE_EQ(g.rowMax, 0.3125);
    EXPECT_EQ(g.colours.back, COLOUR_RED);
}

// With uref at 0 the relative error cannot be formed. The point is ungradeable and shown black on
// red whatever the readings, even ±0.01 mV.
TEST(GradePoint, RelativeErrorWithoutAReferenceReadingIsAFailure) {
    const double readings[][2] = {{0.0, 0.0}, {0.01, -0.01}};
    for (const auto& u : readings) {
        PointGrade g{};
        EXPECT_EQ(GradePoint(ERROR_RELATIVE, 0, 0.1, 0.0, u, 2, &g), 0) << u[0];
        EXPECT_EQ(g.gradeable, 0);
        EXPECT_EQ(g.colours.text, COLOUR_BLACK);
        EXPECT_EQ(g.colours.back, COLOUR_RED);
    }
    // Near, but not at, 0 mV it stays gradeable: a huge allowed error, a green line.
    const double u[1] = {0.0501};
    PointGrade g{};
    // 0.0001 / 0.05 * 100 = 0.2 % against an allowed error of about 10.05 % gives a ratio near
    // 0.02, so the line is green.
    EXPECT_EQ(GradePoint(ERROR_RELATIVE, 0, 0.1, 0.05, u, 1, &g), 1);
    EXPECT_EQ(g.colours.back, COLOUR_GREEN);
}

// A single NaN reading is enough to make the point ungradeable and red.
TEST(GradePoint, ReadingThatIsNotANumberFails) {
    const double u[2] = {5.0, NAN};
    PointGrade g{};
    EXPECT_EQ(GradePoint(ERROR_REDUCED, 0, 0.25, 5.0, u, 2, &g), 0);
    EXPECT_EQ(g.colours.back, COLOUR_RED);
}

// Only types 0 and 1 are accepted; 2 and -1 are rejected.
TEST(Errors, OnlyTheTwoErrorTypesAreValid) {
    EXPECT_TRUE(ErrorTypeValid(0));
    EXPECT_TRUE(ErrorTypeValid(1));
    EXPECT_FALSE(ErrorTypeValid(2));
    EXPECT_FALSE(ErrorTypeValid(-1));
}

}  // namespace
