/*
 * Tests the calibration arithmetic from end to end. A simulated channel with a known gain and
 * offset error produces module readings at the points CalibrationPointsFor chooses. calc_coeffs
 * turns the voltmeter/module pairs into a 24-bit scale code and offset code, and coeff_apply_codes
 * must then give back the true voltage. Further tests pin the identity codes and the refusal
 * statuses at the code limits. They also check how CalibrateChannel and ApplyChannelCalibration
 * accept or refuse a channel against scale limits, while keeping the previous FabricCoeff codes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qmb229metrology/calibration.h"
#include "qmb229metrology/coeff_codes.h"
#include "qmb229metrology/fabric_coeffs.h"

namespace {

// A channel with a known gain and offset error: what it reads without coefficients.
struct FaultyChannel {
    double gain;
    double offset;  // mV
    // What the module would read for a true voltage u; gain 1 with offset 0 is an exact channel.
    double Raw(double u) const { return gain * u + offset; }
};

// Calibration points of the bench's usual settings per range.
struct RangePoints {
    double maxValue, zeroValue, minValue;
};
// Indexed by range. Rows 0-3 are symmetric bipolar settings with zero at 0. In rows 4-7 the zero
// value is not above the minimum, so CalibrationPointsFor gives them no third point.
const RangePoints kPoints[8] = {
    {9.0, 0.0, -9.0}, {18.0, 0.0, -18.0}, {36.0, 0.0, -36.0}, {76.0, 0.0, -76.0},
    {9.0, 0.05, 0.5}, {18.0, 0.05, 1.0},  {37.0, 0.05, 2.0},  {76.0, 0.05, 4.0},  // two points
};

// Fills the readings the way the bench would: U is the voltage set at each point and M is what the
// faulty channel reads there. Without a third point, point 3 repeats point 2, so calc_coeffs sees
// only two distinct points. The chosen points are copied out only when used is not null.
CalibrationReadings Measure(int r, const FaultyChannel& ch, CalibrationPoints* used) {
    CalibrationPoints p =
        CalibrationPointsFor(r, kPoints[r].maxValue, kPoints[r].zeroValue, kPoints[r].minValue);
    if (used) *used = p;
    CalibrationReadings in{};
    in.U1 = p.p1;
    in.M1 = ch.Raw(p.p1);
    in.U2 = p.p2;
    in.M2 = ch.Raw(p.p2);
    in.U3 = p.usesPoint3 ? p.p3 : in.U2;
    in.M3 = p.usesPoint3 ? ch.Raw(p.p3) : in.M2;
    return in;
}

TEST(CalcCoeffs, CodesFromAFaultyModuleGiveBackTheTrueVoltageOnEveryRange) {
    const FaultyChannel channels[] = {
        {1.0, 0.0}, {0.97, 0.21}, {1.03, -0.35}, {1.0125, 0.004}, {0.9, -0.9}};
    for (int r = 0; r < 8; ++r)
        for (const FaultyChannel& ch : channels) {
            SCOPED_TRACE(testing::Message()
                         << "range " << r << " gain " << ch.gain << " offset " << ch.offset);
            CalibrationReadings in = Measure(r, ch, nullptr);
            CalcCoeffsResult codes{};
            // calc_coeffs takes its arguments in the order U1, U3, M1, M3, U2, M2, not in the
            // order the fields are filled above.
            ASSERT_EQ(calc_coeffs(r, in.U1, in.U3, in.M1, in.M3, in.U2, in.M2, &codes), CALC_OK);
            // Full scale of the range: 10, 20, 40 and 80 mV for ranges 0-3, and the same again for
            // ranges 4-7, so range 6 gives 40.
            double span = 10.0 * (1 << (r % 4));
            for (double frac : {-1.0, -0.5, 0.0, 0.005, 0.5, 0.95}) {
                // Unipolar ranges are checked only at non-negative voltages, so frac -0.5 on range
                // 5 tests +10 mV.
                double u = r < 4 ? frac * span : std::fabs(frac) * span;
                double shown =
                    coeff_apply_codes(ch.Raw(u), long(codes.scaleCode), long(codes.offsetCode), r);
                EXPECT_NEAR(shown, u, 5e-5) << "u " << u;
            }
        }
}

// Readings equal to the set voltages must give the identity pair. That is scale code 5848298,
// which coeff_scale_of_code maps to 1.0, and offset code 8388608, the middle of the 24-bit span.
TEST(CalcCoeffs, ExactReadingsGiveIdentityCodesOnEveryRange) {
    for (int r = 0; r < 8; ++r) {
        CalibrationReadings in = Measure(r, FaultyChannel{1.0, 0.0}, nullptr);
        CalcCoeffsResult codes{};
        ASSERT_EQ(calc_coeffs(r, in.U1, in.U3, in.M1, in.M3, in.U2, in.M2, &codes), CALC_OK) << r;
        EXPECT_EQ(codes.scaleCode, 5848298.0) << r;
        EXPECT_EQ(codes.offsetCode, 8388608.0) << r;
    }
}

TEST(CalcCoeffs, EqualSpansGiveUnitScaleWhateverTheOffset) {
    CalcCoeffsResult codes{};
    // Both spans are 60: the set voltages run from 30 to -30 and the readings from 30.4 to -29.6.
    // Only the offset differs, and a module offset of +0.4 must push the offset code above the
    // midpoint.
    ASSERT_EQ(calc_coeffs(2, 30.0, -30.0, 30.4, -29.6, 0.0, 0.4, &codes), CALC_OK);
    EXPECT_EQ(codes.scaleCode, 5848298.0);
    EXPECT_GT(codes.offsetCode, 8388608.0);
}

TEST(CalibrationPoints, UnipolarPoint2IsFivePercentAndPoint3NeedsZeroAboveMin) {
    // Bipolar range: point 2 is the zero value and point 3 is the minimum.
    CalibrationPoints bip = CalibrationPointsFor(1, 18.0, 0.0, -18.0);
    EXPECT_EQ(bip.p2, 0.0);
    EXPECT_EQ(bip.usesPoint3, 1);
    EXPECT_EQ(bip.p3, -18.0);

    // With max 36, point 2 comes out as 1.8, five percent of the maximum. The zero value 0.05 is
    // below the minimum 2.0, so no third point is used.
    CalibrationPoints uni = CalibrationPointsFor(6, 36.0, 0.05, 2.0);
    EXPECT_DOUBLE_EQ(uni.p2, 1.8);
    EXPECT_EQ(uni.usesPoint3, 0);

    CalibrationPoints equal = CalibrationPointsFor(0, 9.0, -9.0, -9.0);  // zero not above min
    EXPECT_EQ(equal.usesPoint3, 0);
}

// One call to calc_coeffs on range 0, with the fields in the same order as its arguments, plus the
// status it must return.
struct RefusalCase {
    const char* what;
    double U1, U3, M1, M3, U2, M2;
    int status;
};

TEST(CalcCoeffs, RefusalsAtTheCodeLimits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double lsb0 = 10.0 / 8388608.0;  // one code of range 0
    // With gain 1 on range 0 an offset of d codes moves the offset code by d * 2^22 / 5848298;
    // 11696595 codes still round to 0xFFFFFF, 11696596 = 2 * 5848298 lands on 0x1000000.
    const RefusalCase cases[] = {
        {"scale code 0xFFFFFF", 16.777215, 0.0, 5.848298, 0.0, 0.0, 0.0, CALC_OK},
        {"scale code 0x1000000", 16.777216, 0.0, 5.848298, 0.0, 0.0, 0.0, CALC_CODE_OUTSIDE},
        {"offset code 0xFFFFFF", 9.0, -9.0, 9.0, -9.0, 0.0, (11696595 + 0.5) * lsb0, CALC_OK},
        {"offset code 0x1000000", 9.0, -9.0, 9.0, -9.0, 0.0, (11696596 + 0.5) * lsb0,
         CALC_CODE_OUTSIDE},
        {"offset code below 0", 9.0, -9.0, 9.0, -9.0, 0.0, -(11696598 + 0.5) * lsb0,
         CALC_CODE_OUTSIDE},
        {"no span in the module readings", 9.0, -9.0, 1.0, 1.0, 0.0, 0.0, CALC_BAD_GAIN},
        {"inverted channel", 9.0, -9.0, -9.0, 9.0, 0.0, 0.0, CALC_BAD_GAIN},
        {"no span in the voltmeter readings", 1.0, 1.0, 9.0, -9.0, 0.0, 0.0, CALC_BAD_GAIN},
        {"reading not a number", nan, -9.0, 9.0, -9.0, 0.0, 0.0, CALC_BAD_GAIN},
        {"point 2 not a number", 9.0, -9.0, 9.0, -9.0, nan, 0.0, CALC_CODE_OUTSIDE},
        {"tiny gain", 1e-300, 0.0, 9.0, 0.0, 1.0, 0.0, CALC_CODE_OUTSIDE},
    };
    // Each case starts from a zeroed result, and only the status is compared.
    for (const RefusalCase& c : cases) {
        CalcCoeffsResult codes{};
        EXPECT_EQ(calc_coeffs(0, c.U1, c.U3, c.M1, c.M3, c.U2, c.M2, &codes), c.status) << c.what;
    }
    // The accepted limit cases must also land exactly on 0xFFFFFF, not merely pass.
    CalcCoeffsResult codes{};
    calc_coeffs(0, 16.777215, 0.0, 5.848298, 0.0, 0.0, 0.0, &codes);
    EXPECT_EQ(codes.scaleCode, 16777215.0);
    calc_coeffs(0, 9.0, -9.0, 9.0, -9.0, 0.0, (11696595 + 0.5) * lsb0, &codes);
    EXPECT_EQ(codes.offsetCode, 16777215.0);
    // Ranges run from 0 to 7, and range 8 is answered with CALC_BAD_RANGE.
    EXPECT_EQ(calc_coeffs(8, 9.0, -9.0, 9.0, -9.0, 0.0, 0.0, &codes), CALC_BAD_RANGE);
}

// Shares one previous record on range 2 (scale code 5900000, offset code 8390000). The readings
// give scale code 6433128, about 1.1, with no offset.
class CalibrateChannelTest : public testing::Test {
protected:
    void SetUp() override { SetCoeffCodes(&old, 2, 5900000, 8390000); }
    FabricCoeff old{};
    // Scale code 6433128 exactly: 6.433128 / 5.848298.
    CalibrationReadings in{6.433128, 5.848298, 0.0, 0.0, 0.0, 0.0};
    // The scale these readings produce, used to put the limits exactly on it or one ulp beside it.
    double scale = 6433128.0 / 5848298.0;
};

TEST_F(CalibrateChannelTest, ScaleLimitsAreStrict) {
    struct Case {
        const char* what;
        double minScale, maxScale;
        int accepted;
    } cases[] = {
        {"inside", 0.8, 1.2, 1},
        {"equal to max", 0.8, scale, 0},
        {"just above max", 0.8, std::nextafter(scale, 2.0), 1},
        {"equal to min", scale, 1.2, 0},
        {"just below min", std::nextafter(scale, 0.0), 1.2, 1},
    };
    // A scale is accepted only when it lies strictly between minScale and maxScale. Moving the
    // limit one ulp past the scale is enough to accept it.
    for (const Case& c : cases) {
        ChannelCalibration result = CalibrateChannel(2, in, c.minScale, c.maxScale, old);
        EXPECT_EQ(result.accepted, c.accepted) << c.what;
        // picture is 1 for an accepted channel and 3 for a refused one.
        EXPECT_EQ(result.picture, c.accepted ? 1 : 3) << c.what;
        EXPECT_EQ(result.status, c.accepted ? CALC_OK : CALC_SCALE_REFUSED) << c.what;
        EXPECT_EQ(result.newScaleCode, 6433128.0) << c.what;  // shown even when refused
    }
}

TEST_F(CalibrateChannelTest, RefusedChannelKeepsItsOldCodes) {
    CalibrationReadings flat{9.0, 1.0, 0.0, 1.0, -9.0, 1.0};  // module reads nothing
    // Equal module readings at every point give no gain, so the CALC_BAD_GAIN status comes through
    // and the old codes are still reported.
    ChannelCalibration result = CalibrateChannel(2, flat, 0.8, 1.2, old);
    EXPECT_EQ(result.status, CALC_BAD_GAIN);
    EXPECT_EQ(result.picture, 3);
    EXPECT_EQ(result.oldScaleCode, 5900000.0);
    EXPECT_EQ(result.oldOffsetCode, 8390000.0);

    FabricCoeff rec = old;
    // A refused result returns 0 and leaves the record as it was.
    EXPECT_EQ(ApplyChannelCalibration(&rec, 2, result), 0);
    EXPECT_EQ(rec.scaleCode, 5900000);
    EXPECT_EQ(rec.offsetCode, 8390000);
}

TEST_F(CalibrateChannelTest, AcceptedChannelGetsNewCodesAndMatchingValues) {
    ChannelCalibration result = CalibrateChannel(2, in, 0.8, 1.2, old);
    ASSERT_EQ(result.accepted, 1);
    FabricCoeff rec = old;
    // An accepted result returns 1 and writes the new codes. The offset code is the midpoint
    // because the readings at points 2 and 3 are zero.
    EXPECT_EQ(ApplyChannelCalibration(&rec, 2, result), 1);
    EXPECT_EQ(rec.scaleCode, 6433128);
    EXPECT_EQ(rec.offsetCode, 8388608);
    EXPECT_DOUBLE_EQ(rec.scale, result.newScale);
    EXPECT_DOUBLE_EQ(rec.offset, result.newOffset);
    // oldScale is the old scale code divided by the identity code 5848298.
    EXPECT_DOUBLE_EQ(result.oldScale, 5900000.0 / 5848298.0);
}

}  // namespace
