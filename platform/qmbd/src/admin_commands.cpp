// The admin interface of the server: its own commands as a table (name, usage, handler), and
// the commands of the module models, forwarded to the module addressed by CRATE SLOT.
#include <sstream>

#include "client_conn.h"
#include "qmbd/server.h"
#include "qmbwire.h"

namespace qmbd {

namespace {

// Counts of the fault switches: far more than any test needs, and a count this size stays
// cheap to hold and to count down.
constexpr long MAX_SWITCH_COUNT = 1000000;
// Receive faults are queued as frames per channel, so their count stays small.
constexpr long MAX_RECV_FAULTS = 1000;
// Module inputs in millivolts: beyond what any simulated range reads.
constexpr double MAX_SOURCE_MV = 1e6;
// The largest factor the speed command takes; its lower end, above 0, is checked in that command.
constexpr double MAX_SPEED = 1e6;
// A late answer holds up its module's channel: a few seconds make any exchange time out.
constexpr long MAX_ANSWER_DELAY_MS = 10000;

}  // namespace

// One row of the server's admin table: `name` is matched against the first word of a command line,
// `usage` is listed by help, and `run` gets every word, the name included, plus the issuing
// connection (null from admin() without one).
struct Server::AdminCommand {
    const char* name;
    const char* usage;  // the whole command line, e.g. "generation N"
    std::function<AdminReply(Server& server, const AdminWords& words, ClientConn* issuer)> run;
};

namespace {

// A refusal whose text is "usage: " and the command's usage line, e.g. "usage: mute on|off".
AdminReply usage(const char* text) { return AdminReply::refused(std::string("usage: ") + text); }

}  // namespace

// A fault switch that counts down: `NAME N` makes the next N events of its kind fail.
Server::AdminCommand Server::countedSwitch(const char* name, const char* usageText,
                                           std::atomic<int>& (*counter)(Server&),
                                           const char* events) {
    // The handler keeps the `usageText` and `events` pointers themselves, not copies of the text,
    // so they have to stay valid as long as the static table does; string literals do.
    return {name, usageText,
            [usageText, counter, events](Server& s, const AdminWords& w, ClientConn*) {
                long n = 0;
                // Exactly one argument, an integer from 0 to MAX_SWITCH_COUNT, so "refuse-open 3"
                // is taken and "refuse-open" or "refuse-open -1" is refused.
                if (w.size() != 2 || !adminInteger(w[1], 0, MAX_SWITCH_COUNT, &n))
                    return usage(usageText);
                // Assigns rather than adds: a new count replaces whatever was left of the old one.
                counter(s) = static_cast<int>(n);
                // The reply echoes the argument as typed, so "refuse-open 0x10" stores 16 but
                // replies "next 0x10 opens answer -10".
                return AdminReply::accepted("next " + w[1] + " " + events);
            }};
}

// Built on the first call as a function-local static; admin() runs the first row whose name
// matches, and help lists the rows in this order.
const std::vector<Server::AdminCommand>& Server::adminCommands() {
    static const std::vector<AdminCommand> table = {
        {"help", "help",
         [](Server& s, const AdminWords&, ClientConn*) {
             return AdminReply::accepted(s.adminHelp());
         }},
        {"status", "status",
         [](Server& s, const AdminWords&, ClientConn*) {
             std::ostringstream out;
             // These fields are read without m_; only the walk over the open channels below takes
             // the lock.
             out << "generation " << s.generation_.load() << "\nport " << s.port_ << "\nstate "
                 << s.options_.stateDir << "\nspeed " << s.context_->speed() << "\nmute "
                 << (s.mute_ ? "on" : "off");
             // Each open module channel: the data words waiting for its client, and those lost
             // because the client fell behind (since its last acquisition stop).
             std::lock_guard<std::mutex> g(s.m_);
             // Each owned channel's connection is found by matching the raw pointer in owners_
             // against conns_; a channel whose owner is not in conns_ gets no line.
             for (const auto& kv : s.owners_) {
                 for (const auto& c : s.conns_) {
                     if (c.get() != kv.second) continue;
                     size_t waiting = 0;
                     uint64_t lost = 0;
                     c->dataBacklog(&waiting, &lost);
                     // The crate index of the key is turned back into the crate serial, so each
                     // line names the channel as the CRATE SLOT that other commands take.
                     out << "\nchannel "
                         << s.crates_[static_cast<size_t>(kv.first.first)].desc.serial << " "
                         << kv.first.second << ": " << waiting << " words waiting, " << lost
                         << " lost";
                 }
             }
             return AdminReply::accepted(out.str());
         }},
        {"generation", "generation N",
         [](Server& s, const AdminWords& w, ClientConn*) {
             // The generation is one byte, so only 0 to 255 are taken.
             long n = 0;
             if (w.size() != 2 || !adminInteger(w[1], 0, 255, &n))
                 return usage("generation N (0-255)");
             s.generation_ = static_cast<int>(n);
             return AdminReply::accepted("generation " + w[1]);
         }},
        {"firmware", "firmware CRATE TEXT",
         [](Server& s, const AdminWords& w, ClientConn*) {
             if (w.size() != 3) return usage("firmware CRATE TEXT");
             int crate = s.findCrate(w[1]);
             if (crate < 0) return AdminReply::refused("no crate " + w[1]);
             // The text is a single word, since the line is split on whitespace and a fourth word
             // is refused as a usage error; above 31 characters it is refused too.
             if (w[2].size() > 31) return AdminReply::refused("firmware text too long");
             std::lock_guard<std::mutex> g(s.m_);
             s.crates_[static_cast<size_t>(crate)].firmware = w[2];
             return AdminReply::accepted("firmware of " + w[1] + " is " + w[2]);
         }},
        countedSwitch(
            "refuse-open", "refuse-open N (0-1000000)",
            [](Server& s) -> std::atomic<int>& { return s.refuseOpen_; }, "opens answer -10"),
        countedSwitch(
            "fail-crate-list", "fail-crate-list N (0-1000000)",
            [](Server& s) -> std::atomic<int>& { return s.failCrateList_; }, "crate lists fail"),
        countedSwitch(
            "empty-crate-list", "empty-crate-list N (0-1000000)",
            [](Server& s) -> std::atomic<int>& { return s.emptyCrateList_; },
            "crate lists find no crate"),
        countedSwitch(
            "refuse-module-list", "refuse-module-list N (0-1000000)",
            [](Server& s) -> std::atomic<int>& { return s.refuseModuleList_; },
            "module lists answer -10"),
        {"fail-recv", "fail-recv N short|error [CRATE SLOT]",
         [](Server& s, const AdminWords& w, ClientConn*) {
             long n = 0;
             // Takes 3 words (every open channel) or 5 (only the channel at CRATE SLOT), with N
             // from 0 to MAX_RECV_FAULTS.
             if ((w.size() != 3 && w.size() != 5) || !adminInteger(w[1], 0, MAX_RECV_FAULTS, &n) ||
                 (w[2] != "short" && w[2] != "error"))
                 return usage("fail-recv N(0-1000) short|error [CRATE SLOT]");
             // {-1, -1} stands for every channel: the match below skips the key test while
             // key.first is negative.
             std::pair<int, int> key{-1, -1};
             std::string err;
             if (w.size() == 5 && !s.moduleKey(w, 3, &key, &err)) return AdminReply::refused(err);
             const uint16_t op =
                 w[2] == "short" ? qmbwire::PUSH_RECV_SHORT : qmbwire::PUSH_RECV_ERROR;
             // A connection is added once for each channel it owns that matches, so one owning two
             // channels gets N marks twice and counts as two channels.
             std::vector<std::shared_ptr<ClientConn>> targets;
             {
                 std::lock_guard<std::mutex> g(s.m_);
                 for (const auto& c : s.conns_) {
                     for (const auto& kv : s.owners_) {
                         if (kv.second != c.get() || (key.first >= 0 && kv.first != key)) continue;
                         targets.push_back(c);
                     }
                 }
             }
             // The marks are queued with the server unlocked: a long count holds up no one. A
             // client that has left too much unread takes no more marks.
             size_t marked = 0;
             for (const auto& c : targets) {
                 bool all = true;
                 // Pushing stops at the first refused mark, and the target then does not count as
                 // marked; marks pushed before it are not taken back here.
                 for (long i = 0; i < n && all; ++i) all = c->pushMarker(op);
                 if (all) ++marked;
             }
             // E.g. three matching channels, one of them refusing: "marked 2 module channels; 1
             // not reading took fewer marks".
             std::string text = "marked " + std::to_string(marked) + " module channels";
             if (marked < targets.size())
                 text += "; " + std::to_string(targets.size() - marked) +
                         " not reading took fewer marks";
             return AdminReply::accepted(text);
         }},
        countedSwitch(
            "corrupt-parity", "corrupt-parity N (0-1000000)",
            [](Server& s) -> std::atomic<int>& { return s.context_->corruptParity; },
            "module answers get a wrong parity bit"),
        countedSwitch(
            "drop-answers", "drop-answers N (0-1000000)",
            [](Server& s) -> std::atomic<int>& { return s.context_->dropAnswers; },
            "module answers are lost"),
        {"delay-answers", "delay-answers N MS",
         [](Server& s, const AdminWords& w, ClientConn*) {
             long n = 0, ms = 0;
             if (w.size() != 3 || !adminInteger(w[1], 0, MAX_SWITCH_COUNT, &n) ||
                 !adminInteger(w[2], 0, MAX_ANSWER_DELAY_MS, &ms))
                 return usage("delay-answers N (0-1000000) MS (0-10000)");
             // The delay is stored before the count that arms it, so an answer the new count lets
             // through does not go out with the old delay.
             s.context_->answerDelayMs = static_cast<int>(ms);
             s.context_->delayAnswers = static_cast<int>(n);
             return AdminReply::accepted("next " + w[1] + " module answers come " + w[2] +
                                         " ms late");
         }},
        {"fail-eeprom-write", "fail-eeprom-write N [after K]",
         [](Server& s, const AdminWords& w, ClientConn*) {
             long n = 0, first = 0;
             if ((w.size() != 2 && w.size() != 4) || !adminInteger(w[1], 0, MAX_SWITCH_COUNT, &n) ||
                 (w.size() == 4 &&
                  (w[2] != "after" || !adminInteger(w[3], 0, MAX_SWITCH_COUNT, &first))))
                 return usage("fail-eeprom-write N (0-1000000) [after K (0-1000000)]");
             // In the same way, the "after K" count is stored before N arms the switch; without
             // "after" K is 0, so the next N writes fail at once.
             s.context_->eepromWritesFirst = static_cast<int>(first);
             s.context_->failEepromWrite = static_cast<int>(n);
             return AdminReply::accepted("next " + w[1] + " EEPROM writes fail after " +
                                         std::to_string(first));
         }},
        {"mute", "mute on|off",
         [](Server& s, const AdminWords& w, ClientConn*) {
             // Only the exact words "on" and "off" are taken.
             if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return usage("mute on|off");
             s.mute_ = w[1] == "on";
             return AdminReply::accepted("mute " + w[1]);
         }},
        {"drop-connections", "drop-connections",
         [](Server& s, const AdminWords& w, ClientConn* issuer) {
             // The other connections are collected under m_ and shut down once it is released;
             // with a null issuer every connection is dropped, and the reply counts them.
             if (w.size() != 1) return usage("drop-connections");
             std::vector<std::shared_ptr<ClientConn>> others;
             {
                 std::lock_guard<std::mutex> g(s.m_);
                 for (const auto& c : s.conns_)
                     if (c.get() != issuer) others.push_back(c);
             }
             for (const auto& c : others) c->shutdown();
             return AdminReply::accepted("dropped " + std::to_string(others.size()) +
                                         " connections");
         }},
        {"probe", "probe CRATE SLOT | probe off",
         [](Server& s, const AdminWords& w, ClientConn*) {
             // "probe off" clears the probe; any other two-word line falls through to the usage
             // refusal below.
             if (w.size() == 2 && w[1] == "off") {
                 std::lock_guard<std::mutex> g(s.m_);
                 s.probe_.reset();
                 return AdminReply::accepted("probe off");
             }
             if (w.size() != 3) return usage("probe CRATE SLOT | probe off");
             std::pair<int, int> key;
             std::string err;
             // moduleKey checks the crate and the slot range; the probe then also needs a module
             // that has a probe target, so an empty slot or a silent module is refused.
             if (!s.moduleKey(w, 1, &key, &err)) return AdminReply::refused(err);
             auto m = s.module(w[1], key.second);
             if (!m || !m->probeTarget())
                 return AdminReply::refused("no reference output to probe in " + w[1] + " slot " +
                                            w[2]);
             // probe_ keeps the crate index and slot, not the module itself.
             std::lock_guard<std::mutex> g(s.m_);
             s.probe_ = key;
             return AdminReply::accepted("probe on the reference output of " + w[1] + " slot " +
                                         w[2]);
         }},
        {"source", "source MV | source gs08",
         [](Server& s, const AdminWords& w, ClientConn*) {
             if (w.size() != 2) return usage("source MV | source gs08");
             if (w[1] == "gs08") {
                 // The factory is copied under m_ and called after the lock is released; each
                 // "source gs08" installs a freshly made source.
                 std::function<std::shared_ptr<InputSource>()> factory;
                 {
                     std::lock_guard<std::mutex> g(s.m_);
                     factory = s.gs08Factory_;
                 }
                 if (!factory) return AdminReply::refused("no GS-08 simulator in this server");
                 s.context_->setInputSource(factory());
                 return AdminReply::accepted("inputs follow the GS-08 source");
             }
             double mv = 0;
             // Any finite value within ±MAX_SOURCE_MV; the server's single fixedSource_ gets the
             // value and is then installed, so the inputs also return to it after "source gs08".
             if (!adminReal(w[1], -MAX_SOURCE_MV, MAX_SOURCE_MV, &mv))
                 return usage("source MV (a finite number) | source gs08");
             s.fixedSource_->set(mv);
             s.context_->setInputSource(s.fixedSource_);
             return AdminReply::accepted("inputs at " + w[1] + " mV");
         }},
        {"speed", "speed FACTOR",
         [](Server& s, const AdminWords& w, ClientConn*) {
             double f = 0;
             // adminReal lets 0 through, and f <= 0 refuses it here, since a factor of 0 would
             // mean no rate at all.
             if (w.size() != 2 || !adminReal(w[1], 0.0, MAX_SPEED, &f) || f <= 0)
                 return usage("speed FACTOR (above 0, up to 1000000)");
             s.context_->setSpeed(f);
             return AdminReply::accepted("speed " + w[1]);
         }},
        {"gs08", "gs08 hangup | gs08 noreply N|on|off",
         [](Server& s, const AdminWords& w, ClientConn*) {
             // The handler is copied under m_ and run unlocked; it gets only the words after
             // "gs08" and sets the reply's ok flag itself through the pointer.
             Gs08Admin handler;
             {
                 std::lock_guard<std::mutex> g(s.m_);
                 handler = s.gs08Admin_;
             }
             if (!handler) return AdminReply::refused("no GS-08 simulator in this server");
             // A bare "gs08" is refused here, so the handler always gets at least one word.
             if (w.size() < 2) return usage("gs08 hangup | gs08 noreply N|on|off");
             AdminReply reply;
             reply.text = handler(AdminWords(w.begin() + 1, w.end()), &reply.ok);
             return reply;
         }},
        {"flood", "flood CRATE SLOT WORDS",
         [](Server& s, const AdminWords& w, ClientConn*) {
             long words = 0;
             // WORDS must be an integer from 1 to 2^40; it is checked before the module key, so a
             // bad count is refused even for an unknown crate.
             if (w.size() != 4 || !adminInteger(w[3], 1, 1L << 40, &words))
                 return usage("flood CRATE SLOT WORDS");
             std::pair<int, int> key;
             std::string err;
             if (!s.moduleKey(w, 1, &key, &err)) return AdminReply::refused(err);
             // Only a channel that an open connection owns can be flooded.
             std::shared_ptr<ClientConn> target = s.channelOwner(key);
             if (!target) return AdminReply::refused("module channel not open");
             // Joined once it has ended (by the accept loop) or when the server stops.
             auto done = std::make_shared<std::atomic<bool>>(false);
             // The thread holds its own shared_ptr to the connection, so the connection stays
             // alive until the flood ends; the reply is sent at once, while the flood is still
             // running.
             std::thread flood([target, words, done] {
                 target->flood(static_cast<uint64_t>(words));
                 *done = true;
             });
             std::lock_guard<std::mutex> g(s.m_);
             // `done` is shared with this entry, so reapFloods can tell which threads have ended
             // and join them without blocking.
             s.floods_.push_back({std::move(flood), done});
             return AdminReply::accepted("flooding " + w[3] + " words");
         }},
    };
    return table;
}

// Splits the line on whitespace and sets *ok to false first, so every early return reports a
// refusal; server commands are matched before model commands.
std::string Server::admin(const std::string& command, bool* ok, ClientConn* issuer) {
    std::istringstream in(command);
    AdminWords w;
    for (std::string x; in >> x;) w.push_back(x);
    *ok = false;
    if (w.empty()) return "empty command";
    AdminReply reply;
    bool known = false;
    for (const auto& c : adminCommands()) {
        if (w[0] != c.name) continue;
        reply = c.run(*this, w, issuer);
        known = true;
        break;
    }
    if (!known) {
        auto forwarded = runModelCommand(w);
        // A word that is neither a server nor a model command gets the help text, e.g. "unknown
        // command foo; commands:\n help ...".
        if (!forwarded) return "unknown command " + w[0] + "; " + adminHelp();
        reply = std::move(*forwarded);
    }
    *ok = reply.ok;
    return reply.text;
}

bool Server::moduleKey(const AdminWords& w, size_t at, std::pair<int, int>* key,
                       std::string* error) const {
    long slot = 0;
    // The slot is checked before the crate, so a short line or a slot outside 1–16 gets "expected
    // CRATE SLOT (1-16)" even when the crate is unknown too.
    if (w.size() <= at + 1 || !adminInteger(w[at + 1], 1, 16, &slot)) {
        *error = "expected CRATE SLOT (1-16)";
        return false;
    }
    int crate = findCrate(w[at]);
    if (crate < 0) {
        *error = "no crate " + w[at];
        return false;
    }
    *key = {crate, static_cast<int>(slot)};
    return true;
}

std::optional<AdminReply> Server::runModelCommand(const AdminWords& w) {
    // Only a name some model of this bench declares is a model command; anything else is unknown.
    bool declared = false;
    // The name counts as a model command when any module of the bench declares it, so a name
    // addressed to a slot holding another model gets the "has no command" refusal below rather
    // than "unknown command".
    for (const auto& m : allModules())
        for (const auto& c : m->adminCommands()) declared = declared || c.name == w[0];
    if (!declared) return std::nullopt;
    std::pair<int, int> key;
    std::string err;
    if (!moduleKey(w, 1, &key, &err)) return AdminReply::refused(w[0] + ": " + err);
    auto module = this->module(w[1], key.second);
    if (!module) return AdminReply::refused("no module in " + w[1] + " slot " + w[2]);
    for (const auto& c : module->adminCommands())
        if (c.name == w[0]) return c.run(AdminWords(w.begin() + 3, w.end()));
    return AdminReply::refused("the " + module->model() + " in " + w[1] + " slot " + w[2] +
                               " has no command " + w[0]);
}

// The module pointers are copied under m_, so callers can ask each module for its commands without
// holding the server lock.
std::vector<std::shared_ptr<SimModule>> Server::allModules() const {
    std::lock_guard<std::mutex> g(m_);
    std::vector<std::shared_ptr<SimModule>> modules;
    for (const auto& c : crates_)
        for (const auto& kv : c.modules) modules.push_back(kv.second);
    return modules;
}

std::string Server::adminHelp() const {
    std::string text = "commands:";
    for (const auto& c : adminCommands()) text += std::string("\n ") + c.usage;
    // One line per model command of the models in this bench.
    std::vector<std::string> seen;
    for (const auto& m : allModules()) {
        for (const auto& c : m->adminCommands()) {
            // Lines are deduplicated by their exact text: two modules of one model give a single
            // line, while two models declaring the same name give a line each, because the model
            // name is part of the line.
            std::string line = c.name + " CRATE SLOT " + c.usage + "   (" + m->model() + ")";
            bool known = false;
            for (const auto& s : seen) known = known || s == line;
            if (known) continue;
            seen.push_back(line);
            text += "\n " + line;
        }
    }
    return text;
}

}  // namespace qmbd
