// The QMB229's command table on a module of its own: which commands a streaming module refuses.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <mutex>

#include "qmb229_protocol.h"
#include "qmb229_sim.h"

namespace {

// The client side of the channel: keeps the answers, counts the data words.
class RecordingSink : public qmbd::WordSink {
public:
    void emitAnswers(const uint32_t* words, size_t count) override {
        std::lock_guard<std::mutex> g(m_);
        answers_.insert(answers_.end(), words, words + count);
    }
    void emitData(const uint32_t*, size_t count) override {
        std::lock_guard<std::mutex> g(m_);
        dataWords_ += count;
    }
    void dropData() override {}
    std::vector<uint32_t> takeAnswers() {
        std::lock_guard<std::mutex> g(m_);
        return std::move(answers_);
    }

private:
    std::mutex m_;
    std::vector<uint32_t> answers_;
    size_t dataWords_ = 0;
};

class Qmb229Commands : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qmb229-cmd-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        qmbd::BenchModule desc;
        desc.slot = 4;
        desc.model = "QMB229";
        desc.serial = "CMD-1";
        module_ = std::make_shared<qmbd::Qmb229Sim>(desc, std::make_shared<qmbd::SimContext>(dir_));
        module_->attach(sink_);
    }
    void TearDown() override {
        module_->detach();
        module_.reset();
        std::filesystem::remove_all(dir_);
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

    std::string dir_;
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

}  // namespace
