// Word protocol and pure conversions of the QMB229 module API (no server involved).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "QMB229API.h"
#include "qmb229_protocol.h"

namespace {

// The calibration's code formulas, written out independently of the module's correction.
int fullScale(int r) { return ((1 << (r % 4)) * 10) / (1 << (r / 4)); }
// Scales x so that fullScale(r) maps to 8388608 (2^23), truncating toward zero; on range 5 (full
// scale 10) x = 5 gives 4194304.
int value2code(double x, int r) { return static_cast<int>(8388608.0 * x / fullScale(r)); }
// Builds the scale and offset codes from a slope g = (u1 - u3) / (m1 - m3), true over measured,
// and a third point (u2, m2) that fixes the offset.
void calcCoeffs(int r, double u1, double u3, double m1, double m3, double u2, double m2, int* scale,
                int* offset) {
    // The scale rounds by adding 0.5 and truncating, while the offset below rounds half away from
    // zero.
    double g = (u1 - u3) / (m1 - m3);
    *scale = static_cast<int>(std::trunc(5848298.0 * g + 0.5));
    // h and l are the measured and the true third-point voltage, each as a code of range r.
    double h = value2code(m2, r), l = value2code(u2, r);
    // Ranges 0-3 use h - l/g and ranges 4-7 use (h*g - l) halved, both centred on 8388608. With no
    // offset error the term is zero apart from truncation, so the offset is 8388608.
    double t = r < 4 ? 4194304.0 * (h - l / g) / 5848298.0 + 8388608.0
                     : 4194304.0 * (h * g - l) / 5848298.0 / 2.0 + 8388608.0;
    *offset = static_cast<int>(t < 0 ? std::trunc(t - 0.5) : std::trunc(t + 0.5));
}

// Bit 5 (0x20) is the parity bit, the only difference between 0x82FA and 0x82DA. The flips below
// show that parity covers the data bits but not the slot bits.
TEST(Qmb229Protocol, CommandWordCarriesParityInBit5) {
    EXPECT_EQ(qmb229_command(QMB229_CMD_READ_TYPE, 3, 0), 0x82FAu);  // 0x82DA before parity
    uint32_t w = qmb229_command(QMB229_CMD_READ_TYPE, 3, 0x1234);
    EXPECT_EQ(qmb229_check_parity(w), 0);
    EXPECT_EQ(qmb229_check_parity(w ^ QMB229_PARITY_BIT), 1);
    EXPECT_EQ(qmb229_check_parity(w ^ 0x00010000u), 1);  // a data bit flipped
    EXPECT_EQ(qmb229_check_parity(w ^ 0x00000100u), 0);  // slot bits take no part
    EXPECT_EQ(qmb229_word_slot(w), 3);
    EXPECT_EQ(qmb229_word_data(w), 0x1234u);
    // A built command word is expected to pass qmb229_is_answer too.
    EXPECT_TRUE(qmb229_is_answer(w));
}

// Length is counted in bytes through size(), so letters encoded as multibyte sequences count once
// per byte. The rejected cases are empty, 17 bytes, a tab, 0x7F and a NUL byte, while bytes 0x80
// and above are taken.
TEST(Qmb229Protocol, SerialTextsTheModuleTakes) {
    struct Case {
        std::string text;
        bool taken;
    } cases[] = {
        {"229M1-0001", true}, {"АБВГДЕЖ1", true}, {std::string(16, 'x'), true},
        {"\x80\xFF", true},   {"", false},        {std::string(17, 'x'), false},
        {"A\tB", false},      {"AB\x7F", false},  {std::string(1, '\0'), false},
    };
    // std::string keeps an embedded NUL in size(), so the last case passes one zero byte, not an
    // empty text.
    for (const auto& c : cases)
        EXPECT_EQ(qmb229_serial_acceptable(c.text.data(), c.text.size()), c.taken ? 1 : 0)
            << c.text;
}

TEST(Qmb229Protocol, Crc16Xmodem) {
    const uint8_t abc[] = {'a', 'b', 'c'};
    // 0x31C3 for "123456789" below is the standard CRC-16/XMODEM check value.
    EXPECT_EQ(qmb229_crc16(abc, 3), 0x9DD6);
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(qmb229_crc16(check, 9), 0x31C3);
}

TEST(Qmb229Protocol, PairRoundTripAndCorruption) {
    // Zero, ±1, ±2^23, both int32 limits and a mixed bit pattern, so every bit of the code must
    // survive the split into two words.
    const int32_t codes[] = {0, 1, -1, 8388608, -8388608, 2147483647, -2147483647 - 1, 0x12345678};
    for (int32_t code : codes) {
        uint32_t p[2];
        qmb229_encode_pair(code, 5, 200, p);
        EXPECT_NE(p[0] & 0xF000u, 0x8000u);  // never mistaken for an answer
        EXPECT_NE(p[1] & 0xF000u, 0x8000u);
        int32_t back;
        int ch;
        ASSERT_EQ(qmb229_decode_pair(p[0], p[1], &back, &ch), 0);
        EXPECT_EQ(back, code);
        EXPECT_EQ(ch, 5);
        EXPECT_EQ(qmb229_decode_pair(p[1], p[0], &back, &ch), -1);  // swapped
        EXPECT_EQ(qmb229_decode_pair(p[0], p[1] ^ 0x00010000u, &back, &ch),
                  -1);                                                       // damaged low half
        EXPECT_EQ(qmb229_decode_pair(p[0] ^ 0x100u, p[1], &back, &ch), -1);  // channel mismatch
    }
}

// The expected table matches fullScale above, for example r = 5 gives 20 / 2 = 10 mV.
TEST(Qmb229Protocol, FullScaleAndOffsetFactor) {
    const int expected[] = {10, 20, 40, 80, 5, 10, 20, 40};
    for (int r = 0; r < 8; ++r) EXPECT_EQ(qmb229_full_scale_mv(r), expected[r]);
    // 0.7171837003 is 4194304 / 5848298, the factor in calcCoeffs' offset. Range 5 gives half of
    // it, matching the extra division by 2.0 for ranges 4-7.
    EXPECT_NEAR(qmb229_offset_factor(0), 0.7171837003, 1e-10);
    EXPECT_NEAR(qmb229_offset_factor(5), 0.3585918501, 1e-10);
    EXPECT_DOUBLE_EQ(qmb229_apply_codes(3.25, 2, QMB229_CODE_MID, QMB229_SCALE_UNIT),
                     3.25);  // identity codes
}

// The module's correction undoes raw = gain * u + offset for the codes the calibration computes,
// on every range, to far better than a microvolt.
TEST(Qmb229Protocol, CorrectionIsTheInverseOfTheCodeFormulas) {
    // Gains just below, at and just above 1.
    const double gains[] = {0.996, 1.0, 1.0037};
    for (int r = 0; r < 8; ++r) {
        // span is 10 << (r % 4): 10, 20, 40 or 80 in each half of the ranges.
        const double span = 10 << (r % 4);
        for (double gain : gains) {
            for (double offsetFraction : {-0.003, 0.0, 0.0021}) {
                const double offset = offsetFraction * span;
                auto raw = [&](double u) { return gain * u + offset; };
                // Ranges 0-3 calibrate at ±0.9 span with point 2 at 0. Ranges 4-7 use the single
                // low point 0.045 span as both point 2 and point 3.
                double u1 = 0.9 * span, u2 = r < 4 ? 0.0 : 0.045 * span,
                       u3 = r < 4 ? -0.9 * span : u2;
                int scale, off;
                calcCoeffs(r, u1, u3, raw(u1), raw(u3), u2, raw(u2), &scale, &off);
                if (r >= 4) {  // two-point ranges: the slope comes from points 1 and 2
                    calcCoeffs(r, u1, u2, raw(u1), raw(u2), u2, raw(u2), &scale, &off);
                }
                // A negative input, a near-zero one and two positive ones, including 0.95 span,
                // beyond the calibration points.
                for (double u : {-0.5 * span, 0.01, 0.37 * span, 0.95 * span}) {
                    // Both codes are masked to the 24 bits that qmb229_apply_codes takes.
                    double corrected =
                        qmb229_apply_codes(raw(u), r, static_cast<uint32_t>(off) & 0xFFFFFFu,
                                           static_cast<uint32_t>(scale) & 0xFFFFFFu);
                    // In millivolts, 1e-4 is 0.1 µV.
                    EXPECT_NEAR(corrected, u, 1e-4)
                        << "range " << r << " gain " << gain << " offset " << offset;
                }
            }
        }
    }
}

// The channel argument comes first, then range, then bridge mode. Rejected with a negative value:
// channel 0 or 9, range 8, bridge mode 7.
TEST(Qmb229Api, LogicalChannelWords) {
    int32_t w = QMB229_CreateLChannel2(3, 5, 4);
    EXPECT_EQ(w & 0xF, 2);          // channel - 1
    EXPECT_EQ((w >> 4) & 0xF, 4);   // bridge mode
    EXPECT_EQ((w >> 16) & 0xF, 6);  // range + 1
    EXPECT_EQ(QMB229_CreateLChannel(8, 7), QMB229_CreateLChannel2(8, 7, 0));
    EXPECT_LT(QMB229_CreateLChannel(0, 0), 0);
    EXPECT_LT(QMB229_CreateLChannel(9, 0), 0);
    EXPECT_LT(QMB229_CreateLChannel(1, 8), 0);
    EXPECT_LT(QMB229_CreateLChannel2(1, 0, 7), 0);
}

// Two logical channels: channel 1 on range 0 (10 mV) and channel 4 on range 3 (80 mV).
class ProcessData : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QMB229_Init(&m), 0);
        m.channelCount = 2;
        m.channelTable[0] = QMB229_CreateLChannel(1, 0);  // +-10 mV
        m.channelTable[1] = QMB229_CreateLChannel(4, 3);  // +-80 mV
    }
    // Each set adds two pairs tagged with table positions 0 and 1. Their codes are 4194304 + s
    // (half scale) and -2097152 + s (minus a quarter), and s is passed as the third argument.
    std::vector<uint32_t> sampleSets(int sets) {
        std::vector<uint32_t> w;
        for (int s = 0; s < sets; ++s)
            for (int c = 0; c < 2; ++c) {
                uint32_t p[2];
                qmb229_encode_pair((c == 0 ? 4194304 : -2097152) + s, c, static_cast<uint32_t>(s),
                                   p);
                w.push_back(p[0]);
                w.push_back(p[1]);
            }
        return w;
    }
    QMB229HANDLE m;
};

