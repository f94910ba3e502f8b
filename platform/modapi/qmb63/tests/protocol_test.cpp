// Word protocol and frame conversion of the QMB63 module API (no server involved).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QMB63API.h"
#include "qmb63_protocol.h"

namespace {

// Every pair drawn from eight samples, 64 in all, is packed and read back, including both extremes
// -32768 and 32767.
TEST(Qmb63Protocol, TwoSamplesPerWordKeepTheirSigns) {
    const int16_t samples[] = {0, 1, -1, 32767, -32767, -32768, 1234, -4321};
    for (int16_t a : samples)
        for (int16_t b : samples) {
            uint32_t w = qmb63_pack_samples(a, b);
            EXPECT_EQ(qmb63_sample(w, 0), a);
            EXPECT_EQ(qmb63_sample(w, 1), b);
        }
}

// A code turned back through the board's gain and offset must land within one code step of the
// value; values beyond full scale clip to the full code.
TEST(Qmb63Protocol, BoardCodesInvertTheBoardErrorAndClip) {
    struct Case {
        double value, gain, offset, fullScale;
    } cases[] = {{2.5, 1.01, 0.003, 10.0},
                 {-40.0, 0.995, -0.2, 100.0},
                 {12.5, 1.0, 0.0, 20.0},
                 {750.0, 1.02, 1.5, 1000.0}};
    for (const Case& c : cases) {
        int16_t code = qmb63_value_to_code(c.value, c.gain, c.offset, c.fullScale);
        double back = c.gain * qmb63_code_value(code, c.fullScale) + c.offset;
        // One code step is fullScale / 32767 volts before the gain, so the tolerance scales by the
        // gain too.
        EXPECT_NEAR(back, c.value, c.fullScale * c.gain / 32767.0) << c.value;
    }
    EXPECT_EQ(qmb63_value_to_code(30.0, 1.0, 0.0, 10.0), QMB63_CODE_FULL);
    EXPECT_EQ(qmb63_value_to_code(-30.0, 1.0, 0.0, 10.0), -QMB63_CODE_FULL);
    // A full scale of 0 gives code 0 whatever the value.
    EXPECT_EQ(qmb63_value_to_code(1.0, 1.0, 0.0, 0.0), 0);  // no board
}

// Zeroes the record before QMB63_Init and closes it when the test ends.
struct Record {
    QMB63HANDLE m;
    Record() {
        std::memset(&m, 0, sizeof m);
        QMB63_Init(&m);
    }
    ~Record() { QMB63_Close(&m); }
    // Marks position b active and stores its full scale as a double inside the description.
    void board(int b, double fullScale) {
        m.descriptions[b][QMB63_DESCR_ACTIVE] = 1;
        std::memcpy(m.descriptions[b] + QMB63_DESCR_FULL_SCALE, &fullScale, sizeof fullScale);
    }
};

// Word 5 feeds board 5, whose two samples come out as channels 10 and 11.
TEST(Qmb63Api, ProcessDataScalesAndAppliesOnlyTheConfigurationBlocks) {
    Record r;
    r.board(0, 10.0);
    r.board(5, 1000.0);
    const double calib[4] = {1.01, 0.003, 0.99, -0.5};
    std::memcpy(r.m.descriptions[5] + QMB63_DESCR_CALIB, calib, sizeof calib);
    std::vector<uint32_t> words(QMB63_FRAME_WORDS, 0);
    // On full scale 10, code 16384 gives 16384 * 10 / 32767, about 5.0002, hence the 1e-3
    // tolerance.
    words[0] = qmb63_pack_samples(16384, -16384);
    words[5] = qmb63_pack_samples(qmb63_value_to_code(470.0, 1.01, 0.003, 1000.0),
                                  qmb63_value_to_code(330.0, 0.99, -0.5, 1000.0));
    double v[QMB63_CHANNELS];
    int n = QMB63_FRAME_WORDS;
    // The descriptions' doubles are not used: blocks still zero give zero.
    ASSERT_EQ(QMB63_ProcessData(&r.m, words.data(), v, &n, 1, 1), 0);
    ASSERT_EQ(n, QMB63_CHANNELS);
    EXPECT_EQ(v[10], 0.0);
    // The calibration is laid out as gain and offset for the first sample, then gain and offset
    // for the second, matching how the two codes of word 5 were built.
    std::memcpy(r.m.config[5].calib, calib, sizeof calib);
    r.m.config[0].calib[0] = r.m.config[0].calib[2] = 1.0;
    n = QMB63_FRAME_WORDS;
    ASSERT_EQ(QMB63_ProcessData(&r.m, words.data(), v, &n, 1, 1), 0);
    EXPECT_NEAR(v[0], 5.0, 1e-3);
    EXPECT_NEAR(v[1], -5.0, 1e-3);
    EXPECT_NEAR(v[10], 470.0, 0.05);
    EXPECT_NEAR(v[11], 330.0, 0.05);
    n = QMB63_FRAME_WORDS;  // raw codes
    // With both flags 0 the code itself comes back unscaled.
    ASSERT_EQ(QMB63_ProcessData(&r.m, words.data(), v, &n, 0, 0), 0);
    EXPECT_EQ(v[0], 16384.0);
}

// The cuts at 3 and 19 split frames mid-way, so leftover words must be kept between calls for all
// three frames to come out.
TEST(Qmb63Api, ProcessDataKeepsAFrameCutByAShortReceive) {
    Record r;
    r.board(2, 20.0);
    r.m.config[2].calib[0] = 1.0;
    std::vector<uint32_t> words;
    for (int f = 0; f < 3; ++f)
        for (int w = 0; w < QMB63_FRAME_WORDS; ++w)
            words.push_back(w == 2 ? qmb63_pack_samples(int16_t(100 * (f + 1)), 0) : 0);
    double v[64];
    std::vector<double> channel5;
    for (auto [from, to] : {std::pair<int, int>{0, 3}, {3, 19}, {19, 24}}) {
        int n = to - from;
        ASSERT_EQ(QMB63_ProcessData(&r.m, words.data() + from, v, &n, 1, 1), 0);
        ASSERT_EQ(n % QMB63_CHANNELS, 0);
        // Board 2's first sample is channel 4; the k-th frame of a call starts at value 16 * k.
        for (int k = 0; k < n / QMB63_CHANNELS; ++k) channel5.push_back(v[16 * k + 4]);
    }
    ASSERT_EQ(channel5.size(), 3u);
    // Frame 0 carries code 100, giving 100 * 20 / 32767, about 0.061.
    for (int f = 0; f < 3; ++f) EXPECT_NEAR(channel5[f], 100.0 * (f + 1) * 20.0 / 32767.0, 1e-9);
}

// Calls before QMB63_Open answer QMB63_E_NOT_OPEN, and these Open arguments are refused with
// QMB63_E_PARAM.
TEST(Qmb63Api, CallsOnAClosedRecordAnswerWithCodes) {
    Record r;
    EXPECT_EQ(QMB63_GetConfig(&r.m), QMB63_E_NOT_OPEN);
    EXPECT_EQ(QMB63_GetDescription(&r.m, QMB63_DESCR_ALL), QMB63_E_NOT_OPEN);
    EXPECT_EQ(QMB63_ADCStart(&r.m), QMB63_E_NOT_OPEN);
    EXPECT_EQ(QMB63_Open(&r.m, 0, 0, "", 0), QMB63_E_PARAM);
    EXPECT_STREQ(QMB63_GetErrorString(QMB63_E_NOT_QMB63), "QMB63: the slot holds no QMB63 module");
    // One table: the crate API names the library's codes, the library the crate API's.
    EXPECT_STREQ(QMB_GetErrorString(QMB63_E_NO_ANSWER), "QMB63: no answer from the module");
    // The crate API's own code also resolves through QMB63_GetErrorString.
    EXPECT_STREQ(QMB63_GetErrorString(QMB_E_IN_USE), "module in use");
}

}  // namespace
