// The QMB229's command table on a module of its own: which commands a streaming module refuses,
// which serials its commit takes.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "base/deadline.h"
#include "base/testing/scratch_dir.h"
#include "qmb229_interface_faults.h"
#include "qmb229_protocol.h"
#include "qmb229_sim.h"

namespace {

// The client side of the channel: keeps the answers, counts the data words.
class RecordingSink : public qmbd::WordSink {
public:
    void emitAnswers(const uint32_t* words, size_t count) override {
        std::lock_guard<std::mutex> g(m_);
        answers_.insert(answers_.end(), words, words + count);
        pieces_.push_back(count);
    }
    // The client reads what it was sent, or after `roomGiven` waits is gone.
    bool waitForAnswerRoom() override {
        std::lock_guard<std::mutex> g(m_);
        ++roomWaits_;
        return roomGiven_ < 0 || roomWaits_ <= roomGiven_;
    }
    void emitData(const uint32_t* words, size_t count) override {
        std::lock_guard<std::mutex> g(m_);
        data_.insert(data_.end(), words, words + count);
    }
    void dropData() override {}
    void reportLost(size_t words) override {
        std::lock_guard<std::mutex> g(m_);
        lost_ += words;
    }
    std::vector<uint32_t> takeAnswers() {
        std::lock_guard<std::mutex> g(m_);
        return std::move(answers_);
    }
    std::vector<uint32_t> data() {
        std::lock_guard<std::mutex> g(m_);
        return data_;
    }
    size_t lost() {
        std::lock_guard<std::mutex> g(m_);
        return lost_;
    }
    // The sizes of the answer pieces sent so far, and the waits for room between them.
    std::vector<size_t> takePieces(int* roomWaits) {
        std::lock_guard<std::mutex> g(m_);
        *roomWaits = roomWaits_;
        roomWaits_ = 0;
        return std::move(pieces_);
    }
    void leaveAfterWaits(int waits) {
        std::lock_guard<std::mutex> g(m_);
        roomGiven_ = waits;
    }

private:
    std::mutex m_;
    std::vector<uint32_t> answers_;
    std::vector<uint32_t> data_;
    size_t lost_ = 0;
    std::vector<size_t> pieces_;
    int roomWaits_ = 0;
    int roomGiven_ = -1;
};

class Qmb229Commands : public ::testing::Test {
protected:
    // The module of slot 4 on the fixture's state directory.
    std::shared_ptr<qmbd::Qmb229Sim> makeModule() const {
        qmbd::BenchModule desc;
        desc.slot = 4;
        desc.model = "QMB229";
        desc.serial = "CMD-1";
        return std::make_shared<qmbd::Qmb229Sim>(desc,
                                                 std::make_shared<qmbd::SimContext>(dir_.path()));
    }
    void SetUp() override {
        module_ = makeModule();
        module_->attach(sink_);
    }
    void TearDown() override {
        module_->detach();
        module_.reset();
    }
    // Sends one command word and returns the answers it brings.
    std::vector<uint32_t> send(uint32_t code, uint32_t data = 0) {
        const uint32_t word = qmb229_command(code, 4, data);
        module_->onWords(&word, 1);
        return sink_->takeAnswers();
    }
    static bool isBusy(const std::vector<uint32_t>& answers) {
        return answers.size() == 1 && qmb229_word_code(answers[0]) == QMB229_REPLY_ERROR &&
               qmb229_word_data(answers[0]) == QMB229_ERR_BUSY;
    }
    void configureOneChannel() {
        send(QMB229_CMD_CONFIG,
             QMB229_MODE_4CH_MIDDLE | QMB229_CFG_REF_5V | 1u << QMB229_CFG_COUNT_SHIFT);
        send(QMB229_CMD_CONFIG_CHANNEL, 0);
        ASSERT_FALSE(isBusy(send(QMB229_CMD_CONFIG_APPLY)));
    }

