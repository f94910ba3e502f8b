#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qmb229metrology/adjust_calibration.h"
#include "qmb229metrology/coeff_codes.h"
#include "qmb229metrology/grading.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(LinearFit, LinesAndRefusals) {
    const double x[] = {9.0, 0.05, -9.0};
    const double y[] = {2.0 * 9.0 + 0.5, 2.0 * 0.05 + 0.5, 2.0 * -9.0 + 0.5};
    double slope = 0.0, intercept = 0.0;
    ASSERT_EQ(LinearFit(x, y, 3, &slope, &intercept), 1);
    EXPECT_NEAR(slope, 2.0, 1e-12);
    EXPECT_NEAR(intercept, 0.5, 1e-12);

    // Least squares through points off a line: y = 0, 1, 0 at x = -1, 0, 1 gives 0 and 1/3.
    const double xs[] = {-1.0, 0.0, 1.0}, ys[] = {0.0, 1.0, 0.0};
    ASSERT_EQ(LinearFit(xs, ys, 3, &slope, &intercept), 1);
    EXPECT_NEAR(slope, 0.0, 1e-12);
    EXPECT_NEAR(intercept, 1.0 / 3.0, 1e-12);

    EXPECT_EQ(LinearFit(x, y, 1, &slope, &intercept), 0);
    EXPECT_EQ(LinearFit(nullptr, y, 3, &slope, &intercept), 0);
    EXPECT_EQ(LinearFit(x, y, 3, nullptr, &intercept), 0);

    // The calibrator reading the same value three times: no line, and no scale that passes.
    const double same[] = {5.0, 5.0, 5.0};
    ASSERT_EQ(LinearFit(same, y, 3, &slope, &intercept), 1);
    AdjustChannelFit fit = FitToCoeffs(0, slope, intercept);
    EXPECT_FALSE(AdjustScaleWithinLimits(fit.scale) && fit.codesOk &&
                 AdjustOffsetWithinLimits(fit.offset));
}

// The codes written for a fitted line must undo that line in the module on every range:
// a module reading raw = a U + b reports U with them.
TEST(FitToCoeffs, CodesUndoTheFittedLineOnEveryRange) {
    struct Line {
        double a, b;
    } lines[] = {{1.0, 0.0}, {1.02, 0.05}, {0.97, -0.08}, {1.15, 0.099}};
    for (int range = 0; range < METR_RANGES; ++range) {
        for (const Line& l : lines) {
            AdjustChannelFit fit = FitToCoeffs(range, l.a, l.b);
            ASSERT_EQ(fit.codesOk, 1) << range;
            EXPECT_DOUBLE_EQ(fit.scale, 1.0 / l.a);
            EXPECT_DOUBLE_EQ(fit.offset, l.b);
            for (double i : {0.25, 0.5, 0.9}) {
                double u = i * U_MAX_VAL[range] * (range < 4 ? 1.0 : 0.5);
                double raw = l.a * u + l.b;
                double shown = coeff_apply_codes(raw, fit.scaleCode, fit.offsetCode, range);
                EXPECT_NEAR(shown, u, 2e-5 * U_MAX_VAL[range])
                    << "range " << range << " a " << l.a << " b " << l.b;
            }
        }
    }
}

// The offset of a fitted line is coded with the conversion the coefficient table and the
// calibration run read codes with, so it reads back as fitted on every range. An offset coded
// on the range's nominal full scale instead would read a fitted 0.05 mV back as 0.035 mV on
// range 0 and as 0.070 mV on range 4.
TEST(FitToCoeffs, AFittedOffsetReadsBackUnchangedOnEveryRange) {
    const double offsets[] = {0.05, -0.05, 0.1, -0.1, 0.0137};
    for (int range = 0; range < METR_RANGES; ++range) {
        // The conversion's own resolution: the offset is first taken to whole input codes,
        // then rounded to an offset code.
        const double resolution =
            code2value(1.0, range) + 0.5 * (coeff_offset_of_code(COEFF_CODE_MID + 1, range) -
                                            coeff_offset_of_code(COEFF_CODE_MID, range));
        for (double b : offsets) {
            const AdjustChannelFit fit = FitToCoeffs(range, 1.0, b);
            ASSERT_EQ(fit.codesOk, 1) << range;
            FabricCoeff shown{};
            SetCoeffCodes(&shown, range, fit.scaleCode, fit.offsetCode);
            EXPECT_NEAR(shown.offset, b, resolution) << "range " << range << ", " << b << " mV";
        }
    }
}

TEST(FitToCoeffs, IdentityAndUnusableLines) {
    AdjustChannelFit id = FitToCoeffs(3, 1.0, 0.0);
    EXPECT_EQ(id.scaleCode, COEFF_SCALE_UNIT);
    EXPECT_EQ(id.offsetCode, COEFF_CODE_MID);
    const double slopes[] = {0.0, -1.0, kNaN, std::numeric_limits<double>::infinity()};
    for (double s : slopes) EXPECT_EQ(FitToCoeffs(2, s, 0.0).codesOk, 0) << s;
    EXPECT_EQ(FitToCoeffs(2, 1.0, kNaN).codesOk, 0);
}

TEST(AdjustLimits, BoundsIncludedAndNotANumberFails) {
    struct Case {
        double v;
        bool scaleOk, offsetOk;
    } cases[] = {
        {0.8, true, false},      {1.2, true, false}, {0.7999, false, false}, {1.2001, false, false},
        {1.0, true, false},      {0.1, false, true}, {-0.1, false, true},    {0.1001, false, false},
        {-0.1001, false, false}, {0.0, false, true}, {kNaN, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AdjustScaleWithinLimits(c.v), c.scaleOk) << c.v;
        EXPECT_EQ(AdjustOffsetWithinLimits(c.v), c.offsetOk) << c.v;
    }
}

TEST(AdjustLimits, RowsAreRedWhenAnyChannelFails) {
    AdjustChannelFit fits[METR_CHANNELS];
    for (AdjustChannelFit& f : fits) f = FitToCoeffs(0, 1.0, 0.0);
    bool passed = false;
    LogLine row = AdjustScaleRow(fits, &passed);
    EXPECT_TRUE(passed);
    EXPECT_EQ(row.backColour, COLOUR_GREEN);
    EXPECT_EQ(row.text.rfind("     Scale        ", 0), 0u);
    EXPECT_NE(row.text.find(" 1.000    "), std::string::npos);

    fits[5] = FitToCoeffs(0, 1.0, 0.2);
    AdjustScaleRow(fits, &passed);
    EXPECT_TRUE(passed);
    row = AdjustOffsetRow(fits, &passed);
    EXPECT_FALSE(passed);
    EXPECT_EQ(row.backColour, COLOUR_RED);
    EXPECT_NE(row.text.find(" 0.200    "), std::string::npos);

    // A scale that cannot be coded fails even when the number looks fine.
    fits[5] = FitToCoeffs(0, 1.0, 0.0);
    fits[2].codesOk = 0;
    AdjustScaleRow(fits, &passed);
    EXPECT_FALSE(passed);
}

}  // namespace
