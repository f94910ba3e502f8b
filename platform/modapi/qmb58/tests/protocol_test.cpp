// The QMB58 word protocol: command words, sample words in both formats, scales and limits.
#include <gtest/gtest.h>

#include <cmath>

#include "qmb58_protocol.h"

namespace {

// A command word built from a code, slot 6 and data 0x2D gives each of the three back and counts
// as an answer, not as data.
TEST(Qmb58Protocol, CommandWordsCarrySlotCodeAndDataAndAreAnswers) {
    uint32_t w = qmb58_command(QMB58_CMD_CONFIG_CH, 6, 0x2D);
    EXPECT_TRUE(qmb58_is_answer(w));
    EXPECT_FALSE(qmb58_is_data(w));
    EXPECT_EQ(qmb58_word_code(w), QMB58_CMD_CONFIG_CH);
    EXPECT_EQ(qmb58_word_slot(w), 6);
    EXPECT_EQ(qmb58_word_data(w), 0x2Du);
}

// Sample words are never taken for answers, whatever their code bits hold: the receiver filters
// command answers out of the data stream by this test alone.
TEST(Qmb58Protocol, SampleWordsAreNeverAnswers) {
    // 0x7FFFF and -0x80000 are the two ends of the 20-bit code range; the other codes fill
    // different code bits.
    const int32_t codes[] = {0, 1, -1, 0x7FFFF, -0x80000, 0x8000, 0x12345};
    for (int32_t code : codes) {
        for (int ch = 0; ch < 4; ++ch) {
            uint32_t w20 = qmb58_encode_20(code, ch, 1);
            EXPECT_FALSE(qmb58_is_answer(w20)) << code;
            EXPECT_TRUE(qmb58_is_data(w20));
            uint32_t w24[2];
            // Multiplying by 16 moves a 20-bit code into the 24-bit range: 0x7FFFF * 16 =
            // 0x7FFFF0, and -0x80000 * 16 = -0x800000, the lowest 24-bit code. Both words of each
            // pair are checked.
            qmb58_encode_24(code * 16, ch, 0, 200, w24);
            EXPECT_FALSE(qmb58_is_answer(w24[0]));
            EXPECT_FALSE(qmb58_is_answer(w24[1]));
        }
    }
}

TEST(Qmb58Protocol, SampleWordsRoundTrip) {
    struct Case {
        int32_t code20, code24;
        int channel, overload;
        uint32_t counter;
    };
    // Decoding gives no counter back, so only code, channel and overload are compared.
    const Case cases[] = {
        {0, 0, 0, 0, 0},     {0x7FFFF, 0x7FFFFF, 3, 1, 255}, {-0x80000, -0x800000, 1, 1, 7},
        {-1, -1, 2, 0, 128}, {12345, -4567890, 0, 0, 300},  // the counter wraps at 256
    };
    for (const Case& c : cases) {
        int32_t code = 0;
        // ch and ov start at -1, so a decoder that left them untouched would fail the checks.
        int ch = -1, ov = -1;
        ASSERT_EQ(
            qmb58_decode_20(qmb58_encode_20(c.code20, c.channel, c.overload), &code, &ch, &ov), 0);
        EXPECT_EQ(code, c.code20);
        EXPECT_EQ(ch, c.channel);
        EXPECT_EQ(ov, c.overload);
        uint32_t w[2];
        qmb58_encode_24(c.code24, c.channel, c.overload, c.counter, w);
        ASSERT_EQ(qmb58_decode_24(w[0], w[1], &code, &ch, &ov), 0);
        EXPECT_EQ(code, c.code24);
        EXPECT_EQ(ch, c.channel);
        EXPECT_EQ(ov, c.overload);
    }
}

TEST(Qmb58Protocol, MalformedSampleWordsAreRefused) {
    uint32_t w[2];
    qmb58_encode_24(1000, 2, 0, 5, w);
    int32_t code;
    int ch, ov;
    struct Case {
        const char* what;
        uint32_t a, b;
    };
    // Each case changes one thing in a valid pair: the word order, bit 16 of the second word, or
    // bit 8 of the first. The others set the second word's channel to 1 while the first says 2, or
    // put a command word first, and each must give -1.
    const Case cases24[] = {
        {"words swapped", w[1], w[0]},
        {"check damaged", w[0], w[1] ^ 0x10000u},
        {"code damaged", w[0] ^ 0x100u, w[1]},
        {"channels differ", w[0], (w[1] & ~3u) | 1u},
        {"answer word", qmb58_command(QMB58_CMD_STOP, 1, 0), w[1]},
    };
    for (const Case& c : cases24)
        EXPECT_EQ(qmb58_decode_24(c.a, c.b, &code, &ch, &ov), -1) << c.what;
    // The 20-bit decoder refuses the second word of a 24-bit pair.
    EXPECT_EQ(qmb58_decode_20(w[1], &code, &ch, &ov), -1) << "second word of a 24-bit sample";
    EXPECT_EQ(qmb58_decode_20(qmb58_encode_20(5, 0, 0) | 0x100u, &code, &ch, &ov), -1)
        << "bits 8-11 set";
}

TEST(Qmb58Protocol, ClampMarksOverloadAtBothEnds) {
    struct Case {
        double code;
        int bits;
        int32_t want;
        int overload;
    };
    // Codes round to the nearest integer (0.4 to 0, -0.6 to -1) and are clipped to -2^(bits-1) ..
    // 2^(bits-1) - 1. Overload is set only when clipping happens, so -524288 passes with 0 while
    // 524288 and -524289 get 1.
    const Case cases[] = {
        {0.4, 20, 0, 0},           {-0.6, 20, -1, 0},           {524287.0, 20, 524287, 0},
        {524288.0, 20, 524287, 1}, {-524288.0, 20, -524288, 0}, {-524289.0, 20, -524288, 1},
        {1e12, 24, 8388607, 1},    {-1e12, 24, -8388608, 1},
    };
    for (const Case& c : cases) {
        int ov = -1;
        EXPECT_EQ(qmb58_clamp_code(c.code, c.bits, &ov), c.want) << c.code;
        EXPECT_EQ(ov, c.overload) << c.code;
    }
}

TEST(Qmb58Protocol, FullScaleAndVoltsPerInputKind) {
    struct Case {
        int range, icp, format;
        int32_t code;
        double volts;
    };
    // 2^19, the top of the 20-bit span, reads 10 V at range 1 and 2^18 reads 1 V at range 0, both
    // without ICP. With ICP, -2^23 reads -5 V at range 1 and 2^21, a quarter of the 24-bit span,
    // reads 0.25 V at range 0.
    const Case cases[] = {
        {1, 0, QMB58_FORMAT_20BIT, 1 << 19, 10.0},
        {0, 0, QMB58_FORMAT_20BIT, 1 << 18, 1.0},
        {1, 1, QMB58_FORMAT_24BIT, -(1 << 23), -5.0},
        {0, 1, QMB58_FORMAT_24BIT, 1 << 21, 0.25},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(qmb58_code_volts(c.code, c.format, c.range, c.icp), c.volts)
            << c.range << c.icp;
}

TEST(Qmb58Protocol, RatesAndTheChannelLimitOfThe24BitFormat) {
    EXPECT_DOUBLE_EQ(qmb58_rate_hz(0), 117187.5);
    EXPECT_DOUBLE_EQ(qmb58_rate_hz(9), 4882.8125);
    EXPECT_DOUBLE_EQ(qmb58_rate_hz(15), 610.3515625);
    // Only rate codes 0 to 15 have a rate; any code outside them gives 0.0.
    EXPECT_EQ(qmb58_rate_hz(16), 0.0);
    EXPECT_EQ(qmb58_rate_hz(-1), 0.0);
    struct Case {
        int format, code, limit;
    };
    // Format 1 allows 2 channels at rate code 0, 3 at code 1 and all 4 from code 2 on. Format 0
    // allows 4 at codes 0 and 1.
    const Case cases[] = {{1, 0, 2}, {1, 1, 3}, {1, 2, 4}, {1, 15, 4}, {0, 0, 4}, {0, 1, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(qmb58_channel_limit(c.format, c.code), c.limit) << c.format << " " << c.code;
}

}  // namespace
