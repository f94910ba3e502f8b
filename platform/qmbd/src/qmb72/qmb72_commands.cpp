// Admin commands of the simulated QMB72, sent as `NAME CRATE SLOT ARGS...`:
//   input CH FREQ [AMP]            the sine on input CH (1-16): hertz, volts peak (default 1)
//   board POS empty|NAME[,SERIAL]  the board at position POS (1-8), read at the next open
//   fault no-boards on|off | missing POS|off | fail-open N | stall FRAMES|off
//         | short-frame K|off | off
//   pace paced|unpaced             a frame per gate time x speed, or as fast as the client takes
#include "qmb72_sim.h"

namespace qmbd {
namespace {

constexpr long MAX_COUNT = 1000000L;  // as every admin count

AdminReply faultCommand(Qmb72Sim::Faults& f, const AdminWords& a) {
    long n = 0;
    const std::string what = a.empty() ? "" : a[0];
    if (what == "off" && a.size() == 1) {
        f = Qmb72Sim::Faults{};
        return AdminReply::accepted("faults off");
    }
    if (a.size() != 2)
        return AdminReply::refused(
            "usage: fault no-boards on|off | missing POS|off | fail-open N | stall FRAMES|off | "
            "short-frame K|off | off");
    const std::string& arg = a[1];
    if (what == "no-boards" && (arg == "on" || arg == "off")) {
        f.noBoards = arg == "on";
    } else if (what == "missing" && arg == "off") {
        f.missing = 0;
    } else if (what == "missing" && adminInteger(arg, 1, qmb72::POSITIONS, &n)) {
        f.missing |= 1u << (n - 1);
    } else if (what == "fail-open" && adminInteger(arg, 0, MAX_COUNT, &n)) {
        f.failOpen = static_cast<int>(n);
    } else if (what == "stall" && arg == "off") {
        f.stallAfterFrames = -1;
    } else if (what == "stall" && adminInteger(arg, 0, MAX_COUNT, &n)) {
        f.stallAfterFrames = n;
    } else if (what == "short-frame" && arg == "off") {
        f.shortFrame = 0;
    } else if (what == "short-frame" && adminInteger(arg, 1, MAX_COUNT, &n)) {
        f.shortFrame = n;
    } else {
        return AdminReply::refused("bad fault: " + what + " " + arg);
    }
    return AdminReply::accepted("fault " + what + " " + arg);
}

}  // namespace

std::vector<ModelCommand> Qmb72Sim::adminCommands() {
    return {
        {"input", "CH FREQ [AMP]",
         [this](const AdminWords& a) {
             long ch = 0;
             qmb72::Source s;
             std::string why;
             const std::string text = a.size() == 3 ? a[1] + "," + a[2] : a.size() == 2 ? a[1] : "";
             if (a.size() < 2 || a.size() > 3 || !adminInteger(a[0], 1, qmb72::CHANNELS, &ch) ||
                 !qmb72::parseSource(text, &s, &why))
                 return AdminReply::refused("usage: input CRATE SLOT CH(1-16) FREQ_HZ [AMP_V]");
             setSource(static_cast<int>(ch) - 1, s);
             return AdminReply::accepted("input " + a[0] + " set");
         }},
        {"board", "POS empty|NAME[,SERIAL]",
         [this](const AdminWords& a) {
             long pos = 0;
             qmb72::Board b;
             std::string why;
             if (a.size() != 2 || !adminInteger(a[0], 1, qmb72::POSITIONS, &pos))
                 return AdminReply::refused("usage: board CRATE SLOT POS(1-8) empty|NAME[,SERIAL]");
             if (!qmb72::parseBoard(a[1], &b, &why)) return AdminReply::refused("board " + why);
             setBoard(static_cast<int>(pos) - 1, b);
             return AdminReply::accepted("board at position " + a[0] + " from the next open");
         }},
        {"fault",
         "no-boards on|off | missing POS|off | fail-open N | stall FRAMES|off | short-frame K|off "
         "| off",
         [this](const AdminWords& a) {
             std::lock_guard<std::mutex> g(m_);
             return faultCommand(faults_, a);
         }},
        {"pace", "paced|unpaced",
         [this](const AdminWords& a) {
             if (a.size() != 1 || (a[0] != "paced" && a[0] != "unpaced"))
                 return AdminReply::refused("usage: pace CRATE SLOT paced|unpaced");
             setUnpaced(a[0] == "unpaced");
             return AdminReply::accepted(a[0] + " from the next start");
         }},
    };
}

}  // namespace qmbd
