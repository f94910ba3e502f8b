// A simulated module's switch for a module that stops sending while its connection stays up:
// the admin command `stall CRATE SLOT FRAMES|off` lets the module send FRAMES more frames, then
// none until `off`. The model's stream asks `sendsFrame` before each frame it makes; a frame it
// does not send is skipped, the module's clock running on.
#pragma once

#include <atomic>

#include "qmbd/admin.h"
#include "qmbd/sim.h"

namespace qmbd {

class FrameStall {
public:
    // True when the next frame goes out, counting it off the frames left before the stall.
    bool sendsFrame() {
        long left = left_.load();
        while (left > 0 && !left_.compare_exchange_weak(left, left - 1)) {
        }
        return left != 0;
    }

    // The admin command row of the switch.
    ModelCommand adminCommand() {
        return {"stall", "FRAMES|off", [this](const AdminWords& args) {
                    long n = 0;
                    if (args.size() == 1 && args[0] == "off") {
                        left_ = -1;
                        return AdminReply::accepted("stall off");
                    }
                    if (args.size() != 1 || !adminInteger(args[0], 0, 1000000000L, &n))
                        return AdminReply::refused("usage: stall CRATE SLOT FRAMES|off");
                    left_ = n;
                    return AdminReply::accepted("stall " + args[0]);
                }};
    }

private:
    std::atomic<long> left_{-1};  // frames still sent before the stall; -1: off
};

}  // namespace qmbd
