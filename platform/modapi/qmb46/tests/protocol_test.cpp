// QMB46 words, clock settings and data conversion, without a module.
#include <gtest/gtest.h>

#include <cstring>

#include "QMB46API.h"
#include "qmb46_protocol.h"

namespace {

// Each case pairs a requested rate with the expected code, prescaler, divider and rate; the
// failing cases are zero, a negative request and one just above 15000000.
TEST(Qmb46Clock, FindAdcFreqParamsPicksTheClosestRateNotBelowTheRequest) {
    struct Case {
        double request;
        int rc, prescaler, divider, rate;
    };
    const Case cases[] = {
        {400000.0, 0, 1, 36, 400000},  // 37.5 clock periods: 37, the trimmed 400 kHz clock
        {100000.0, 0, 1, 149, 100000},
        {20000.0, 0, 3, 249, 20000},  // the divider alone cannot reach 750
        {15000000.0, 0, 1, 0, 15000000},
        {0.0, QMB46_E_FREQ, 0, -1, 0},
        {-20000.0, QMB46_E_FREQ, 0, -1, 0},
        {15000001.0, QMB46_E_FREQ, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        QMB46HANDLE m;
        // Zeroing the record and setting the divider to -1 lets the failing cases, which expect
        // prescaler 0 and divider -1, show that a refused request leaves both outputs as they
        // were.
        std::memset(&m, 0, sizeof m);
        m.divider = -1;
        double rate = 0;
        // The outputs point into the record itself, so the search writes its choice straight into
        // the fields read back below.
        EXPECT_EQ(QMB46_FindAdcFreqParams(&m, c.request, &m.prescaler, &m.divider, &rate), c.rc);
        EXPECT_EQ(m.prescaler, c.prescaler);
        EXPECT_EQ(m.divider, c.divider);
        EXPECT_EQ(static_cast<int>(rate), c.rate);
        if (c.rc == 0) {
            // Rebuilding the rate from the chosen pair must give the figure the search reported.
            EXPECT_EQ(qmb46_rate(m.prescaler, m.divider), c.rate);
        }
    }
}

// Each byte is built and decoded back; the group-1 case addresses no input, so the decoder gives 0
// while its range still reads back.
TEST(Qmb46Words, ChannelBytesAddressTheirInputs) {
    struct Case {
        int input, group, range;
        uint8_t byte;
        int addressed;  // input 1-32, 0 for none
    };
    const Case cases[] = {
        {0, 0, 0, 0x00, 1},  {15, 0, 3, 0xCF, 16}, {0, 2, 1, 0x60, 1}, {15, 2, 0, 0x2F, 16},
        {0, 3, 2, 0xB0, 17}, {15, 3, 3, 0xFF, 32}, {4, 1, 0, 0x14, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(qmb46_channel_byte(c.input, c.group, c.range), c.byte);
        EXPECT_EQ(qmb46_channel_input(c.byte), c.addressed);
        EXPECT_EQ(qmb46_channel_range(c.byte), c.range);
    }
}

TEST(Qmb46Words, CommandsAnswersAndDataAreToldApart) {
    const uint32_t start = qmb46_command(QMB46_CMD_START, 5, 0);
    // A command word passes the answer test, since commands and answers share one tag.
    EXPECT_TRUE(qmb46_is_answer(start));
    EXPECT_FALSE(qmb46_is_data(start));
    EXPECT_EQ(qmb46_word_slot(start), 5);
    EXPECT_EQ(qmb46_word_code(qmb46_error_answer(QMB46_CMD_START, 5, QMB46_ERR_BUSY)),
              QMB46_REPLY_ERROR);
    // Codes from the negative full scale to one below the positive full scale must round-trip with
    // their sign.
    for (int32_t code :
         {0, 1, -1, QMB46_CODE_FULL_SCALE - 1, -QMB46_CODE_FULL_SCALE, 12345, -777}) {
        const uint32_t w = qmb46_data_word(31, code);
        EXPECT_TRUE(qmb46_is_data(w)) << code;
        EXPECT_FALSE(qmb46_is_answer(w)) << code;
        EXPECT_EQ(qmb46_data_position(w), 31);
        EXPECT_EQ(qmb46_data_code(w), code);
    }
}

// Three channels with ranges 0, 1 and 3; the zeroing also starts the expected position at 0.
class Qmb46Process : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&m, 0, sizeof m);
        m.configuredCount = 3;
        m.configuredTable[0] = qmb46_channel_byte(0, 0, 0);  // ±10 V
        m.configuredTable[1] = qmb46_channel_byte(1, 0, 1);  // ±2.5 V
        m.configuredTable[2] = qmb46_channel_byte(2, 0, 3);  // ±0.15 V
    }
    QMB46HANDLE m;
};

