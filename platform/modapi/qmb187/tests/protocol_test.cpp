// Word protocol of the QMB187 and the library's conversions that need no server: literal words,
// the configuration check the module applies, and ProcessData on hand-made frames.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QMB187API.h"
#include "qmb187_protocol.h"

namespace {

// Each literal shows the command layout: bit 31 set, slot minus one in bits 24-27, code in bits
// 16-23, data in bits 0-15. So slot 10 puts 9 in bits 24-27 (0x89...), and 0x30D40 keeps only
// 0x0D40. Sample words start 0xA with a 24-bit two's-complement code, so -1 on channel 2 reads
// 0xA7FFFFFF.
TEST(Qmb187Protocol, WordsAsTheyTravel) {
    const struct {
        const char* what;
        uint32_t word;
        uint32_t expected;
    } cases[] = {
        {"IDENTIFY to slot 1", qmb187_command(QMB187_CMD_IDENTIFY, 1, 0), 0x80010000u},
        {"CFG_DIVIDER 9 to slot 10", qmb187_command(QMB187_CMD_CFG_DIVIDER, 10, 9), 0x89240009u},
        {"FPGA_DATA with 16 data bits to slot 16", qmb187_command(QMB187_CMD_FPGA_DATA, 16, 0xBEEF),
         0x8F11BEEFu},
        {"data wider than 16 bits is cut", qmb187_command(QMB187_CMD_CFG_FRAME_LO, 1, 0x30D40),
         0x80210D40u},
        {"channel 2 on, range 4, mode AC", qmb187_cfg_channel(1, 1, 4, 1), 0x1141u},
        {"channel 1 off, range 0, mode ACDC", qmb187_cfg_channel(0, 0, 0, 0), 0x0000u},
        {"sample +1 channel 1 frame 0", qmb187_sample(1, 0, 0, 0), 0xA0000001u},
        {"sample -1 channel 2 frame 3", qmb187_sample(-1, 1, 3, 0), 0xA7FFFFFFu},
        {"sample full scale, invalid, frame 5", qmb187_sample(QMB187_CODE_MIN, 0, 5, 1),
         0xAA800000u},
        {"SOF event of frame 0x12345", qmb187_event(QMB187_EVENT_SOF, 0x12345), 0xE0234502u},
    };
    for (const auto& c : cases) EXPECT_EQ(c.word, c.expected) << c.what;
}

TEST(Qmb187Protocol, WordFieldsReadBack) {
    // 0x8F11BEEF is the FPGA_DATA word built in the first test, so slot, code and data must read
    // back exactly as they were encoded.
    EXPECT_EQ(qmb187_word_slot(0x8F11BEEFu), 16);
    EXPECT_EQ(qmb187_word_code(0x8F11BEEFu), QMB187_CMD_FPGA_DATA);
    EXPECT_EQ(qmb187_word_data(0x8F11BEEFu), 0xBEEFu);
    const struct {
        uint32_t word;
        int code, channel, invalid;
    } samples[] = {
        {0xA07FFFFFu, QMB187_CODE_MAX, 0, 0},
        {0xA1800000u, QMB187_CODE_MIN, 1, 0},
        {0xAFFFFFFEu, -2, 1, 1},
    };
    // The last row packs code -2 (0xFFFFFE in 24 bits), channel 2 and the invalid mark into one
    // word, so sign extension and both flags are checked together.
    for (const auto& s : samples) {
        EXPECT_TRUE(qmb187_is_sample(s.word));
        EXPECT_EQ(qmb187_sample_code(s.word), s.code);
        EXPECT_EQ(qmb187_sample_channel(s.word), s.channel);
        EXPECT_EQ(qmb187_sample_invalid(s.word), s.invalid);
    }
    // The top nibble alone tells the kinds apart: 0xE is an event, 0xA a sample, 0x8 an answer.
    EXPECT_FALSE(qmb187_is_sample(0xE0000002u));
    EXPECT_TRUE(qmb187_is_event(0xE0000002u));
    EXPECT_EQ(qmb187_event_code(0xE0234502u), QMB187_EVENT_SOF);
    EXPECT_TRUE(qmb187_is_answer(0x80010000u));
    EXPECT_FALSE(qmb187_is_answer(0xA0010000u));
}

TEST(Qmb187Protocol, BlockSumWeightsEachByteByItsPlace) {
    // Each byte is multiplied by its 1-based place and the total is kept to 16 bits: 1*1 + 2*2 +
    // 3*3 = 14.
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(qmb187_block_sum(bytes, 3), 14u);  // 1*1 + 2*2 + 3*3
    std::vector<uint8_t> block(QMB187_FPGA_BLOCK_BYTES, 0xFF);
    // A full block of 0xFF sums to 255 * (1 + ... + 512) = 255 * 512 * 513 / 2, then masked to 16
    // bits, which checks the truncation.
    EXPECT_EQ(qmb187_block_sum(block.data(), QMB187_FPGA_BLOCK_BYTES),
              (255u * 512u * 513u / 2u) & 0xFFFFu);
    // Swapping the first two bytes gives 2*1 + 1*2 + 3*3 = 13 instead of 14, so a plain byte sum
    // would not catch the swap.
    const uint8_t swapped[] = {2, 1, 3};
    EXPECT_NE(qmb187_block_sum(swapped, 3), qmb187_block_sum(bytes, 3)) << "order matters";
}

TEST(Qmb187Protocol, FrequencyAndRanges) {
    EXPECT_EQ(qmb187_frequency(QMB187_DIVIDER_10MHZ), 10e6);
    EXPECT_EQ(qmb187_frequency(QMB187_DIVIDER_1MHZ), 1e6);
    // Ranges 0-4 map to 10 V down to 0.5 V; range 5 and -1 lie outside the table and give 0.
    const double volts[] = {10.0, 5.0, 2.0, 1.0, 0.5, 0.0, 0.0};
    const int ranges[] = {0, 1, 2, 3, 4, 5, -1};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(qmb187_range_volts(ranges[i]), volts[i]) << ranges[i];
}

// Both channels on, a 200000-sample frame, SOF start and the 10 MHz divider: the base that every
// check case below starts from and that must pass.
qmb187_config_words goodConfig() {
    qmb187_config_words c{};
    c.enabled[0] = c.enabled[1] = 1;
    c.frameSize = 200000;
    c.startMode = QMB187_START_SOF;
    c.dataFormat = QMB187_CFG_DATA_FORMAT;
    c.divider = QMB187_DIVIDER_10MHZ;
    c.word90 = QMB187_CFG_WORD90;
    c.word94 = QMB187_CFG_WORD94;
    return c;
}

TEST(Qmb187Protocol, ConfigurationCheckOfTheModule) {
    const struct {
        const char* what;
        void (*change)(qmb187_config_words&);
        // 0 means accepted; a refused configuration gives QMB187_ERR_CONFIG.
        uint32_t result;
    } cases[] = {
        {"as the program builds it", [](qmb187_config_words&) {}, 0},
        {"1 MHz, channel 2 only",
         [](qmb187_config_words& c) {
             c.divider = 9;
             c.enabled[0] = 0;
         },
         0},
        {"no channel", [](qmb187_config_words& c) { c.enabled[0] = c.enabled[1] = 0; },
         QMB187_ERR_CONFIG},
        {"range 5", [](qmb187_config_words& c) { c.range[1] = 5; }, QMB187_ERR_CONFIG},
        {"mode 3", [](qmb187_config_words& c) { c.mode[0] = 3; }, QMB187_ERR_CONFIG},
        {"divider 4 (2 MHz)", [](qmb187_config_words& c) { c.divider = 4; }, QMB187_ERR_CONFIG},
        {"start modes 0 and 8", [](qmb187_config_words& c) { c.startMode = 8; }, 0},
        {"start mode 1", [](qmb187_config_words& c) { c.startMode = 1; }, QMB187_ERR_CONFIG},
        {"data format 0", [](qmb187_config_words& c) { c.dataFormat = 0; }, QMB187_ERR_CONFIG},
        {"word 0x90 of 8", [](qmb187_config_words& c) { c.word90 = 8; }, QMB187_ERR_CONFIG},
        {"word 0x94 of 1", [](qmb187_config_words& c) { c.word94 = 1; }, QMB187_ERR_CONFIG},
        {"frame size 0", [](qmb187_config_words& c) { c.frameSize = 0; }, QMB187_ERR_CONFIG},
        {"two channels at the cap", [](qmb187_config_words& c) { c.frameSize = 8388352; }, 0},
        {"two channels one over", [](qmb187_config_words& c) { c.frameSize = 8388353; },
         QMB187_ERR_CONFIG},
        {"one channel at the cap",
         [](qmb187_config_words& c) {
             // With one channel the allowed frame size doubles: 16776704 = 2 * 8388352, the
             // two-channel limit.
             c.enabled[1] = 0;
             c.frameSize = 16776704;
         },
         0},
        {"one channel one over",
         [](qmb187_config_words& c) {
             c.enabled[1] = 0;
             c.frameSize = 16776705;
         },
         QMB187_ERR_CONFIG},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh base, so one case's change never carries over into the
        // next case.
        qmb187_config_words cfg = goodConfig();
        c.change(cfg);
        EXPECT_EQ(qmb187_config_check(&cfg), c.result) << c.what;
    }
}

// No server is involved: after Init the fixture sets the applied ranges and zero offsets directly
// in the record, which is the only state ProcessData reads here.
class ProcessData : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QMB187_Init(&m), 0);
        // Shift binds tighter than |, so this is 0x40: range 0 in bits 0-3 for channel 1, range 4
        // in bits 4-7 for channel 2.
        m.appliedRanges = 0 | 4 << 4;  // channel 1 ±10 V, channel 2 ±0.5 V
        m.zeroOffset[0] = 0.001;
        m.zeroOffset[1] = -0.0002;
    }
    QMB187HANDLE m{};
};

