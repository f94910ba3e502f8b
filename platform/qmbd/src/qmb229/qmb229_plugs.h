// Test plugs of the QMB229 inputs: instead of the GS-08 source, a plug puts fixed bridges on
// the inputs. What a channel then sees depends on the plug and on the bridge connection its
// logical channel selects; a connection the plug does not serve leaves the input open.
#pragma once

#include <string>

namespace qmbd::qmb229 {

enum Plug {
    PLUG_NONE = 0,    // inputs wired to the calibrator
    PLUG_Z1 = 1,      // full bridges on all eight inputs
    PLUG_Z4_350 = 2,  // 350 Ohm quarter bridges on inputs 1-4, full bridges on 5-8
    PLUG_Z4_200 = 3,  // 200 Ohm quarter bridges on inputs 1-4, full bridges on 5-8
};

// "none", "Z-1", "Z-4-350", "Z-4-200"; -1 for anything else.
int plugOfName(const std::string& name);
const char* plugName(int plug);

// The voltage (mV) the plug puts on input `channel` (0-7) for a bridge mode (0-6). False when
// the input is open: the plug has nothing for this input in that connection.
bool plugInputMv(int plug, int channel, int bridgeMode, double* mv);

}  // namespace qmbd::qmb229