// Half the full-scale code gives half of each range: 5.0 V on ±10 V, -1.25 V on ±2.5 V, 0.075 V on
// ±0.15 V.
TEST_F(Qmb46Process, ValuesInVoltsPerRangeAcrossCalls) {
    const int32_t half = QMB46_CODE_FULL_SCALE / 2;
    const uint32_t first[] = {qmb46_data_word(0, half), qmb46_data_word(1, -half)};
    const uint32_t second[] = {qmb46_data_word(2, half),
                               qmb46_data_word(0, -QMB46_CODE_FULL_SCALE)};
    double values[2];
    int count = 2;
    ASSERT_EQ(QMB46_ProcessData(&m, first, values, &count, 1, 1), 0);
    EXPECT_EQ(count, 2);
    EXPECT_DOUBLE_EQ(values[0], 5.0);
    EXPECT_DOUBLE_EQ(values[1], -1.25);
    count = 2;
    ASSERT_EQ(QMB46_ProcessData(&m, second, values, &count, 1, 1), 0);  // goes on at position 2
    EXPECT_DOUBLE_EQ(values[0], 0.075);
    EXPECT_DOUBLE_EQ(values[1], -10.0);
    // After positions 0,1 and then 2,0 the next position is 1, so the raw-code call (last argument
    // 0) uses a word for position 1.
    count = 1;
    const uint32_t raw[] = {qmb46_data_word(1, -12)};
    ASSERT_EQ(QMB46_ProcessData(&m, raw, values, &count, 1, 0), 0);
    EXPECT_EQ(values[0], -12.0);
}

TEST_F(Qmb46Process, AWordOutOfItsPlaceStopsTheConversionThere) {
    struct Case {
        const char* name;
        uint32_t bad;
    };
    for (const Case& c : {Case{"skipped position", qmb46_data_word(2, 0)},
                          Case{"an answer among data", qmb46_command(QMB46_CMD_STOP, 1, 0)},
                          Case{"no tag", 0x00123456u}}) {
        SCOPED_TRACE(c.name);
        // A failing run leaves the position past the first word, so each case resets it.
        m.nextPosition = 0;
        const uint32_t words[] = {qmb46_data_word(0, 1), c.bad, qmb46_data_word(2, 3)};
        double values[3];
        int count = 3;
        EXPECT_EQ(QMB46_ProcessData(&m, words, values, &count, 1, 1), QMB46_E_TAG);
        EXPECT_EQ(count, 1);
    }
}

TEST(Qmb46Errors, ModuleCodesAndCrateCodesShareOneTable) {
    EXPECT_STREQ(QMB_GetErrorString(QMB46_E_TAG), QMB46_GetErrorString(QMB46_E_TAG));
    EXPECT_STREQ(QMB46_GetErrorString(QMB_E_IN_USE), "module in use");
    EXPECT_STRNE(QMB46_GetErrorString(QMB46_E_FREQ), QMB46_GetErrorString(QMB46_E_TAG));
}

}  // namespace
