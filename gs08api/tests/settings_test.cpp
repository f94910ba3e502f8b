// Setters, getters, code conversions, plug-in module settings and the last message, without a port.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "gs08api.h"

namespace {

// The text that every refused argument check leaves as the last message, compared with
// GS08GetAPIMessage.
const char* const BAD_INPUT = "Ошибка входных параметров";

class Settings : public ::testing::Test {
protected:
    // Each test starts from a freshly initialised context; a failing init stops the test before
    // any call uses ctx.
    void SetUp() override { ASSERT_EQ(GS08Init(&ctx), 0); }
    GS08Context ctx;
};

}  // namespace

TEST_F(Settings, SlowDacValueToCode) {
    ASSERT_EQ(GS08SetSDACConfiguration(&ctx, 2, 125.0, 1), 0);
    EXPECT_STREQ(GS08GetAPIMessage(), "Ok");
    EXPECT_EQ(+ctx.config.sdacCode, 49151);  // 49151.75 truncated
    int range = -1;
    double value = 0;
    ASSERT_EQ(GS08GetSDACConfiguration(&ctx, &range, &value, 1), 0);
    EXPECT_EQ(range, 2);
    // The tolerance is one code step on this range, since truncation can lose up to one code.
    EXPECT_NEAR(value, 125.0, 250.0 / 32767.5);

    // Range 3 switches the slow DAC off: the code becomes mid-scale 32768 whatever the value, and
    // it reads back as 0 mV, or as 32768 raw.
    ASSERT_EQ(GS08SetSDACConfiguration(&ctx, 3, 999.0, 1), 0);  // off
    EXPECT_EQ(+ctx.config.sdacCode, 32768);
    ASSERT_EQ(GS08GetSDACConfiguration(&ctx, &range, &value, 1), 0);
    EXPECT_EQ(value, 0.0);
    ASSERT_EQ(GS08GetSDACConfiguration(&ctx, &range, &value, 0), 0);
    EXPECT_EQ(value, 32768.0);

    // Raw codes, clamping, NaN.
    const struct {
        double in;
        int code;
    } raw[] = {{1234.9, 1234}, {70000, 65535}, {-3, 0}, {NAN, 0}};
    // With a last argument of 0 the value is taken as a code: it is truncated, clamped to
    // 0..65535, and NaN becomes 0.
    for (const auto& r : raw) {
        ASSERT_EQ(GS08SetSDACConfiguration(&ctx, 0, r.in, 0), 0);
        EXPECT_EQ(+ctx.config.sdacCode, r.code) << r.in;
    }
}

TEST_F(Settings, SlowDacCorrectionAppliesBothRoundingTerms) {
    // Bit 2 of calibFlags turns on the slow DAC correction with the gain and offset of the chosen
    // range.
    ctx.calibFlags = 0x04;
    ctx.coeffs.sdacGain[1] = 1.01;
    ctx.coeffs.sdacOffset[1] = -20.0;
    ASSERT_EQ(GS08SetSDACConfiguration(&ctx, 1, 1000.0, 1), 0);
    // 1000 mV on the 4096 mV range is code 40767.88 before the correction, 41156 after it
    // (40767.88 * 1.01 - 20, rounded).
    EXPECT_EQ(+ctx.config.sdacCode, 41156);
    double back = 0;
    int range = 0;
    ASSERT_EQ(GS08GetSDACConfiguration(&ctx, &range, &back, 1), 0);
    // Reading back undoes the correction, to within 0.2 mV.
    EXPECT_NEAR(back, 1000.0, 0.2);
}

