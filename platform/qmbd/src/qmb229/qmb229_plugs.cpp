#include "qmb229_plugs.h"

namespace qmbd::qmb229 {

namespace {

const char* const kNames[] = {"none", "Z-1", "Z-4-350", "Z-4-200"};

// The full bridges of a plug, one per input (all eight on Z-1; inputs 5-8 on the others).
const double kFullBridgeMv[8] = {1.18, 3.545, 5.905, 8.3, 2.37, 4.73, 7.12, 9.53};

// Quarter bridges of inputs 1-4 by bridge mode: 350 Ohm internal (2), 200 Ohm internal (1),
// 200 Ohm on the mezzanine (3) and the same with its test unbalance (6).
struct QuarterBridge {
    int plug, bridgeMode;
    double mv[4];
};
const QuarterBridge kQuarterBridges[] = {
    {PLUG_Z4_350, 2, {-0.7, -0.7, -0.7, -0.7}},
    {PLUG_Z4_200, 1, {-1.2, -1.5, -1.35, -1.35}},
    {PLUG_Z4_200, 3, {-1.5, -1.35, -1.65, -1.4}},
    {PLUG_Z4_200, 6, {-4.0, -3.85, -4.15, -3.9}},
};

}  // namespace

int plugOfName(const std::string& name) {
    for (int p = PLUG_NONE; p <= PLUG_Z4_200; ++p)
        if (name == kNames[p]) return p;
    return -1;
}

const char* plugName(int plug) {
    return plug >= PLUG_NONE && plug <= PLUG_Z4_200 ? kNames[plug] : "?";
}

bool plugInputMv(int plug, int channel, int bridgeMode, double* mv) {
    if (plug <= PLUG_NONE || plug > PLUG_Z4_200 || channel < 0 || channel > 7) return false;
    const bool fullBridge = plug == PLUG_Z1 || channel >= 4;
    if (fullBridge) {
        if (bridgeMode != 0) return false;
        *mv = kFullBridgeMv[channel];
        return true;
    }
    for (const QuarterBridge& q : kQuarterBridges) {
        if (q.plug == plug && q.bridgeMode == bridgeMode) {
            *mv = q.mv[channel];
            return true;
        }
    }
    return false;
}

}  // namespace qmbd::qmb229