TEST_F(ProcessData, OneValuePerWordInVoltsWithTheZeroOffsetRemoved) {
    const uint32_t words[] = {qmb187_sample(838861, 0, 1, 0), qmb187_sample(-8388608, 1, 1, 0),
                              qmb187_sample(0, 0, 1, 0), qmb187_sample(4194304, 1, 1, 0)};
    const struct {
        uint32_t flags;
        double expected[4];
    } cases[] = {
        {QMB187_PROC_VOLTS, {838861 * 10.0 / 8388608, -0.5, 0.0, 0.25}},
        {QMB187_PROC_VOLTS | QMB187_PROC_ZERO,
         {838861 * 10.0 / 8388608 - 0.001, -0.5 + 0.0002, -0.001, 0.2502}},
        {0, {838861, -8388608, 0, 4194304}},
    };
    for (const auto& c : cases) {
        double values[4] = {};
        int count = 4;
        ASSERT_EQ(QMB187_ProcessData(&m, words, values, &count, c.flags, nullptr, 0), 0);
        EXPECT_EQ(count, 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(values[i], c.expected[i], 1e-12) << c.flags << " " << i;
    }
}

TEST_F(ProcessData, StatusMarksInvalidAndMixedFrames) {
    const struct {
        const char* what;
        std::vector<uint32_t> words;
        uint8_t status;
    } cases[] = {
        {"one frame", {qmb187_sample(1, 0, 2, 0), qmb187_sample(2, 1, 2, 0)}, 0},
        {"a word marked invalid", {qmb187_sample(1, 0, 2, 0), qmb187_sample(2, 1, 2, 1)}, 2},
        {"words of two frames", {qmb187_sample(1, 0, 2, 0), qmb187_sample(2, 1, 3, 0)}, 2},
    };
    for (const auto& c : cases) {
        std::vector<double> values(c.words.size());
        int count = static_cast<int>(c.words.size());
        TQMB187_FRAME_STATUS status;
        // Filling the status with 0xEE first proves the call really wrote the status and did not
        // leave stale bytes that happen to match.
        std::memset(&status, 0xEE, sizeof status);
        ASSERT_EQ(QMB187_ProcessData(&m, c.words.data(), values.data(), &count, 7, &status, 0), 0)
            << c.what;
        EXPECT_EQ(status.status, c.status) << c.what;
        EXPECT_EQ(count, static_cast<int>(c.words.size()))
            << "values are delivered also for a bad frame";
    }
}

TEST_F(ProcessData, RefusesWhatIsNoSample) {
    const uint32_t words[] = {qmb187_sample(1, 0, 0, 0), qmb187_event(QMB187_EVENT_SOF, 1)};
    double values[2];
    int count = 2;
    // The event in second place stops the conversion; count reports the one value converted before
    // it.
    EXPECT_EQ(QMB187_ProcessData(&m, words, values, &count, 7, nullptr, 0), QMB187_E_DATA);
    EXPECT_EQ(count, 1);
    count = 1;
    // The last argument 1 with a count of 1 is refused, and so is a null count.
    EXPECT_EQ(QMB187_ProcessData(&m, words, values, &count, 7, nullptr, 1), QMB187_E_PARAM);
    EXPECT_EQ(QMB187_ProcessData(&m, words, values, nullptr, 7, nullptr, 0), QMB187_E_PARAM);
}

TEST(Qmb187Api, ErrorTextsKeepTheCrateApisText) {
    // A crate error shifted by QMB187_E_CRATE_BASE still returns the crate API's own text; a code
    // in neither table gives "unknown error".
    EXPECT_STREQ(QMB187_GetErrorString(QMB187_E_CRATE_BASE + QMB_E_IN_USE),
                 QMB_GetErrorString(QMB_E_IN_USE));
    EXPECT_STREQ(QMB187_GetErrorString(QMB187_E_NO_SOF), "no start of frame within the time-out");
    EXPECT_STREQ(QMB187_GetErrorString(QMB187_E_INVALID_FRAME),
                 "frame marked invalid by the module");
    EXPECT_STREQ(QMB187_GetErrorString(-18), "operation not supported");
    EXPECT_STREQ(QMB187_GetErrorString(-1100), "unknown error");
}

TEST(Qmb187Api, CallsOnARecordThatIsNotOpen) {
    QMB187HANDLE m;
    ASSERT_EQ(QMB187_Init(&m), 0);
    uint32_t event = 7, words[4];
    EXPECT_EQ(QMB187_IsOpened(&m), QMB187_E_NOT_OPEN);
    EXPECT_EQ(QMB187_SetADC(&m), QMB187_E_NOT_OPEN);
    EXPECT_EQ(QMB187_WaitEvent(&m, &event, 0, 10), QMB187_E_NOT_OPEN);
    EXPECT_EQ(QMB187_Recv(&m, words, nullptr, 4, 10), QMB187_E_NOT_OPEN);
    // A record that was only initialised closes without error.
    EXPECT_EQ(QMB187_Close(&m), 0);
    QMB187HANDLE garbage;
    // A record of junk bytes counts as not open, but Close refuses it with QMB187_E_PARAM instead
    // of acting on it.
    std::memset(&garbage, 0x5A, sizeof garbage);
    EXPECT_EQ(QMB187_IsOpened(&garbage), QMB187_E_NOT_OPEN);
    EXPECT_EQ(QMB187_Close(&garbage), QMB187_E_PARAM);
}

}  // namespace