TEST_F(Settings, FastDacLevels) {
    // Range 8 has zero span (_FDAC_RANGE[8] is 0.0, see Tables), so both levels land at mid-scale
    // 32768 whatever the millivolts; on range 0, ±10000 mV reaches the code ends 65535 and 0.
    ASSERT_EQ(GS08SetFDACConfiguration(&ctx, 20000, 0, 4, 8, 3, 5000.0, -5000.0, 1), 0);
    EXPECT_EQ(+ctx.config.fdacCodeA, 32768);
    EXPECT_EQ(+ctx.config.fdacCodeB, 32768);
    ASSERT_EQ(GS08SetFDACConfiguration(&ctx, 100, 7, 0, 0, 0, 10000.0, -10000.0, 1), 0);
    EXPECT_EQ(+ctx.config.fdacCodeA, 65535);
    EXPECT_EQ(+ctx.config.fdacCodeB, 0);
    EXPECT_EQ(+ctx.config.fdacPoints, 100);
    EXPECT_EQ(+ctx.config.fdacStep, 7);

    int p, s, c, r, f;
    double a, b;
    ASSERT_EQ(GS08GetFDACConfiguration(&ctx, &p, &s, &c, &r, &f, &a, &b, 1), 0);
    EXPECT_EQ(p, 100);
    EXPECT_DOUBLE_EQ(a, 10000.0);
    EXPECT_DOUBLE_EQ(b, -10000.0);

    // The codes use the coefficient set of the new filter.
    ctx.calibFlags = 0x08;
    ctx.coeffs.fdac[1].gain[2] = 1.0;
    ctx.coeffs.fdac[1].offset[2] = 100.0;
    ASSERT_EQ(GS08SetFDACConfiguration(&ctx, 1, 0, 0, 2, 1, 0.0, 0.0, 1), 0);
    EXPECT_EQ(+ctx.config.fdacCodeA, static_cast<int>(32767.5 + 100.0 + 0.5));
    ASSERT_EQ(GS08SetFDACConfiguration(&ctx, 1, 0, 0, 2, 0, 0.0, 0.0, 1), 0);
    EXPECT_EQ(+ctx.config.fdacCodeA, static_cast<int>(32767.5 + 0.5));
}

TEST_F(Settings, OutOfRangeArgumentsChangeNothing) {
    // These calls first put non-default values in ctx, so the byte comparison would catch a
    // refused call that resets fields to defaults.
    GS08SetFDACConfiguration(&ctx, 10, 1, 1, 1, 1, 0.0, 0.0, 1);
    GS08SetUADCConfiguration(&ctx, 3, 2, 100);
    GS08SetIADCConfiguration(&ctx, 1, 5, 200);
    GS08SetSDACConfiguration(&ctx, 1, 10.0, 1);
    GS08Context before;
    std::memcpy(&before, &ctx, sizeof ctx);

    struct Case {
        const char* name;
        int result;
    };
    // The calls run in array order while the table is built; the null-context call is last, so the
    // message check below sees its text.
    const Case cases[] = {
        {"fdac points 0", GS08SetFDACConfiguration(&ctx, 0, 0, 0, 0, 0, 0, 0, 1)},
        {"fdac points 32769", GS08SetFDACConfiguration(&ctx, 32769, 0, 0, 0, 0, 0, 0, 1)},
        {"fdac step 32769", GS08SetFDACConfiguration(&ctx, 1, 32769, 0, 0, 0, 0, 0, 1)},
        {"fdac step -1", GS08SetFDACConfiguration(&ctx, 1, -1, 0, 0, 0, 0, 0, 1)},
        {"fdac clock 6", GS08SetFDACConfiguration(&ctx, 1, 0, 6, 0, 0, 0, 0, 1)},
        {"fdac range 9", GS08SetFDACConfiguration(&ctx, 1, 0, 0, 9, 0, 0, 0, 1)},
        {"fdac filter 4", GS08SetFDACConfiguration(&ctx, 1, 0, 0, 0, 4, 0, 0, 1)},
        {"sdac range 4", GS08SetSDACConfiguration(&ctx, 4, 0, 1)},
        {"sdac range -1", GS08SetSDACConfiguration(&ctx, -1, 0, 1)},
        {"uadc input 14", GS08SetUADCConfiguration(&ctx, 14, 0, 100)},
        {"uadc range 5", GS08SetUADCConfiguration(&ctx, 0, 5, 100)},
        {"uadc rate 18", GS08SetUADCConfiguration(&ctx, 0, 0, 18)},
        {"uadc rate 4001", GS08SetUADCConfiguration(&ctx, 0, 0, 4001)},
        {"iadc mode 4", GS08SetIADCConfiguration(&ctx, 4, 0, 100)},
        {"iadc range 8", GS08SetIADCConfiguration(&ctx, 0, 8, 100)},
        {"iadc rate 18", GS08SetIADCConfiguration(&ctx, 0, 0, 18)},
        {"null context", GS08SetSDACConfiguration(nullptr, 0, 0, 1)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, -1) << c.name;
    EXPECT_STREQ(GS08GetAPIMessage(), BAD_INPUT);
    // Every refusal must leave the whole context byte-for-byte as it was before.
    EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);

    // Accepted limits: uadc input 13, range 4, rate 19 and 4000; iadc mode 3, range 7, rate 4000.
    EXPECT_EQ(GS08SetUADCConfiguration(&ctx, 13, 4, 19), 0);
    EXPECT_EQ(GS08SetUADCConfiguration(&ctx, 0, 0, 4000), 0);
    EXPECT_EQ(GS08SetIADCConfiguration(&ctx, 3, 7, 4000), 0);
}

