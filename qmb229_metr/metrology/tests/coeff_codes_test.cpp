/*
 * Tests the conversions between millivolts and 24-bit codes for each of the eight ranges, and the
 * identity codes that leave a reading unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "qmb229metrology/coeff_codes.h"

namespace {

TEST(CoeffCodes, FullScalePerRange) {
    // Bipolar ranges 0-3 span 10 to 80 mV, and the unipolar ranges 4-7 have half those full
    // scales.
    const int expected[8] = {10, 20, 40, 80, 5, 10, 20, 40};
    for (int r = 0; r < 8; ++r) EXPECT_EQ(coeff_full_scale(r), expected[r]) << r;
}

struct ValueCase {
    double mV;
    int range;
    int code;
};

// code = mV / full scale × 8388608, truncated toward zero. For example, 10 mV on range 4 (full
// scale 5) gives 16777216.
TEST(CoeffCodes, Value2CodeTable) {
    const ValueCase cases[] = {
        {10.0, 0, 8388608},
        {10.0, 4, 16777216},  // beyond 24 bits; storing keeps the low 24 only
        {-10.0, 0, -8388608},
        {80.0, 3, 8388608},
        {0.0, 5, 0},
        {1e-7, 0, 0},  // truncated toward zero
        {-1.5 * 10.0 / 8388608.0, 0, -1},
        {1e12, 0, 2147483647},  // saturates instead of overflowing
        {-1e12, 0, -2147483647 - 1},
    };
    for (const ValueCase& c : cases)
        EXPECT_EQ(value2code(c.mV, c.range), c.code) << c.mV << " mV, range " << c.range;
    // NaN maps to code 0.
    EXPECT_EQ(value2code(NAN, 0), 0);
}

TEST(CoeffCodes, Code2ValueInvertsValue2CodeOnEveryRange) {
    for (int r = 0; r < 8; ++r)
        for (double mV : {-7.25, 0.0, 0.05, 3.5, 9.75})
            EXPECT_NEAR(code2value(value2code(mV, r), r), mV, coeff_full_scale(r) / 8388608.0) << r;
}

TEST(CoeffCodes, IdentityCodesLeaveReadingsUnchangedOnEveryRange) {
    for (int r = 0; r < 8; ++r) {
        // 5848298 is the identity scale code and 8388608 the identity offset code on every range.
        EXPECT_DOUBLE_EQ(coeff_scale_of_code(5848298), 1.0);
        EXPECT_DOUBLE_EQ(coeff_offset_of_code(8388608, r), 0.0);
        for (double raw : {-9.0, 0.05, 37.0})
            EXPECT_DOUBLE_EQ(coeff_apply_codes(raw, 5848298, 8388608, r), raw) << r;
    }
}

TEST(CoeffCodes, OffsetFactorIsHalvedOnUnipolarRanges) {
    // Ranges 4-7 use exactly half the offset factor of ranges 0-3.
    EXPECT_NEAR(coeff_offset_factor(0), 0.7171837003, 1e-10);
    EXPECT_NEAR(coeff_offset_factor(3), 0.7171837003, 1e-10);
    EXPECT_NEAR(coeff_offset_factor(4), 0.3585918501, 1e-10);
    EXPECT_NEAR(coeff_offset_factor(7), 0.3585918501, 1e-10);
}

}  // namespace
