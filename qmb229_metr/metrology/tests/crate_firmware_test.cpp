/*
 * Tests parsing a four-part dotted firmware version into one packed word and comparing it with the
 * minimum version.
 */
#include <gtest/gtest.h>

#include "qmb229metrology/crate_firmware.h"

namespace {

TEST(CheckQmbW7Version, ParsesFourComponentsAndRefusesTheRest) {
    struct Case {
        const char* text;
        int ok;
        uint32_t packed;
    } cases[] = {
        {"1.0.4.0", 1, 0x01000400u},
        {"1.0.3.9", 1, 0x01000309u},
        {"255.255.255.255", 1, 0xFFFFFFFFu},
        {" 2.1.0.7 ", 1, 0x02010007u},
        {"1.0", 0, 0},        // dots missing
        {"0.0.0.0", 0, 0},    // packed value 0
        {"1.0.256.0", 0, 0},  // would wrap into 1.1.0.0
        {"1.0.x.0", 0, 0},
        {"1.0.4.0beta", 1, 0x01000400u},  // a suffix after the four numbers is not read
        {"1.0.4.0 (build 12)", 1, 0x01000400u},
        {"1.0.4", 0, 0},
        {"1..4.0", 0, 0},
        {"-1.0.4.0", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t packed = 0;
        EXPECT_EQ(CheckQmbW7Version(c.text, &packed), c.ok) << c.text;
        EXPECT_EQ(packed, c.packed) << c.text;
    }
    // A null text is refused even when no output is given.
    EXPECT_EQ(CheckQmbW7Version(nullptr, nullptr), 0);
}

TEST(CheckQmbW7Version, MinimumFirmwareComparison) {
    uint32_t v = 0;
    ASSERT_EQ(CheckQmbW7Version("1.0.4.0", &v), 1);
    EXPECT_GE(v, QMB_W7_MIN_FIRMWARE);
    ASSERT_EQ(CheckQmbW7Version("1.0.3.9", &v), 1);
    EXPECT_LT(v, QMB_W7_MIN_FIRMWARE);
}

}  // namespace