TEST_F(Settings, MeterGettersReturnWhatWasSet) {
    ASSERT_EQ(GS08SetUADCConfiguration(&ctx, 11, 3, 1920), 0);
    ASSERT_EQ(GS08SetIADCConfiguration(&ctx, 2, 6, 2000), 0);
    int a, b, c;
    ASSERT_EQ(GS08GetUADCConfiguration(&ctx, &a, &b, &c), 0);
    EXPECT_EQ(a, 11);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(c, 1920);
    ASSERT_EQ(GS08GetIADCConfiguration(&ctx, &a, &b, &c), 0);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 6);
    EXPECT_EQ(c, 2000);
    EXPECT_STREQ(GS08GetAPIMessage(), "Ok");
    // Any null output pointer refuses the whole call and sets the bad-input text.
    EXPECT_EQ(GS08GetIADCConfiguration(&ctx, nullptr, &b, &c), -1);
    EXPECT_EQ(GS08GetUADCConfiguration(&ctx, &a, &b, nullptr), -1);
    EXPECT_STREQ(GS08GetAPIMessage(), BAD_INPUT);
}

TEST_F(Settings, PlugInModuleSettings) {
    // BID and MID pick how the settings are laid into aModuleControl; only the first three
    // settings are used here. Success reports "Ок.", not the "Ok" of the other setters.
    ctx.config.BID = 1;
    ctx.config.MID = 2;
    const std::uint8_t in[15] = {1, 2, 3};
    ASSERT_EQ(GS08SetAModuleConfiguration(&ctx, in), 0);
    EXPECT_STREQ(GS08GetAPIMessage(), "Ок.");
    // The control bytes are checked as whole values; the getter must turn them back into the same
    // three settings with the rest zero.
    EXPECT_EQ(+ctx.config.aModuleControl[0], 0x10);
    EXPECT_EQ(+ctx.config.aModuleControl[14], 0x4D);
    std::uint8_t out[15];
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(GS08GetAModuleConfiguration(&ctx, out), 0);
    const std::uint8_t expected[15] = {1, 2, 3};
    EXPECT_EQ(std::memcmp(out, expected, 15), 0);

    ctx.config.MID = 1;  // module 1 has no third setting
    ASSERT_EQ(GS08SetAModuleConfiguration(&ctx, in), 0);
    EXPECT_EQ(+ctx.config.aModuleControl[0], 0x20);
    EXPECT_EQ(+ctx.config.aModuleControl[14], 0x48);
    ASSERT_EQ(GS08GetAModuleConfiguration(&ctx, out), 0);
    // The third setting reads back as 0 even though 3 was passed.
    EXPECT_EQ(out[2], 0);

    // An unsupported MID leaves byte 0 from the previous set but zeroes byte 14, and the getter
    // fails as well.
    ctx.config.MID = 5;
    EXPECT_EQ(GS08SetAModuleConfiguration(&ctx, in), -1);
    EXPECT_STREQ(GS08GetAPIMessage(), "MID не поддерживается");
    EXPECT_EQ(+ctx.config.aModuleControl[0], 0x20);
    EXPECT_EQ(+ctx.config.aModuleControl[14], 0);
    EXPECT_EQ(GS08GetAModuleConfiguration(&ctx, out), -1);

    // An unsupported BID has its own message; the getter zeroes all 15 output bytes before
    // failing, which the 0xEE fill makes visible.
    ctx.config.BID = 2;
    EXPECT_EQ(GS08SetAModuleConfiguration(&ctx, in), -1);
    EXPECT_STREQ(GS08GetAPIMessage(), "BID не поддерживается");
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(GS08GetAModuleConfiguration(&ctx, out), -1);
    for (std::uint8_t b : out) EXPECT_EQ(b, 0);  // cleared even on failure
}

