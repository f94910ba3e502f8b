// The configuration record built from the form, and the channel rules the form keeps.
#include <gtest/gtest.h>

#include <cstring>

#include "qmb58core/adcconfig.h"
#include "qmb58core/channelrules.h"

namespace {

// The record built from chosen form indexes is compared over all 72 bytes, so any change in field
// order, width or index-to-code mapping fails here.
TEST(Qmb58Config, FormIndexesBecomeModuleCodes) {
    Qmb58FormState form;
    form.freqIndex = 9;
    form.formatIndex = 1;
    // iSrcIndex 1 becomes current-source code 0; the default index gives 1.
    form.iSrcIndex = 1;
    form.testModes = true;
    // The fields are enabled, range index, coupling index and mode index. The range index is
    // inverted (0 becomes code 1) while the last two pass straight through. Example: channel 2
    // {false,1,1,1} gives 0, 0, 1, 1.
    form.channels[0] = {true, 0, 0, 0};
    form.channels[1] = {false, 1, 1, 1};
    form.channels[2] = {true, 1, 0, 1};
    form.channels[3] = {true, 0, 1, 0};
    const Qmb58AdcConfig cfg = qmb58BuildConfig(form);
    unsigned char bytes[72];
    // Each channel takes 16 bytes, as four 4-byte fields.
    std::memcpy(bytes, &cfg, sizeof bytes);
    // The record as the module class reads it, byte by byte (little-endian).
    const unsigned char want[72] = {
        9, 1, 0, 0, 1, 0, 0, 0,                          // rate 9, 24 bit, 2.86 mA, test modes
        1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // ch 1: on, ±10 V, ACDC, differential
        0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,  // ch 2: off, ±2 V, AC, ICP
        1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,  // ch 3: on, ±2 V, ACDC, ICP
        1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,  // ch 4: on, ±10 V, AC, differential
    };
    EXPECT_EQ(0, std::memcmp(bytes, want, sizeof want));
}

TEST(Qmb58Config, TheFormDefaultsGiveTheFastestRateOnAllFourWideInputs) {
    // Default form state gives freqCode 0, the fastest rate, current-source code 1, and every
    // channel enabled on range code 1 (±10 V) with coupling and mode 0.
    const Qmb58AdcConfig cfg = qmb58BuildConfig(Qmb58FormState());
    EXPECT_EQ(cfg.freqCode, 0);
    EXPECT_EQ(cfg.dataFormat, 0);
    EXPECT_EQ(cfg.currentSource, 1);
    EXPECT_EQ(cfg.testModes, 0);
    for (const Qmb58AdcChannel &c : cfg.ch) {
        EXPECT_EQ(c.enabled, 1);
        EXPECT_EQ(c.rangeCode, 1);
        EXPECT_EQ(c.acCoupling, 0);
        EXPECT_EQ(c.icpMode, 0);
    }
}

TEST(Qmb58ChannelRules, AtLeastOneAndNoMoreThanTheFormatCarries) {
    using E = std::array<bool, 4>;
    struct Case {
        const char *what;
        E in;
        int format, code;
        E out;
        bool none, over;
        int limit;
    };
    // In the 24-bit format, code 0 allows 2 channels, code 1 allows 3, and codes 2 and 15 allow
    // all 4; the 20-bit format allows 4 at code 0. Extra channels are dropped from the end of
    // channel order, so {0,1,1,1} at limit 2 keeps channels 2 and 3. With none enabled, channel 1
    // is switched on and noneWasEnabled is set.
    const Case cases[] = {
        {"24 bit, code 0, four on", {1, 1, 1, 1}, 1, 0, {1, 1, 0, 0}, false, true, 2},
        {"24 bit, code 1, four on", {1, 1, 1, 1}, 1, 1, {1, 1, 1, 0}, false, true, 3},
        {"24 bit, code 0, keeps the first in channel order",
         {0, 1, 1, 1},
         1,
         0,
         {0, 1, 1, 0},
         false,
         true,
         2},
        {"24 bit, code 2, four on", {1, 1, 1, 1}, 1, 2, {1, 1, 1, 1}, false, false, 4},
        {"24 bit, code 15", {1, 1, 1, 1}, 1, 15, {1, 1, 1, 1}, false, false, 4},
        {"20 bit, code 0, four on", {1, 1, 1, 1}, 0, 0, {1, 1, 1, 1}, false, false, 4},
        {"24 bit, code 0, two on", {0, 0, 1, 1}, 1, 0, {0, 0, 1, 1}, false, false, 2},
        {"none on", {0, 0, 0, 0}, 0, 7, {1, 0, 0, 0}, true, false, 4},
        {"none on, 24 bit, code 0", {0, 0, 0, 0}, 1, 0, {1, 0, 0, 0}, true, false, 2},
    };
    for (const Case &c : cases) {
        const Qmb58ChannelCheck r = qmb58CheckChannels(c.in, c.format, c.code);
        EXPECT_EQ(r.enabled, c.out) << c.what;
        EXPECT_EQ(r.noneWasEnabled, c.none) << c.what;
        EXPECT_EQ(r.overLimit, c.over) << c.what;
        // limit is reported even when no channel is over it.
        EXPECT_EQ(r.limit, c.limit) << c.what;
    }
}

}  // namespace
