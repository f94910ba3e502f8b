// Admin commands of the simulated QMB187, sent as `NAME CRATE SLOT ARGS...`:
//   signal CH DC AMP FREQ NOISE   input of channel CH (1, 2) from the next start
//   fault no-sof on|off | stall WORDS|off | invalid-frame K|off
//         | fail-setadc|fail-start|fail-zero|fail-fpga N | off
//   fpga loaded|unloaded           the FPGA state (unloaded: the next open loads it)
//   pace paced|unpaced             frames at the sampling rate x speed, or as fast as taken
#include "qmb187_sim.h"

namespace qmbd {
namespace {

constexpr long MAX_COUNT = 1000000L;     // as every admin count
constexpr long MAX_WORDS = 1000000000L;  // a stall may come after frames of 16 million words
constexpr const char* FAULT_USAGE =
    "no-sof on|off | stall WORDS|off | invalid-frame K|off | "
    "fail-setadc|fail-start|fail-zero|fail-fpga N | off";

AdminReply faultCommand(Qmb187Sim::Faults& f, const AdminWords& a) {
    long n = 0;
    const std::string what = a.empty() ? "" : a[0];
    if (what == "off" && a.size() == 1) {
        f = Qmb187Sim::Faults{};
        return AdminReply::accepted("faults off");
    }
    if (a.size() != 2) return AdminReply::refused(std::string("usage: fault ") + FAULT_USAGE);
    const std::string& arg = a[1];
    if (what == "no-sof" && (arg == "on" || arg == "off")) {
        f.noSof = arg == "on";
    } else if (what == "stall" && arg == "off") {
        f.stallAfterWords = -1;
    } else if (what == "stall" && adminInteger(arg, 0, MAX_WORDS, &n)) {
        f.stallAfterWords = n;
    } else if (what == "invalid-frame" && arg == "off") {
        f.invalidFrame = 0;
    } else if (what == "invalid-frame" && adminInteger(arg, 1, MAX_COUNT, &n)) {
        f.invalidFrame = n;
    } else if (adminInteger(arg, 0, MAX_COUNT, &n) &&
               (what == "fail-setadc" || what == "fail-start" || what == "fail-zero" ||
                what == "fail-fpga")) {
        int& counter = what == "fail-setadc"  ? f.failSetAdc
                       : what == "fail-start" ? f.failStart
                       : what == "fail-zero"  ? f.failZero
                                              : f.failFpga;
        counter = static_cast<int>(n);
    } else {
        return AdminReply::refused("bad fault: " + what + " " + arg + "; usage: fault " +
                                   FAULT_USAGE);
    }
    return AdminReply::accepted("fault " + what + " " + arg);
}

}  // namespace

std::vector<ModelCommand> Qmb187Sim::adminCommands() {
    return {
        {"signal", "CH DC AMP FREQ NOISE",
         [this](const AdminWords& a) {
             long ch = 0;
             qmb187::InputSignal s;
             if (a.size() != 5 || !adminInteger(a[0], 1, 2, &ch) ||
                 !adminReal(a[1], -100.0, 100.0, &s.dc) ||
                 !adminReal(a[2], 0.0, 100.0, &s.amplitude) ||
                 !adminReal(a[3], 0.0, 5e6, &s.frequency) ||
                 !adminReal(a[4], 0.0, 100.0, &s.noiseRms))
                 return AdminReply::refused("usage: signal CH(1|2) DC AMP FREQ NOISE");
             setInput(static_cast<int>(ch) - 1, s);
             return AdminReply::accepted("signal of channel " + a[0] + " from the next start");
         }},
        {"fault", FAULT_USAGE,
         [this](const AdminWords& a) {
             std::lock_guard<std::mutex> g(m_);
             return faultCommand(faults_, a);
         }},
        {"fpga", "loaded|unloaded",
         [this](const AdminWords& a) {
             if (a.size() != 1 || (a[0] != "loaded" && a[0] != "unloaded"))
                 return AdminReply::refused("usage: fpga loaded|unloaded");
             std::lock_guard<std::mutex> g(m_);
             if (streaming_) return AdminReply::refused("acquisition running");
             fpgaLoaded_ = a[0] == "loaded";
             fpgaVersion_ = fpgaLoaded_ ? 0x0213 : 0;
             configured_ = false;
             return AdminReply::accepted("fpga " + a[0]);
         }},
        {"pace", "paced|unpaced",
         [this](const AdminWords& a) {
             if (a.size() != 1 || (a[0] != "paced" && a[0] != "unpaced"))
                 return AdminReply::refused("usage: pace paced|unpaced");
             setUnpaced(a[0] == "unpaced");
             return AdminReply::accepted(a[0] + " from the next start");
         }},
    };
}

}  // namespace qmbd