// With MID 3, settings 0 and 1 accept up to 3 and setting 2 up to 7; each value past its limit
// must be refused with no byte of aModuleControl changed, so the checks run before any write.
TEST_F(Settings, PlugInSettingsOutOfRangeAreRefusedBeforeAnyChange) {
    ctx.config.BID = 1;
    ctx.config.MID = 3;
    const std::uint8_t good[15] = {3, 3, 7};
    ASSERT_EQ(GS08SetAModuleConfiguration(&ctx, good), 0);
    std::uint8_t control[15];
    std::memcpy(control, ctx.config.aModuleControl, 15);
    for (const auto& bad : {std::array<std::uint8_t, 3>{4, 0, 0}, {0, 4, 0}, {0, 0, 8}}) {
        std::uint8_t s[15] = {bad[0], bad[1], bad[2]};
        EXPECT_EQ(GS08SetAModuleConfiguration(&ctx, s), -1);
        EXPECT_STREQ(GS08GetAPIMessage(), BAD_INPUT);
        EXPECT_EQ(std::memcmp(control, ctx.config.aModuleControl, 15), 0);
    }
    EXPECT_EQ(GS08SetAModuleConfiguration(&ctx, nullptr), -1);
    EXPECT_EQ(GS08GetAModuleConfiguration(&ctx, nullptr), -1);
}

