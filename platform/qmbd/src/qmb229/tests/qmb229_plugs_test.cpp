// The test plugs: what each input sees per plug and bridge connection, and where it is open.
#include <gtest/gtest.h>

#include "qmb229_plugs.h"

namespace {

using namespace qmbd::qmb229;

TEST(Qmb229Plugs, InputsPerPlugAndBridgeMode) {
    struct Case {
        int plug, channel, bridgeMode;
        bool served;
        double mv;
    } cases[] = {
        // Z-1: a full bridge on every input, only for the full-bridge connection.
        {PLUG_Z1, 0, 0, true, 1.18},
        {PLUG_Z1, 3, 0, true, 8.3},
        {PLUG_Z1, 7, 0, true, 9.53},
        {PLUG_Z1, 0, 2, false, 0},
        // Z-4-350: quarter bridges on inputs 1-4 in the 350 Ohm connection; 5-8 keep theirs.
        {PLUG_Z4_350, 1, 2, true, -0.7},
        {PLUG_Z4_350, 1, 0, false, 0},
        {PLUG_Z4_350, 1, 1, false, 0},
        {PLUG_Z4_350, 4, 0, true, 2.37},
        {PLUG_Z4_350, 4, 2, false, 0},
        // Z-4-200: the internal 200 Ohm connection and the mezzanine's, with and without its
        // unbalance.
        {PLUG_Z4_200, 0, 1, true, -1.2},
        {PLUG_Z4_200, 1, 1, true, -1.5},
        {PLUG_Z4_200, 2, 3, true, -1.65},
        {PLUG_Z4_200, 3, 3, true, -1.4},
        {PLUG_Z4_200, 0, 6, true, -4.0},
        {PLUG_Z4_200, 3, 6, true, -3.9},
        {PLUG_Z4_200, 2, 2, false, 0},
        {PLUG_Z4_200, 6, 0, true, 7.12},
        // No plug: nothing from a plug, the calibrator drives the inputs.
        {PLUG_NONE, 0, 0, false, 0},
        {PLUG_Z1, 8, 0, false, 0},
        {PLUG_Z1, -1, 0, false, 0},
    };
    for (const Case& c : cases) {
        double mv = 123.0;
        EXPECT_EQ(plugInputMv(c.plug, c.channel, c.bridgeMode, &mv), c.served)
            << plugName(c.plug) << " input " << c.channel << " mode " << c.bridgeMode;
        if (c.served) {
            EXPECT_DOUBLE_EQ(mv, c.mv) << plugName(c.plug) << " input " << c.channel;
        }
    }
}

TEST(Qmb229Plugs, NamesBothWays) {
    for (const char* name : {"none", "Z-1", "Z-4-350", "Z-4-200"})
        EXPECT_STREQ(plugName(plugOfName(name)), name);
    EXPECT_EQ(plugOfName("z-1"), -1);
    EXPECT_EQ(plugOfName(""), -1);
}

}  // namespace