    base::testing::ScratchDir dir_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    std::shared_ptr<qmbd::Qmb229Sim> module_;
};

TEST_F(Qmb229Commands, AStreamingModuleRefusesWhatWouldDisturbTheStream) {
    struct Case {
        uint32_t code, data;
        bool refused;
    } cases[] = {
        {QMB229_CMD_READ_TYPE, 0, false},   {QMB229_TEST_COMMAND, 0, false},
        {QMB229_CMD_READ_SERIAL, 0, false}, {QMB229_CMD_CONFIG_APPLY, 0, true},
        {QMB229_CMD_START, 0, true},        {QMB229_CMD_TEST_START, 1, true},
        {QMB229_CMD_EE_ADDRESS, 0, true},   {QMB229_CMD_EE_READ, 1, true},
        {QMB229_CMD_EE_COMMIT, 0, true},    {QMB229_CMD_SERIAL_COMMIT, 0, true},
    };
    configureOneChannel();
    ASSERT_FALSE(isBusy(send(QMB229_CMD_START)));
    for (const auto& c : cases)
        EXPECT_EQ(isBusy(send(c.code, c.data)), c.refused) << std::hex << c.code;

    // Stopped, the same commands are no longer refused as busy.
    send(QMB229_CMD_STOP);
    for (const auto& c : cases) {
        EXPECT_FALSE(isBusy(send(c.code, c.data))) << std::hex << c.code;
        if (c.code == QMB229_CMD_START || c.code == QMB229_CMD_TEST_START) send(QMB229_CMD_STOP);
    }
}

TEST_F(Qmb229Commands, ARefusedCommitDropsItsBufferedBytes) {
    configureOneChannel();
    const std::vector<uint8_t> before = module_->eeprom();
    send(QMB229_CMD_EE_ADDRESS, 0);
    send(QMB229_CMD_EE_WRITE, 0x12);
    ASSERT_FALSE(isBusy(send(QMB229_CMD_START)));
    EXPECT_TRUE(isBusy(send(QMB229_CMD_EE_COMMIT)));
    send(QMB229_CMD_STOP);
    // The byte buffered before the refusal is gone: a commit now has nothing to write.
    auto answers = send(QMB229_CMD_EE_COMMIT);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(qmb229_word_data(answers[0]), QMB229_ERR_ADDRESS);
    EXPECT_EQ(module_->eeprom(), before);
}

// A serial the module takes at its commit is taken again by the next start on the same state
// directory; one it refuses leaves the stored serial as it was.
TEST_F(Qmb229Commands, WhatTheSerialCommitTakesTheNextStartLoads) {
    struct Case {
        std::string text;
        bool taken;
    } cases[] = {
        {"АБВГДЕЖ1", true},  // 15 bytes of UTF-8
        {"1234567890123456", true},
        {"\xC0\xC1\xFF ~", true},  // bytes that are no UTF-8 are kept as written too
        {"A\tB", false},
        {"AB\x7F", false},
        {std::string(1, '\x1F'), false},
    };
    std::string stored = "CMD-1";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        send(QMB229_CMD_SERIAL_UNLOCK, QMB229_SERIAL_ACCESS_CODE);
        for (size_t k = 0; k < c.text.size(); ++k)
            send(QMB229_CMD_SERIAL_CHAR,
                 static_cast<uint32_t>(k) << 8 | static_cast<uint8_t>(c.text[k]));
        const std::vector<uint32_t> answers = send(QMB229_CMD_SERIAL_COMMIT);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(qmb229_word_code(answers[0]),
                  c.taken ? QMB229_CMD_SERIAL_COMMIT : QMB229_REPLY_ERROR);
        if (c.taken) stored = c.text;
        EXPECT_EQ(module_->serial(), stored);

        const auto restarted = makeModule();
        std::string error;
        EXPECT_TRUE(restarted->loadState(&error)) << error;
        EXPECT_EQ(restarted->serial(), stored);
    }
}

TEST_F(Qmb229Commands, UnknownCodesAndOtherSlotsAreAnsweredWithTheirErrors) {
    auto unknown = send(0xC0u);
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(qmb229_word_data(unknown[0]), QMB229_ERR_UNKNOWN);
    const uint32_t otherSlot = qmb229_command(QMB229_CMD_READ_TYPE, 5, 0);
    module_->onWords(&otherSlot, 1);
    auto answers = sink_->takeAnswers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(qmb229_word_data(answers[0]), QMB229_ERR_SLOT);
}

