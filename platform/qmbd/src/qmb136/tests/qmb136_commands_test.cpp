// Command words of the simulated QMB136 and its answers, without a server: a table of (words
// sent, answers expected) per case.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qmb136_protocol.h"
#include "qmb136_sim.h"

namespace {

// Words for any other slot must be ignored, as the slot case checks.
constexpr int SLOT = 9;

// The client side of the channel: keeps what the module sends.
struct Capture : qmbd::WordSink {
    std::vector<uint32_t> answers;
    size_t dataWords = 0;
    void emitAnswers(const uint32_t* words, size_t count) override {
        answers.insert(answers.end(), words, words + count);
    }
    void emitData(const uint32_t*, size_t count) override { dataWords += count; }
    void dropData() override {}
};

uint32_t Cmd(uint32_t code, uint32_t data = 0) { return qmb136_command(code, SLOT, data); }
uint32_t Error(uint32_t why) { return qmb136_command(QMB136_REPLY_ERROR, SLOT, why); }

// Each Module is a fresh simulator attached to a capture sink. The destructor detaches it, which
// also stops any stream still running.
struct Module {
    std::shared_ptr<qmbd::SimContext> context = std::make_shared<qmbd::SimContext>("/tmp");
    qmbd::BenchModule desc;
    std::unique_ptr<qmbd::Qmb136Sim> sim;
    std::shared_ptr<Capture> client = std::make_shared<Capture>();
    Module() {
        desc.slot = SLOT;
        desc.serial = "136-T";
        sim = std::make_unique<qmbd::Qmb136Sim>(desc, context);
        sim->attach(client);
    }
    ~Module() { sim->detach(); }
    // Clears the captured answers first, so each call returns only what its own words caused. The
    // comparison relies on answers reaching the sink before onWords returns.
    std::vector<uint32_t> send(const std::vector<uint32_t>& words) {
        client->answers.clear();
        sim->onWords(words.data(), words.size());
        return client->answers;
    }
};

// Each case runs on a new Module, so no configuration carries over from one case to the next. In
// the first case the apply answers 2: one channel plus the frame mark. The divider-0 case leaves
// out CONFIG_DIVIDER, so the divider stays 0 from CONFIG. Index 6 lies beyond the current set's
// coefficients.
TEST(Qmb136Commands, AnswersPerCommand) {
    const uint32_t dc0 = qmb136_config_channel(0, 0, 0);
    struct Case {
        const char* what;
        std::vector<uint32_t> sent;
        std::vector<uint32_t> answered;
    } cases[] = {
        {"configuration echoed, frame length in the apply",
         {Cmd(QMB136_CMD_CONFIG, 1), Cmd(QMB136_CMD_CONFIG_DIVIDER, 2),
          Cmd(QMB136_CMD_CONFIG_CHANNEL, dc0), Cmd(QMB136_CMD_CONFIG_APPLY)},
         {Cmd(QMB136_CMD_CONFIG, 1), Cmd(QMB136_CMD_CONFIG_DIVIDER, 2),
          Cmd(QMB136_CMD_CONFIG_CHANNEL, dc0), Cmd(QMB136_CMD_CONFIG_APPLY, 2)}},
        {"resistance on input 9 refused",
         {Cmd(QMB136_CMD_CONFIG, 1),
          Cmd(QMB136_CMD_CONFIG_CHANNEL, qmb136_config_channel(8, 1, 0))},
         {Cmd(QMB136_CMD_CONFIG, 1), Error(QMB136_ERR_CONFIG)}},
        {"apply without a channel",
         {Cmd(QMB136_CMD_CONFIG, 1), Cmd(QMB136_CMD_CONFIG_DIVIDER, 2),
          Cmd(QMB136_CMD_CONFIG_APPLY)},
         {Cmd(QMB136_CMD_CONFIG, 1), Cmd(QMB136_CMD_CONFIG_DIVIDER, 2), Error(QMB136_ERR_CONFIG)}},
        {"apply with divider 0",
         {Cmd(QMB136_CMD_CONFIG, 1), Cmd(QMB136_CMD_CONFIG_CHANNEL, dc0),
          Cmd(QMB136_CMD_CONFIG_APPLY)},
         {Cmd(QMB136_CMD_CONFIG, 1), Cmd(QMB136_CMD_CONFIG_CHANNEL, dc0),
          Error(QMB136_ERR_CONFIG)}},
        {"calibration and start before a configuration",
         {Cmd(QMB136_CMD_CALIBRATE), Cmd(QMB136_CMD_START)},
         {Error(QMB136_ERR_NOT_CONFIGURED), Error(QMB136_ERR_NOT_CONFIGURED)}},
        {"unknown code", {Cmd(0x77)}, {Error(QMB136_ERR_UNKNOWN)}},
        {"another slot's word is not for this module",
         {qmb136_command(QMB136_CMD_CONFIG, SLOT + 1, 1)},
         {}},
        {"a coefficient past the set",
         {Cmd(QMB136_CMD_READ_COEFF, QMB136_SET_CURRENT << 8 | 6)},
         {Error(QMB136_ERR_CONFIG)}},
    };
    for (const auto& c : cases) {
        Module m;
        EXPECT_EQ(m.send(c.sent), c.answered) << c.what;
    }
}

// Configures and calibrates once (echo 1), then starts. It checks that every command except stop
// gets BUSY and that the calibration count stays 1. After the stop, calibrate works again and
// echoes the running count 2.
TEST(Qmb136Commands, WhileStreamingOnlyTheStopIsTaken) {
    Module m;
    m.send({Cmd(QMB136_CMD_CONFIG, 1), Cmd(QMB136_CMD_CONFIG_DIVIDER, 2),
            Cmd(QMB136_CMD_CONFIG_CHANNEL, qmb136_config_channel(0, 0, 0)),
            Cmd(QMB136_CMD_CONFIG_APPLY)});
    EXPECT_EQ(m.send({Cmd(QMB136_CMD_CALIBRATE)}),
              std::vector<uint32_t>{Cmd(QMB136_CMD_CALIBRATE, 1)});
    EXPECT_EQ(m.sim->selfCalibrations(), 1);
    EXPECT_EQ(m.send({Cmd(QMB136_CMD_START)}), std::vector<uint32_t>{Cmd(QMB136_CMD_START)});
    for (uint32_t code :
         {QMB136_CMD_CALIBRATE, QMB136_CMD_CONFIG, QMB136_CMD_READ_SERIAL, QMB136_CMD_START})
        EXPECT_EQ(m.send({Cmd(code)}), std::vector<uint32_t>{Error(QMB136_ERR_BUSY)}) << code;
    EXPECT_EQ(m.sim->selfCalibrations(), 1);
    EXPECT_EQ(m.send({Cmd(QMB136_CMD_STOP)}), std::vector<uint32_t>{Cmd(QMB136_CMD_STOP)});
    EXPECT_EQ(m.send({Cmd(QMB136_CMD_CALIBRATE)}),
              std::vector<uint32_t>{Cmd(QMB136_CMD_CALIBRATE, 2)});
}

}  // namespace