// The context from GS08Init is not open, so port commands fail before any exchange is counted; the
// cases run in order, so the message comes from GS08GetData.
TEST_F(Settings, CommandsOnAClosedContextCountNothing) {
    std::uint8_t buf[128];
    const struct {
        const char* name;
        int result;
    } cases[] = {
        {"test", GS08Test(&ctx, buf)},
        {"get config", GS08GetConfiguration(&ctx)},
        {"set config", GS08SetConfiguration(&ctx, 0xFFFF)},
        {"get data", GS08GetData(&ctx, nullptr)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, -1) << c.name;
    EXPECT_STREQ(GS08GetAPIMessage(), "Ошибка!!! Интерфейс закрыт.");
    EXPECT_EQ(+ctx.exchangeCount, 0u);
    EXPECT_EQ(+ctx.errorCount, 0u);
    // Closing a context that is already closed succeeds with its own text and keeps handle at -1.
    EXPECT_EQ(GS08Close(&ctx), 0);
    EXPECT_STREQ(GS08GetAPIMessage(), "Интерфейс закрыт.");
    EXPECT_EQ(+ctx.handle, -1);
}

TEST_F(Settings, NullContextsAndBuffersAreRefused) {
    // A null buffer is refused with the bad-input text even though the port is also closed, so the
    // argument check comes first.
    EXPECT_EQ(GS08Test(&ctx, nullptr), -1);
    EXPECT_STREQ(GS08GetAPIMessage(), BAD_INPUT);
    EXPECT_EQ(GS08Open(nullptr, 1), -1);
    EXPECT_EQ(GS08Close(nullptr), -1);
    EXPECT_EQ(GS08GetConfiguration(nullptr), -1);
    EXPECT_EQ(GS08SetConfiguration(nullptr, 0), -1);
    EXPECT_EQ(GS08GetData(nullptr, nullptr), -1);
    EXPECT_STREQ(GS08GetAPIMessage(), BAD_INPUT);
}

// GS08_PORT<port> names the device; unset or empty falls back to /dev/ttyS with port - 1 (77 gives
// ttyS76). /dev/null opens but refuses the serial line settings, and port 0 fails before any
// device is named, shown as "-". ctx.port keeps the requested port even on failure.
TEST_F(Settings, OpenFailureNamesTheDeviceOfThePortAndTheReason) {
    struct Case {
        int port;
        const char* environment;  // value of GS08_PORT<port>, nullptr: not set
        const char* message;
    };
    const Case cases[] = {
        {77, "/nonexistent/gs08",
         "Ошибка открытия интерфейса: /nonexistent/gs08: device cannot be opened"},
        {77, nullptr, "Ошибка открытия интерфейса: /dev/ttyS76: device cannot be opened"},
        {77, "", "Ошибка открытия интерфейса: /dev/ttyS76: device cannot be opened"},
        {77, "/dev/null",
         "Ошибка открытия интерфейса: /dev/null: device refused the line settings"},
        {0, nullptr, "Ошибка открытия интерфейса: -: invalid argument"},
    };
    for (const Case& c : cases) {
        const std::string variable = "GS08_PORT" + std::to_string(c.port);
        if (c.environment)
            ::setenv(variable.c_str(), c.environment, 1);
        else
            ::unsetenv(variable.c_str());
        EXPECT_EQ(GS08Open(&ctx, c.port), -1);
        EXPECT_STREQ(GS08GetAPIMessage(), c.message);
        EXPECT_EQ(+ctx.handle, -1);
        EXPECT_EQ(+ctx.port, c.port);
        ::unsetenv(variable.c_str());
    }
}

// Spot checks of the exported tables; entry 8 of _OBJECTS has no name and board 0.
TEST(Tables, ExportedValues) {
    EXPECT_EQ(_RAM_FREQ[4], 2000.0);
    EXPECT_EQ(_FDAC_RANGE[8], 0.0);
    EXPECT_EQ(_FDAC_FILTER[3], 400.0);
    EXPECT_EQ(_SDAC_RANGE[1], 4096.0);
    EXPECT_EQ(_UADC_RANGE[4], 15.625);
    EXPECT_EQ(_UADC_RANGE_FULL[4], 39.0625);
    EXPECT_EQ(_IADC_RANGE[2], 1.2755);
    EXPECT_EQ(_IADC_RANGE_FULL[6], 50.2008);
    EXPECT_EQ(_IADC_SHUNT[7], 2.0);
    EXPECT_STREQ(_OBJECTS[5].name, "MZ63-B3");
    EXPECT_EQ(_OBJECTS[2].minimum, -25.0);
    EXPECT_EQ(_OBJECTS[8].name, nullptr);
    EXPECT_EQ(_OBJECTS[8].board, 0);
}

// Readers on other threads must only ever see whole texts while writers keep formatting.
TEST(Message, ConcurrentReadersNeverSeeTornText) {
    // Context b alternates a valid SDAC call ("Ok") with the out-of-range range 9 (bad input);
    // context a, with MID 9, keeps setting "MID не поддерживается".
    GS08Context a, b;
    GS08Init(&a);
    GS08Init(&b);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    const std::set<std::string> allowed = {"Ok", "Ошибка входных параметров", "Ок.",
                                           "MID не поддерживается"};
    // The reader starts on a text of this test, not on whatever an earlier test left.
    GS08SetSDACConfiguration(&b, 0, 1.0, 1);
    std::thread reader([&] {
        while (!stop) {
            const char* m = GS08GetAPIMessage();
            // count builds a std::string from the current text, so a mixed or partial text misses
            // the set and counts as torn.
            if (m && !allowed.count(m)) ++torn;
        }
    });
    a.config.BID = 1;
    a.config.MID = 9;
    const std::uint8_t s[15] = {};
    for (int i = 0; i < 20000; ++i) {
        GS08SetSDACConfiguration(&b, 0, 1.0, 1);
        GS08SetSDACConfiguration(&b, 9, 1.0, 1);
        GS08SetAModuleConfiguration(&a, s);
    }
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}
