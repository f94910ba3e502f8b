// Physics of the simulated QMB187 against answers worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qmb187_physics.h"
#include "qmb187_protocol.h"

namespace qmbd::qmb187 {
namespace {

constexpr double PI = 3.14159265358979323846;

// Each row gives volts, a range index and the expected signed code. The rows cover clamping at
// both ends, rounding to the nearest code (1.0 V on range 0 is 838860.8 and becomes 838861), a
// value under half a code that reads 0, and range 7, which gives 0. On range 4, 0.25 V is half of
// the 0.5 V full scale, so it gives 8388608 / 2 = 4194304.
TEST(Qmb187Physics, AdcCodeRoundsAndHoldsWithinTheCodes) {
    const struct {
        double volts;
        int range;
        int32_t code;
    } cases[] = {
        {0.0, 0, 0},          {10.0, 0, 8388607},  // full scale itself is one code beyond
        {-10.0, 0, -8388608}, {25.0, 0, 8388607},
        {-25.0, 4, -8388608}, {0.25, 4, 4194304},  // half of ±0.5 V
        {1.0, 0, 838861},                          // 838860.8 rounds up
        {-1.0, 0, -838861},   {10.0 / 8388608 * 0.49, 0, 0},
        {1.0, 7, 0},  // no such range
    };
    for (const auto& c : cases)
        EXPECT_EQ(adcCode(c.volts, c.range), c.code) << c.volts << " V on " << c.range;
}

// The offset must stay within 0.2 % of the range's full scale, come out the same each time for one
// serial, and differ between channels 0 and 1 and between serials 187-0001 and 187-0002.
TEST(Qmb187Physics, ZeroOffsetIsSmallFixedAndDiffersPerChannelAndRange) {
    for (int range = 0; range < QMB187_RANGES; ++range) {
        for (int ch = 0; ch < 2; ++ch) {
            const double z = zeroOffsetVolts("187-0001", ch, range);
            EXPECT_LE(std::fabs(z), 0.002 * qmb187_range_volts(range));
            EXPECT_EQ(z, zeroOffsetVolts("187-0001", ch, range)) << "same serial, same offset";
            // The ZERO_MEASURE answer carries it as a 16-bit code.
            EXPECT_LE(std::fabs(adcCode(z, range)), 32767);
        }
        EXPECT_NE(zeroOffsetVolts("187-0001", 0, range), zeroOffsetVolts("187-0001", 1, range));
        EXPECT_NE(zeroOffsetVolts("187-0001", 0, range), zeroOffsetVolts("187-0002", 0, range));
    }
}

// The input is 0.5 V of DC plus a 2 V sine at 1 kHz, with no noise, so every sample can be checked
// exactly. ACDC passes both parts, AC removes the DC and OWN_ZERO removes both. At sample 250 the
// phase is 2π·1000·250/1e6 = π/2, so ACDC reads 0.5 + 2.0 = 2.5.
TEST(Qmb187Physics, ModesPassTheInputAsTheyShould) {
    const InputSignal in{0.5, 2.0, 1000.0, 0.0};
    const double rate = 1e6;
    const struct {
        int mode;
        double dc, amplitude;
    } cases[] = {
        {QMB187_MODE_ACDC, 0.5, 2.0},
        {QMB187_MODE_AC, 0.0, 2.0},
        {QMB187_MODE_OWN_ZERO, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SignalSource source(in, rate, 1);
        std::vector<double> v(3000);
        source.next(c.mode, v.data(), v.size());
        for (size_t i : {size_t{0}, size_t{250}, size_t{1000}, size_t{2999}}) {
            const double expected =
                c.dc + c.amplitude * std::sin(2 * PI * 1000.0 * static_cast<double>(i) / rate);
            EXPECT_NEAR(v[i], expected, 1e-9) << "mode " << c.mode << " sample " << i;
        }
    }
}

TEST(Qmb187Physics, LongRunsKeepAmplitudeAndPhase) {
    // 10 MHz for one second: the recurrence must not drift in amplitude or phase.
    const InputSignal in{0.0, 1.0, 12345.0, 0.0};
    SignalSource source(in, 1e7, 1);
    std::vector<double> v(1 << 20);
    for (int block = 0; block < 9; ++block) source.next(QMB187_MODE_ACDC, v.data(), v.size());
    source.next(QMB187_MODE_ACDC, v.data(), 10);
    // Nine blocks of 2^20 samples have already gone by, so the first of the last ten samples has
    // index 9·1048576 = 9437184.
    const double t0 = 9.0 * (1 << 20);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(v[i], std::sin(2 * PI * 12345.0 * (t0 + i) / 1e7), 1e-8) << i;
}

// Sources with the same seed must give identical samples, and a different seed must give other
// samples. Over 200000 samples the mean must stay within 1e-4 of 0 and the spread within 2e-4 of
// 0.01.
TEST(Qmb187Physics, NoiseHasItsRmsAndTheSeedRepeatsIt) {
    const InputSignal in{0.0, 0.0, 0.0, 0.01};
    SignalSource a(in, 1e7, 42), b(in, 1e7, 42), c(in, 1e7, 43);
    std::vector<double> va(200000), vb(200000), vc(200000);
    a.next(QMB187_MODE_ACDC, va.data(), va.size());
    b.next(QMB187_MODE_ACDC, vb.data(), vb.size());
    c.next(QMB187_MODE_ACDC, vc.data(), vc.size());
    EXPECT_EQ(va, vb);
    EXPECT_NE(va, vc);
    double sum = 0, sq = 0;
    for (double x : va) {
        sum += x;
        sq += x * x;
    }
    const double mean = sum / va.size();
    EXPECT_NEAR(mean, 0.0, 1e-4);
    // sq/n − mean² is the population variance, and its square root is the rms of the noise around
    // the mean.
    EXPECT_NEAR(std::sqrt(sq / va.size() - mean * mean), 0.01, 2e-4);
    // Noise also reaches a channel whose inputs are shorted: it is the ADC's own.
    SignalSource d(in, 1e7, 42);
    std::vector<double> vd(1000);
    d.next(QMB187_MODE_OWN_ZERO, vd.data(), vd.size());
    EXPECT_NE(vd[0], 0.0);
}

}  // namespace
}  // namespace qmbd::qmb187
