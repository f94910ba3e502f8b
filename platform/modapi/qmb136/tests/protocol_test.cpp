// Word protocol and frame conversion of the QMB136 module API (no server involved).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QMB136API.h"
#include "qmb136_protocol.h"

namespace {

// Data words must round-trip both signs and the extremes listed without ever looking like an
// answer or a frame mark. This is what lets the answer filter and decodeFrame tell them apart.
TEST(Qmb136Protocol, DataWordKeepsSignedCodesAndIsNeverAnAnswer) {
    const int32_t codes[] = {0, 1, -1, 255, -256, 8388607, -8388608, 0x123456, -0x123456};
    for (int entry : {0, 5, 15, 17}) {
        for (int32_t code : codes) {
            uint32_t w = qmb136_data_word(code, entry);
            EXPECT_FALSE(qmb136_is_answer(w));
            EXPECT_FALSE(qmb136_is_frame_mark(w));
            int32_t back = 0;
            ASSERT_EQ(qmb136_decode_data(w, entry, &back), 0) << code;
            EXPECT_EQ(back, code);
            // The entry index is part of the word, so a word decoded at the wrong frame position
            // fails; decodeFrame relies on this.
            EXPECT_EQ(qmb136_decode_data(w, entry + 1, &back), -1);  // out of place in the frame
        }
    }
    // A frame mark must be recognised as one and must not pass the answer filter.
    EXPECT_TRUE(qmb136_is_frame_mark(qmb136_frame_mark(70000, 24)));
    EXPECT_FALSE(qmb136_is_answer(qmb136_frame_mark(0, 1)));
}

// Channel configuration words must obey the same rules as entryValid: resistance modes only on
// inputs up to index 7, modes 0 to 2, ranges 0 to 2, and no stray bits.
TEST(Qmb136Protocol, ChannelConfigurationRoundTripAndRejects) {
    struct Case {
        uint32_t data;
        bool valid;
    } cases[] = {
        {qmb136_config_channel(15, 0, 2), true},  // last input, DC, 0,4 V
        {qmb136_config_channel(7, 1, 0), true},   // resistance forward on input 8
        {qmb136_config_channel(7, 2, 1), true},   // resistance reverse on input 8
        {qmb136_config_channel(8, 1, 0), false},  // input 9 has no resistance mode
        {qmb136_config_channel(0, 3, 0), false},  // no such measurement
        {qmb136_config_channel(0, 0, 3), false},  // no range 3
        {0x1000u, false},                         // stray bits
    };
    for (const Case& c : cases) {
        int ch = -1, m = -1, r = -1;
        EXPECT_EQ(qmb136_parse_channel(c.data, &ch, &m, &r) == 0, c.valid) << std::hex << c.data;
    }
    int ch, m, r;
    ASSERT_EQ(qmb136_parse_channel(qmb136_config_channel(6, 2, 1), &ch, &m, &r), 0);
    EXPECT_EQ(ch, 6);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(r, 1);
}

// Conversion must be inverse to within fs/8e6 on each range, and volts beyond full scale must clip
// to the end codes instead of wrapping.
TEST(Qmb136Protocol, VoltsAndCodesAreInverseAndClip) {
    for (int range = 0; range < 3; ++range) {
        double fs = qmb136_full_scale(range);
        for (double frac : {0.0, 0.5, -0.25, 0.999}) {
            double v = frac * fs;
            EXPECT_NEAR(qmb136_code_to_volts(qmb136_volts_to_code(v, range), range), v, fs / 8e6);
        }
        EXPECT_EQ(qmb136_volts_to_code(2 * fs, range), QMB136_CODE_FULL - 1);
        EXPECT_EQ(qmb136_volts_to_code(-2 * fs, range), -QMB136_CODE_FULL);
    }
    EXPECT_DOUBLE_EQ(qmb136_conversion_rate(2), 4000.0);
    EXPECT_DOUBLE_EQ(qmb136_conversion_rate(0), 0.0);
}

// Valid entries pack into three bytes; each rule of entryValid has one rejected case.
TEST(Qmb136Api, CreateLChannelPacksThreeBytesAndRejectsBadInput) {
    EXPECT_EQ(QMB136_CreateLChannel(QMB136_MODE_DC, 15, 2), 15 | 0 << 8 | 2 << 16);
    EXPECT_EQ(QMB136_CreateLChannel(QMB136_MODE_RES_FORWARD, 1, 0), 1 | 32 << 8);
    EXPECT_EQ(QMB136_CreateLChannel(QMB136_MODE_RES_REVERSE, 7, 1), 7 | 40 << 8 | 1 << 16);
    EXPECT_LT(QMB136_CreateLChannel(QMB136_MODE_RES_FORWARD, 8, 0), 0);
    EXPECT_LT(QMB136_CreateLChannel(3, 0, 0), 0);
    EXPECT_LT(QMB136_CreateLChannel(QMB136_MODE_DC, 16, 0), 0);
    EXPECT_LT(QMB136_CreateLChannel(QMB136_MODE_DC, 0, 3), 0);
}

// A record configured as QMB136_SetADC leaves it, without a module.
struct Configured {
    QMB136HANDLE m;
    explicit Configured(const std::vector<int32_t>& entries) {
        std::memset(&m, 0, sizeof m);
        QMB136_Init(&m);
        m.configuredCount = static_cast<int32_t>(entries.size());
        for (size_t k = 0; k < entries.size(); ++k)
            std::memcpy(m.configuredTable[k], &entries[k], 3);
    }
    // Close on a record never opened only closes its crate channel.
    ~Configured() { QMB136_Close(&m); }
};

// The layout decodeFrame expects: a mark holding the counter and entry count, then one data word
// per entry tagged with its index.
std::vector<uint32_t> frame(uint32_t counter, const std::vector<int32_t>& codes) {
    std::vector<uint32_t> f{qmb136_frame_mark(counter, static_cast<int>(codes.size()))};
    for (size_t k = 0; k < codes.size(); ++k)
        f.push_back(qmb136_data_word(codes[k], static_cast<int>(k)));
    return f;
}

// Flags 3 turn on both merging and volts, as the expected results show. Flags 0 gives three
// unmerged values in millivolts.
TEST(Qmb136Api, ProcessDataMergesResistancePairsAndCancelsThermalEmf) {
    // Input 1 in DC (10 V range), input 2 as 250 ohm on the "400 Om" range (0,4 V ADC range).
    Configured c({QMB136_CreateLChannel(0, 0, 0), QMB136_CreateLChannel(32, 1, 0),
                  QMB136_CreateLChannel(40, 1, 0)});
    const double emf = 0.0003, r = 250.0;
    // Indices 0 and 1 are the forward and reverse currents of resistance range 0, the pair
    // frameValues divides by.
    c.m.current.value[0] = 0.0010020;  // forward
    c.m.current.value[1] = 0.0009980;  // reverse
    std::vector<int32_t> codes{qmb136_volts_to_code(1.25, 0),
                               qmb136_volts_to_code(r * 0.0010020 + emf, 2),
                               qmb136_volts_to_code(-r * 0.0009980 + emf, 2)};
    std::vector<uint32_t> words = frame(1, codes);
    double values[8];
    int n = static_cast<int>(words.size());
    // One frame of three entries: four words in.
    ASSERT_EQ(QMB136_ProcessData(&c.m, words.data(), values, &n, QMB136_CORR_FACTORY, 3), 0);
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(values[0], 1.25, 2e-6);
    EXPECT_NEAR(values[1], r, 0.01);
    EXPECT_EQ(QMB136_ValuesPerFrame(&c.m, 3), 2);

    n = static_cast<int>(words.size());  // without merging: three values, in millivolts
    ASSERT_EQ(QMB136_ProcessData(&c.m, words.data(), values, &n, QMB136_CORR_FACTORY, 0), 0);
    ASSERT_EQ(n, 3);
    EXPECT_NEAR(values[0], 1250.0, 2e-3);
    EXPECT_EQ(QMB136_ValuesPerFrame(&c.m, 0), 3);
}

// Indices 2 and 3 hold the gain and offset of range 1. Each code is built as gain·V + offset, so
// only the matching set gives back 1.5 V.
TEST(Qmb136Api, ProcessDataAppliesTheChosenCoefficientSet) {
    Configured c({QMB136_CreateLChannel(0, 3, 1)});
    c.m.factory.value[2] = 1.002;  // gain of range 1
    c.m.factory.value[3] = 0.001;  // offset of range 1
    c.m.self.value[2] = 0.998;
    c.m.self.value[3] = -0.002;
    const double volts = 1.5;
    std::vector<uint32_t> a = frame(0, {qmb136_volts_to_code(1.002 * volts + 0.001, 1)});
    std::vector<uint32_t> b = frame(1, {qmb136_volts_to_code(0.998 * volts - 0.002, 1)});
    double v;
    // Two words: the mark and one data word.
    int n = 2;
    ASSERT_EQ(QMB136_ProcessData(&c.m, a.data(), &v, &n, QMB136_CORR_FACTORY, 1), 0);
    EXPECT_NEAR(v, volts, 1e-6);
    n = 2;
    ASSERT_EQ(QMB136_ProcessData(&c.m, b.data(), &v, &n, QMB136_CORR_SELF, 1), 0);
    EXPECT_NEAR(v, volts, 1e-6);
}

// Ten words: a stray tail, then three frames of three words, received as 5, 3 and 2. The first
// call skips the tail, decodes frame 0 and carries frame 1's mark. The next two calls each
// complete one carried frame and carry the next mark, giving six values.
TEST(Qmb136Api, ProcessDataCompletesAFrameCutByAShortReceiveAndSkipsALeadingPart) {
    Configured c({QMB136_CreateLChannel(0, 0, 0), QMB136_CreateLChannel(0, 1, 0)});
    std::vector<uint32_t> words{qmb136_data_word(7, 1)};  // the tail of a frame begun before
    for (uint32_t f = 0; f < 3; ++f) {
        std::vector<uint32_t> one =
            frame(f, {static_cast<int32_t>(100 * f + 1), static_cast<int32_t>(100 * f + 2)});
        words.insert(words.end(), one.begin(), one.end());
    }
    double values[16];
    std::vector<double> got;
    for (auto [from, to] : {std::pair<int, int>{0, 5}, {5, 8}, {8, 10}}) {
        int n = to - from;
        ASSERT_EQ(QMB136_ProcessData(&c.m, words.data() + from, values, &n, QMB136_CORR_FACTORY, 0),
                  0);
        got.insert(got.end(), values, values + n);
    }
    ASSERT_EQ(got.size(), 6u);
    for (int f = 0; f < 3; ++f) {
        EXPECT_NEAR(got[2 * f], qmb136_code_to_volts(100 * f + 1, 0) * 1000.0, 1e-9);
        EXPECT_NEAR(got[2 * f + 1], qmb136_code_to_volts(100 * f + 2, 0) * 1000.0, 1e-9);
    }
}

// The second frame's mark reports three entries against two configured, so decodeFrame rejects it
// after the good frame.
TEST(Qmb136Api, ProcessDataRejectsAFrameOfAnotherConfiguration) {
    Configured c({QMB136_CreateLChannel(0, 0, 0), QMB136_CreateLChannel(0, 1, 0)});
    std::vector<uint32_t> good = frame(0, {1, 2});
    std::vector<uint32_t> other = frame(1, {1, 2, 3});
    good.insert(good.end(), other.begin(), other.end());
    double values[8];
    int n = static_cast<int>(good.size());
    EXPECT_EQ(QMB136_ProcessData(&c.m, good.data(), values, &n, QMB136_CORR_FACTORY, 0),
              QMB136_E_FRAME);
    EXPECT_EQ(n, 2);  // the good frame's values
}

// Init alone leaves the record closed, so module calls report QMB136_E_NOT_OPEN. Slot 17 fails the
// parameter check of QMB136_Open.
TEST(Qmb136Api, CallsOnAClosedRecordAnswerWithCodesAndTexts) {
    QMB136HANDLE m;
    std::memset(&m, 0, sizeof m);
    ASSERT_EQ(QMB136_Init(&m), 0);
    EXPECT_EQ(QMB136_SetADC(&m), QMB136_E_NOT_OPEN);
    EXPECT_EQ(QMB136_Calibrate(&m), QMB136_E_NOT_OPEN);
    EXPECT_EQ(QMB136_Start(&m), QMB136_E_NOT_OPEN);
    EXPECT_EQ(QMB136_Open(&m, 0, 0, "X", 17), QMB136_E_PARAM);
    EXPECT_STREQ(QMB136_GetErrorString(QMB136_E_FRAME), "QMB136: malformed data frame");
    // One table: the crate API names the library's codes too.
    EXPECT_STREQ(QMB_GetErrorString(QMB136_E_NO_ANSWER), "QMB136: no answer from the module");
    EXPECT_STREQ(QMB136_GetErrorString(QMB_E_IN_USE), QMB_GetErrorString(QMB_E_IN_USE));
    int n = 0;
    double v;
    uint32_t w = 0;
    // With n = 0 words, an unconfigured record still reports QMB136_E_NOT_CONFIGURED.
    EXPECT_EQ(QMB136_ProcessData(&m, &w, &v, &n, 1, 3), QMB136_E_NOT_CONFIGURED);
}

}  // namespace
