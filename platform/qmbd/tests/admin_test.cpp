// The admin interface of an in-process server: the table of server commands, refusals of bad
// values, and model commands forwarded to the module addressed.
#include <gtest/gtest.h>

#include "live_server.h"

namespace {

struct Answer {
    const char* command;
    bool ok;
    const char* needle;  // in the reply text
};

void expectAnswers(qmbd::Server& server, const std::vector<Answer>& cases) {
    for (const auto& c : cases) {
        // ok starts as the opposite of the expected result, so each expectation holds only when
        // admin actually writes it.
        bool ok = !c.ok;
        const std::string reply = server.admin(c.command, &ok);
        EXPECT_EQ(ok, c.ok) << c.command << " -> " << reply;
        // Each case checks both the outcome and that the reply names the problem, such as the
        // usage line of the command or the missing crate.
        EXPECT_NE(reply.find(c.needle), std::string::npos) << c.command << " -> " << reply;
    }
}

TEST(Admin, RefusesBadValuesWithAMessage) {
    qmbtest::LiveServer live;
    // Refused values here include nan, inf, an overflowing 1e400, trailing text after a number, a
    // zero or negative speed, counts out of range, and a probe of a slot with no reference output.
    expectAnswers(live.server(), {
                                     {"", false, "empty command"},
                                     {"frobnicate", false, "unknown command frobnicate"},
                                     {"source nan", false, "usage: source"},
                                     {"source inf", false, "usage: source"},
                                     {"source 1e400", false, "usage: source"},
                                     {"source 12.5x", false, "usage: source"},
                                     {"speed inf", false, "usage: speed"},
                                     {"speed 0", false, "usage: speed"},
                                     {"speed -2", false, "usage: speed"},
                                     {"refuse-open -1", false, "usage: refuse-open"},
                                     {"drop-answers 99999999999", false, "usage: drop-answers"},
                                     {"delay-answers 1", false, "usage: delay-answers"},
                                     {"delay-answers 1 10001", false, "usage: delay-answers"},
                                     {"fail-recv 1000000 short", false, "usage: fail-recv"},
                                     {"generation 256", false, "usage: generation"},
                                     {"firmware NOPE 1.0", false, "no crate NOPE"},
                                     {"probe R3-0001 99", false, "CRATE SLOT"},
                                     {"probe R3-0001 5", false, "no reference output"},
                                     {"mute maybe", false, "usage: mute"},
                                 });
    // After all the refusals the server still answers status. Speed and input millivolts keep
    // their starting values of 1.0 and 0.0, so no refused command changed the context even partly.
    bool ok = false;
    live.server().admin("status", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(live.server().context()->speed(), 1.0);  // no refused value got through
    EXPECT_EQ(live.server().context()->inputMillivolts(), 0.0);
}

TEST(Admin, ForwardsModelCommandsToTheModuleAddressed) {
    qmbtest::LiveServer live;
    // Each model command names a crate and a slot. Failures say what is wrong: a channel out of
    // 0-7, an unknown crate, an empty slot, a module without presets, an unknown preset, or a bad
    // plug or fault name. Successes echo the setting applied.
    expectAnswers(
        live.server(),
        {
            {"errors R3-0001 1 0 0 1", true, " offset_mv "},
            {"errors R3-0001 1 8 0 1", false, "CHANNEL(0-7)"},
            {"errors NOPE 1 0 0 1", false, "no crate NOPE"},
            {"errors R3-0001 2 0 0 1", false, "no module in R3-0001 slot 2"},
            {"preset R3-0001 5 blank", false, "the QMB46 in R3-0001 slot 5 has no command preset"},
            {"preset R3-0001 1 sparkly", false, "unknown preset sparkly"},
            {"preset R3-0001 1", false, "preset CRATE SLOT"},
            {"preset R3-0001 1 blank", true, "preset blank"},
            {"plug R3-0001 1 Z-4-350", true, "plug Z-4-350"},
            {"plug R3-0001 1 Z-9", false, "plug CRATE SLOT none|Z-1|Z-4-350|Z-4-200"},
            {"plug R3-0001 1", false, "plug CRATE SLOT"},
            {"interface-fault R3-0001 1 overflow 2", true, "interface-fault overflow 2"},
            {"interface-fault R3-0001 1 overflow -1", false, "command-parity|send-sequence"},
            {"interface-fault R3-0001 1 lost-data 1", false, "interface-fault CRATE SLOT"},
            {"interface-fault R3-0001 1 lose-data", false, "interface-fault CRATE SLOT"},
        });
    bool ok = false;
    // The help text lists model commands together with the model they belong to, for example the
    // QMB229 presets.
    const std::string help = live.server().admin("help", &ok);
    EXPECT_NE(help.find("preset CRATE SLOT uncalibrated|calibrated|blank   (QMB229)"),
              std::string::npos)
        << help;
    EXPECT_NE(help.find("flood CRATE SLOT WORDS"), std::string::npos) << help;
}

}  // namespace
