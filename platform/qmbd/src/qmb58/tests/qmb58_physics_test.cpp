// Physics of the simulated QMB58 with known answers.
#include <gtest/gtest.h>

#include <cmath>

#include "qmb58_physics.h"
#include "qmb58_protocol.h"

namespace qmbd::qmb58 {
namespace {

// The shared signal has DC 0.75, amplitude 0.5 and 250 Hz. Its first field is what remains at t =
// 0 and the sum 1.25 at the peak. Each case changes one setting (range code, AC flag, ICP flag,
// test modes, test current) and expects the part of the signal that is left.
TEST(Qmb58Physics, InputKindsAndTestModes) {
    const InputSignal sig{0.75, 0.5, 250.0, 0.0};
    // 1 / (4 · 250) = 0.001 s, a quarter period, so the sine term adds its full 0.5.
    const double quarter = 1.0 / (4 * 250.0);  // the sine at its peak
    struct Case {
        const char* what;
        ChannelSetting setting;
        bool testModes, current10mA;
        double t, want;
    };
    const Case cases[] = {
        {"differential, DC + sine", {true, 1, false, false}, false, true, quarter, 1.25},
        {"differential at t = 0", {true, 1, false, false}, false, true, 0.0, 0.75},
        {"AC coupling cuts the DC", {true, 1, true, false}, false, true, quarter, 0.5},
        {"ICP sensor: the sine only", {true, 0, false, true}, false, true, quarter, 0.5},
        {"own zero of input 3", {true, 0, false, false}, true, true, quarter, 0.0003},
        {"ICP test at 10 mA", {true, 0, false, true}, true, true, quarter, 0.5},
        {"ICP test at 2.86 mA", {true, 0, false, true}, true, false, quarter, 0.143},
    };
    // Every case is read on channel index 2, the "input 3" of the own-zero case, with 0 as the
    // last argument so no noise term is added.
    for (const Case& c : cases)
        EXPECT_NEAR(inputVolts(sig, c.setting, c.testModes, c.current10mA, 2, c.t, 0.0), c.want,
                    1e-12)
            << c.what;
    // With DC, amplitude and frequency zero, only the fourth field times the last argument
    // remains: 0.002 · -1.5 = -0.003.
    EXPECT_NEAR(inputVolts(InputSignal{0, 0, 0, 0.002}, {}, false, true, 0, 0.0, -1.5), -0.003,
                1e-15)
        << "noise";
}

// The expected codes imply a full scale of 10 V for range code 1 and 2 V for range code 0, halved
// with ICP. For example, 5 V on range 1 gives 2^18, half of the 20-bit 2^19. Past full scale the
// code clamps to the format's end and the overload flag is set.
TEST(Qmb58Physics, CodesScaleWithRangeAndInputKindAndClampWithOverload) {
    struct Case {
        double volts;
        int format;
        ChannelSetting setting;
        int32_t code;
        bool overload;
    };
    const Case cases[] = {
        {5.0, QMB58_FORMAT_20BIT, {true, 1, false, false}, 1 << 18, false},
        {1.0, QMB58_FORMAT_24BIT, {true, 0, false, false}, 1 << 22, false},
        {-2.5, QMB58_FORMAT_20BIT, {true, 1, false, true}, -(1 << 18), false},
        {2.5, QMB58_FORMAT_20BIT, {true, 0, false, false}, (1 << 19) - 1, true},
        {-1.2, QMB58_FORMAT_24BIT, {true, 0, false, true}, -(1 << 23), true},
    };
    for (const Case& c : cases) {
        // The flag starts opposite to the expectation, so the check proves that voltsToCode writes
        // it in both directions.
        bool ov = !c.overload;
        EXPECT_EQ(voltsToCode(c.volts, c.format, c.setting, &ov), c.code) << c.volts;
        EXPECT_EQ(ov, c.overload) << c.volts;
        // A clamped code no longer maps back to its input volts, so only in-range cases are
        // round-tripped.
        if (!c.overload) {
            EXPECT_NEAR(qmb58_code_volts(c.code, c.format, c.setting.rangeCode, c.setting.icp),
                        c.volts, 1e-9);
        }
    }
}

TEST(Qmb58Physics, RefusedSettings) {
    // Enables the first `enabled` channels and sets ICP on channel index 1 whether or not that
    // channel is enabled. The last case relies on this.
    auto setting = [](int format, int code, int enabled, bool icpOnSecond) {
        ModuleSetting s;
        s.format = format;
        s.freqCode = code;
        for (int k = 0; k < enabled; ++k) s.channels[static_cast<size_t>(k)].enabled = true;
        s.channels[1].icp = icpOnSecond;
        return s;
    };
    struct Case {
        const char* what;
        ModuleSetting s;
        bool mod2;
        uint32_t err;
    };
    // Read together, format 1 at frequency code 0 allows two channels but not three, code 1
    // refuses four, and code 2 allows four. ICP needs the second modification only on an enabled
    // input.
    const Case cases[] = {
        {"four channels, 20 bit, fastest", setting(0, 0, 4, false), false, 0},
        {"three channels, 24 bit, code 0", setting(1, 0, 3, false), false, QMB58_ERR_CHANNEL_LIMIT},
        {"two channels, 24 bit, code 0", setting(1, 0, 2, false), false, 0},
        {"four channels, 24 bit, code 1", setting(1, 1, 4, false), false, QMB58_ERR_CHANNEL_LIMIT},
        {"four channels, 24 bit, code 2", setting(1, 2, 4, false), false, 0},
        {"no channel", setting(0, 5, 0, false), true, QMB58_ERR_NO_CHANNEL},
        {"ICP on a first modification", setting(0, 5, 2, true), false, QMB58_ERR_NO_ICP},
        {"ICP on a second modification", setting(0, 5, 2, true), true, 0},
        {"ICP asked of a disabled input", setting(0, 5, 1, true), false, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(settingError(c.s, c.mod2), c.err) << c.what;
}

// |DC| + amplitude below 2 keeps every default signal inside the 2 V range, and the amplitude
// above |DC| keeps the sine visible.
TEST(Qmb58Physics, DefaultSignalsStayInTheSmallRangeAndBelowTheSlowestNyquist) {
    for (int ch = 0; ch < 4; ++ch) {
        InputSignal s = defaultSignal(ch);
        EXPECT_LT(std::fabs(s.dc) + s.amplitude, 2.0) << ch;
        EXPECT_GT(s.amplitude, std::fabs(s.dc)) << ch;
        // The test name takes frequency code 15 as the slowest rate, so each tone stays below that
        // rate's Nyquist frequency.
        EXPECT_LT(s.frequency, qmb58_rate_hz(15) / 2) << ch;
    }
}

}  // namespace
}  // namespace qmbd::qmb58
