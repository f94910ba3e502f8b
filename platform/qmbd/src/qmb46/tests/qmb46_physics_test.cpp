// The simulated QMB46's physics: what an input carries and what the converter makes of it.
#include <gtest/gtest.h>

#include <cmath>

#include "qmb46_physics.h"
#include "qmb46_protocol.h"

namespace qmbd::qmb46 {
namespace {

TEST(Qmb46Physics, ConverterCodesClipAtTheRange) {
    struct Case {
        double volts;
        int range;
        int32_t code;
    };
    const int32_t FS = QMB46_CODE_FULL_SCALE;
    const Case cases[] = {
        {0.0, 0, 0},          {5.0, 0, FS / 2},
        {-10.0, 0, -FS},      {10.0, 0, FS - 1},  // full scale itself is one code too far
        {12.0, 1, FS - 1},                        // far above: clipped
        {-0.3, 3, -FS},                           // far below: clipped
        {-0.075, 3, -FS / 2}, {0.6 / FS, 2, 1},   // one step
        {NAN, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volts);
        EXPECT_EQ(adcCode(c.volts, c.range), c.code);
    }
}

TEST(Qmb46Physics, AnInputIsItsDcASineAndScaledNoise) {
    InputSignal s{0.2, 0.1, 50.0, 0.01};
    EXPECT_DOUBLE_EQ(inputVolts(s, 0.0, 0.0), 0.2);
    EXPECT_NEAR(inputVolts(s, 0.005, 0.0), 0.3, 1e-12);  // a quarter period: the peak
    EXPECT_NEAR(inputVolts(s, 0.015, 0.0), 0.1, 1e-12);
    EXPECT_DOUBLE_EQ(inputVolts(s, 0.0, -2.0), 0.18);
}

TEST(Qmb46Physics, FreshInputsDifferAndStayWithinTenVolts) {
    for (int input = 1; input <= QMB46_INPUTS; ++input) {
        InputSignal s = defaultSignal(input);
        EXPECT_DOUBLE_EQ(s.dcVolts, 0.05 * input);
        EXPECT_DOUBLE_EQ(s.frequencyHz, 25.0 * input);
        EXPECT_LT(s.dcVolts + s.amplitudeVolts, 10.0);
    }
    EXPECT_NE(noiseSeed("46-0005"), noiseSeed("46-0006"));
    EXPECT_EQ(noiseSeed("46-0005"), noiseSeed("46-0005"));
}

}  // namespace
}  // namespace qmbd::qmb46