// Each interface-test fault switch breaks one answer the way the test must notice, and only
// while the module is in its test mode.
TEST_F(Qmb229Commands, InterfaceFaultsBreakOneAnswerEach) {
    using namespace qmbd::qmb229;
    struct Case {
        int kind;
        uint32_t code;      // of the broken answer
        int counterStep;    // its counter minus the one before (ignored for 0xDB)
        bool lostReported;  // the link told the client of lost words
    } cases[] = {
        {IFK_COMMAND_PARITY, QMB229_REPLY_ERROR, 0, false},
        {IFK_SEND_SEQUENCE, QMB229_TEST_SEQ_ERROR, 1, false},
        {IFK_LOSE_ANSWER, QMB229_TEST_COMMAND, 2, false},
        {IFK_REPEAT_ANSWER, QMB229_TEST_COMMAND, 0, false},
        {IFK_WRONG_CODE, 0xDEu, 1, false},
        {IFK_OVERFLOW, QMB229_TEST_COMMAND, 2, true},
    };
    configureOneChannel();
    // Armed outside the test mode, a switch waits for it.
    module_->armInterfaceFault(IFK_LOSE_ANSWER, 1);
    const uint32_t idle0 = send(QMB229_TEST_COMMAND).at(0);
    const uint32_t idle1 = send(QMB229_TEST_COMMAND).at(0);
    EXPECT_EQ(qmb229_word_data(idle1), qmb229_word_data(idle0) + 1);
    module_->armInterfaceFault(IFK_LOSE_ANSWER, 0);

    ASSERT_FALSE(isBusy(send(QMB229_CMD_TEST_START, 1)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const size_t lostBefore = sink_->lost();
        const uint32_t before = send(QMB229_TEST_COMMAND).at(0);
        module_->armInterfaceFault(c.kind, 1);
        const std::vector<uint32_t> broken = send(QMB229_TEST_COMMAND);
        const std::vector<uint32_t> after = send(QMB229_TEST_COMMAND);
        ASSERT_EQ(broken.size(), 1u);
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(qmb229_check_parity(broken[0]), 0);
        EXPECT_EQ(qmb229_word_code(broken[0]), c.code);
        if (c.code == QMB229_REPLY_ERROR) {
            EXPECT_EQ(qmb229_word_data(broken[0]), QMB229_ERR_PARITY);
        } else {
            EXPECT_EQ(int(qmb229_word_data(broken[0])) - int(qmb229_word_data(before)),
                      c.counterStep);
        }
        // The switch took one answer only: the next one is normal and follows.
        EXPECT_EQ(qmb229_word_code(after[0]), QMB229_TEST_COMMAND);
        EXPECT_EQ(sink_->lost() > lostBefore, c.lostReported);
        if (c.kind != IFK_COMMAND_PARITY && c.kind != IFK_REPEAT_ANSWER) {
            EXPECT_EQ(qmb229_word_data(after[0]), qmb229_word_data(broken[0]) + 1);
        }
    }
    send(QMB229_CMD_STOP);
}

// The data switches lose or repeat one word of the numbered test stream.
TEST_F(Qmb229Commands, InterfaceDataFaultsBreakTheStreamOnce) {
    using namespace qmbd::qmb229;
    configureOneChannel();
    ASSERT_FALSE(isBusy(send(QMB229_CMD_TEST_START, 1)));
    const base::Deadline deadline = base::Deadline::afterMs(10000);
    auto waitForWords = [&](size_t n) {
        while (sink_->data().size() < n && !deadline.expired())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    // Armed once words flow, so that the lost word has one before it.
    waitForWords(10);
    module_->armInterfaceFault(IFK_LOSE_DATA, 1);
    module_->armInterfaceFault(IFK_REPEAT_DATA, 1);
    waitForWords(200);
    send(QMB229_CMD_STOP);
    const std::vector<uint32_t> data = sink_->data();
    ASSERT_GE(data.size(), 200u);
    int repeated = 0, skipped = 0, other = 0;
    for (size_t k = 1; k < data.size(); ++k) {
        ASSERT_TRUE(qmb229_is_test_word(data[k])) << std::hex << data[k];
        const uint32_t step = (qmb229_word_data(data[k]) - qmb229_word_data(data[k - 1])) & 0xFFFF;
        repeated += step == 0;
        skipped += step == 2;
        other += step != 0 && step != 1 && step != 2;
    }
    EXPECT_EQ(repeated, 1);
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(other, 0);
}

// One word may ask for hundreds of answers and one SEND carries many words: the answers go out
// in pieces, each after the client has made room, in order and complete; once the client is
// gone, the rest of the words are left unhandled.
TEST_F(Qmb229Commands, TheAnswersOfOneSendGoOutInPiecesWithRoomBetween) {
    constexpr uint32_t READ = QMB229_EEPROM_SMALL;  // every type has at least this much
    constexpr size_t PAIRS = 64;
    std::vector<uint32_t> words;
    for (size_t k = 0; k < PAIRS; ++k) {
        words.push_back(qmb229_command(QMB229_CMD_EE_ADDRESS, 4, 0));
        words.push_back(qmb229_command(QMB229_CMD_EE_READ, 4, READ));
    }
    const std::vector<uint32_t> one = [&] {
        std::vector<uint32_t> pair(words.begin(), words.begin() + 2);
        module_->onWords(pair.data(), pair.size());
        int waits = 0;
        sink_->takePieces(&waits);
        return sink_->takeAnswers();
    }();
    ASSERT_EQ(one.size(), READ + 1);
    struct Case {
        const char* what;
        int leaveAfter;  // waits for room the client answers before it is gone; -1 never
    } cases[] = {
        {"a client that reads", -1},
        {"a client gone after two pieces", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sink_->leaveAfterWaits(c.leaveAfter);
        module_->onWords(words.data(), words.size());
        int waits = 0;
        const std::vector<size_t> pieces = sink_->takePieces(&waits);
        const std::vector<uint32_t> answers = sink_->takeAnswers();
        ASSERT_GE(pieces.size(), 2u);
        for (size_t piece : pieces)
            EXPECT_LT(piece, qmbd::ModuleLink::ANSWER_CHUNK_WORDS + READ + 1);
        if (c.leaveAfter < 0) {
            EXPECT_GE(waits, static_cast<int>(pieces.size()) - 1);  // one between each two
            ASSERT_EQ(answers.size(), PAIRS * one.size());
            for (size_t k = 0; k < answers.size(); ++k)
                ASSERT_EQ(answers[k], one[k % one.size()]) << "answer " << k;
        } else {
            EXPECT_EQ(waits, c.leaveAfter + 1);
            EXPECT_EQ(pieces.size(), static_cast<size_t>(c.leaveAfter + 1));
            EXPECT_LT(answers.size(), PAIRS * one.size() / 2);
        }
    }
    sink_->leaveAfterWaits(-1);
}

}  // namespace