// Three sets make 12 words, which are 6 pairs and so 6 values.
TEST_F(ProcessData, ConvertsPairsToVoltsChannelInterleaved) {
    auto words = sampleSets(3);
    double v[16];
    int count = static_cast<int>(words.size());
    ASSERT_EQ(QMB229_ProcessData(&m, words.data(), v, &count, 1), 0);
    ASSERT_EQ(count, 6);
    EXPECT_NEAR(v[0], 0.005, 1e-12);   // half of 10 mV, in volts
    EXPECT_NEAR(v[1], -0.020, 1e-12);  // a quarter of 80 mV, negative
    // v[2] is set 1 on channel 0: code 4194305 times 10 mV / 2^23, then / 1000 for volts.
    EXPECT_NEAR(v[2], (4194304.0 + 1) * 10 / 8388608 / 1000, 1e-15);
    count = 4;
    // The last argument 0 returns millivolts, so the half-scale code reads 5.0.
    ASSERT_EQ(QMB229_ProcessData(&m, words.data(), v, &count, 0), 0);
    EXPECT_NEAR(v[0], 5.0, 1e-12);  // millivolts
}

// Counts round down to whole pairs without an error: 5 words give 2 values and 1 word gives none.
TEST_F(ProcessData, NeverMoreValuesThanPairs) {
    auto words = sampleSets(2);
    double v[16];
    int count = 5;  // two pairs and half of a third
    ASSERT_EQ(QMB229_ProcessData(&m, words.data(), v, &count, 1), 0);
    EXPECT_EQ(count, 2);
    count = 1;
    ASSERT_EQ(QMB229_ProcessData(&m, words.data(), v, &count, 1), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(ProcessData, MalformedOrMisalignedPairIsAnErrorWithText) {
    auto words = sampleSets(2);
    double v[16];
    auto damaged = words;
    // Word 5 is the second word of pair 2 (set 1, channel 0), so pairs 0 and 1 convert before the
    // error.
    damaged[5] ^= 0x00400000u;
    int count = static_cast<int>(damaged.size());
    EXPECT_EQ(QMB229_ProcessData(&m, damaged.data(), v, &count, 1), QMB229_E_PAIR);
    EXPECT_EQ(count, 2);  // the values before the bad pair
    EXPECT_STRNE(QMB229_GetErrorString(QMB229_E_PAIR), "");
    count = static_cast<int>(words.size()) - 2;  // starts with channel 1 where channel 0 belongs
    EXPECT_EQ(QMB229_ProcessData(&m, words.data() + 2, v, &count, 1), QMB229_E_SEQUENCE);
    EXPECT_EQ(count, 0);
}

TEST(Qmb229Api, ProcessDataTestFollowsCountersAcrossCalls) {
    QMB229HANDLE m;
    ASSERT_EQ(QMB229_Init(&m), 0);
    std::vector<uint32_t> w;
    for (uint32_t c = 0xFFFE; c < 0x10004; ++c)
        w.push_back(qmb229_test_word(c));  // wraps through 0
    double v[16];
    int bad = -1, count = 3;
    ASSERT_EQ(QMB229_ProcessDataTest(&m, w.data(), v, &count, 0, &bad), 0);
    count = 3;
    ASSERT_EQ(QMB229_ProcessDataTest(&m, w.data() + 3, v, &count, 0, &bad), 0);
    // This word was built from 0x10001 and reads 1.0. The value is therefore the counter's low 16
    // bits, and the state carried over from the first call accepted it.
    EXPECT_EQ(v[0], 1.0);
    std::vector<uint32_t> gap = {qmb229_test_word(7), qmb229_test_word(8), qmb229_test_word(10)};
    count = 3;
    EXPECT_EQ(QMB229_ProcessDataTest(&m, gap.data(), v, &count, 0, &bad), QMB229_E_SEQUENCE);
    EXPECT_EQ(bad, 0);  // 7 does not follow 5
    count = 3;
    EXPECT_EQ(QMB229_ProcessDataTest(&m, gap.data() + 1, v, &count, 0, &bad), QMB229_E_SEQUENCE);
    EXPECT_EQ(bad, 1);  // resynchronised on 8, then 10 is a gap
}

// Module codes share the crate API's text table, so a crate code reads the same through either
// function.
TEST(Qmb229Api, ErrorTextsAndVersion) {
    EXPECT_STREQ(QMB229_GetErrorString(QMB_E_IN_USE), QMB_GetErrorString(QMB_E_IN_USE));
    EXPECT_STRNE(QMB229_GetErrorString(QMB229_E_BUSY), QMB229_GetErrorString(QMB229_E_ACCESS));
    uint32_t v = 0;
    ASSERT_EQ(QMB229_GetDllVersion(&v), 0);
    // The major version is in the top byte.
    EXPECT_EQ(v >> 24, 1u);
    QMB229HANDLE m;
    ASSERT_EQ(QMB229_Init(&m), 0);
    EXPECT_EQ(m.size, QMB229_RECORD_SIZE);
    EXPECT_NE(QMB229_IsOpened(&m), 0);
    // A record that has only been initialised reports not open.
    EXPECT_EQ(QMB229_SetADC(&m), QMB229_E_NOT_OPEN);
}

}  // namespace
