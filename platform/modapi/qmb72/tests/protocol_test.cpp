// Word protocol and frame conversion of the QMB72 module API (no server involved).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QMB72API.h"
#include "qmb72_protocol.h"

namespace {

// Each case gives the arguments and the expected 32-bit word; 0 is the word for refused arguments.
TEST(Qmb72Protocol, LogicalChannelWords) {
    struct Case {
        int channel;
        double upper, lower;
        int range, mode, band;
        uint32_t word;
    } cases[] = {
        // ±0.1 V of 10 V is code ±20; mode 1 at bit 6.
        {1, 0.1, -0.1, 0, 1, 0, 0xFEC01440u},
        // ±0.01 V of 1 V is code ±20 too; range bit 4, band bit 5, channel 16 in bits 0-3.
        {16, 0.01, -0.01, 1, 1, 1, 0xFEC0147Fu},
        // Thresholds beyond the range are clipped to full scale (±2047).
        {3, 25.0, -25.0, 0, 1, 1, 0x8017FF62u},
        {0, 0.1, -0.1, 0, 1, 0, 0},   // channel outside 1..16
        {17, 0.1, -0.1, 0, 1, 0, 0},  // channel outside 1..16
        {1, 0.1, -0.1, 2, 1, 0, 0},   // range
        {1, 0.1, -0.1, 0, 1, 2, 0},   // band
        {1, 0.1, -0.1, 0, 0, 0, 0},   // mode
        {1, 0.1, -0.1, 0, 2, 0, 0},   // mode
    };
    for (const Case& c : cases) {
        // The channel number marks which case failed.
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(QMB72_CreateLChannelEx(c.channel, &c.upper, &c.lower, c.range, c.mode, c.band),
                  c.word);
    }
    const double t = 0.1;
    // A NULL threshold pointer gives 0 rather than a crash.
    EXPECT_EQ(QMB72_CreateLChannelEx(1, nullptr, &t, 0, 1, 0), 0u);
    EXPECT_EQ(QMB72_CreateLChannelEx(1, &t, nullptr, 0, 1, 0), 0u);
    // The word carries what the module needs back out.
    const uint32_t w = 0xFEC0147Fu;
    EXPECT_EQ(qmb72_lchannel_channel(w), 16);
    EXPECT_EQ(qmb72_lchannel_band(w), 1);
    // On the 1 V range a code step is 1/2047 V, so the decoded thresholds must lie within half of
    // that.
    EXPECT_NEAR(qmb72_lchannel_upper(w), 0.01, 0.5 / 2047);  // half a code step
    EXPECT_NEAR(qmb72_lchannel_lower(w), -0.01, 0.5 / 2047);
}

// Positive times round to the nearest unit but never below 1 (14 ms is 1, 15 ms is 2); 0 and
// negative times give 0; anything from 200000 ms up stays at 20000.
TEST(Qmb72Protocol, GateTimesAndFrameFactors) {
    const std::pair<int, uint32_t> gates[] = {{1, 1},          {14, 1},        {15, 2}, {19, 2},
                                              {20, 2},         {1000, 100},    {0, 0},  {-5, 0},
                                              {200000, 20000}, {300000, 20000}};
    for (auto [ms, units] : gates) EXPECT_EQ(qmb72_gate_units(ms), units) << ms;
    // Header and five words per channel in whole units of 32 words.
    const std::pair<int, uint32_t> factors[] = {{0, 1}, {6, 1}, {7, 2}, {12, 2}, {13, 3}, {16, 3}};
    for (auto [channels, factor] : factors)
        EXPECT_EQ(qmb72_frame_factor(channels), factor) << channels;
}

// The check refuses two logical channels on one physical channel whatever their band, inverted
// thresholds, mode 0, a gate of 0 or above the maximum, and counts outside 0..16.
TEST(Qmb72Protocol, ConfigurationCheck) {
    const uint32_t ch1 = 0xFEC01440u, ch16 = 0xFEC0147Fu;
    const uint32_t ch1Again = 0xFEC01460u;  // channel 1, other band
    const uint32_t inverted = 0x014FEC40u;  // lower +20 above upper -20
    const uint32_t noMode = 0xFEC01400u;    // mode 0
    struct Case {
        std::vector<uint32_t> words;
        int count;
        uint32_t gate, result;
    } cases[] = {
        {{ch1, ch16}, 2, 100, 0},
        {{}, 0, 1, 0},  // no channel at all: configured, frames carry nothing
        {{ch1}, 1, 0, QMB72_ERR_CONFIG},
        {{ch1}, 1, QMB72_GATE_UNITS_MAX + 1, QMB72_ERR_CONFIG},
        {{ch1, ch1Again}, 2, 100, QMB72_ERR_CONFIG},
        {{inverted}, 1, 100, QMB72_ERR_CONFIG},
        {{noMode}, 1, 100, QMB72_ERR_CONFIG},
        {{ch1}, 17, 100, QMB72_ERR_CONFIG},
        {{ch1}, -1, 100, QMB72_ERR_CONFIG},
    };
    // Results are the module's ERR codes, not library E codes, since the check reproduces the
    // module's own test.
    for (const Case& c : cases)
        EXPECT_EQ(qmb72_config_check(c.words.data(), c.count, c.gate), c.result)
            << c.count << " " << c.gate;
}

// A record as QMB72_Config leaves it for channels 3 and 16 (one frame is 32 words).
struct Configured {
    // The fields are filled by hand as QMB72_Config would leave them, with no server; QMB72_Init
    // runs first so the record passes the size check and QMB72_Close succeeds on it unopened.
    QMB72HANDLE m;
    Configured() {
        std::memset(&m, 0, sizeof m);
        QMB72_Init(&m);
        m.configured = 1;
        m.appliedCount = 2;
        m.applied[0] = 0xFEC01442u;  // channel 3
        m.applied[1] = 0xFEC0147Fu;  // channel 16
        // One header and 2 × 5 channel words make 11, within one 32-word unit.
        m.frameFactor = 1;
    }
    ~Configured() { QMB72_Close(&m); }
};

// Channel 3: 1000 periods in 10^8 ticks (1 kHz); channel 16: no whole period (0 Hz).
std::vector<uint32_t> literalFrame() {
    // Each count is two 24-bit halves, high then low: channel 3 has periods 0:0x3E8 = 1000 and
    // ticks 0x05:0xF5E100 = 100000000.
    std::vector<uint32_t> w = {0xC0001102u,  // header
                               0x90000002u, 0xA0000000u, 0xA10003E8u, 0xA2000005u, 0xA3F5E100u,
                               0x9000000Fu, 0xA0000000u, 0xA1000000u, 0xA2000000u, 0xA3000000u};
    // The remaining words up to 32 are fill.
    w.resize(32, 0xF0000000u);
    return w;
}

TEST(Qmb72Api, ProcessDataGivesOneFrequencyPerLogicalChannel) {
    Configured r;
    std::vector<uint32_t> words = literalFrame();
    // Channel 3 again with 12345678 periods in 2^32 + 7 ticks: the 48-bit counts.
    std::vector<uint32_t> second = literalFrame();
    // Periods 0xBC614E = 12345678, ticks 0x000100:0x000007 = 2^32 + 7.
    second[3] = 0xA1BC614Eu;
    second[4] = 0xA2000100u;
    second[5] = 0xA3000007u;
    words.insert(words.end(), second.begin(), second.end());
    double hz[5] = {-1, -1, -1, -1, -1};
    // 64 words are two frames, which give 2 × 2 = 4 values.
    int count = 64;
    ASSERT_EQ(QMB72_ProcessData(&r.m, words.data(), nullptr, hz, &count), 0);
    ASSERT_EQ(count, 4);
    EXPECT_DOUBLE_EQ(hz[0], 1000.0);
    EXPECT_EQ(hz[1], 0.0);
    // The frequency is periods × 10^8 / ticks, so the tick counter runs at 10^8 per second.
    EXPECT_DOUBLE_EQ(hz[2], 12345678.0 * 1e8 / 4294967303.0);
    EXPECT_EQ(hz[3], 0.0);
    // The fifth element stays -1: nothing is written past the returned count.
    EXPECT_EQ(hz[4], -1);
}

TEST(Qmb72Api, ProcessDataRefusesWhatIsNotAFrameOfTheAppliedConfiguration) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, uint32_t>> replaced;  // word index, new word
        int count;
        int result;
    } cases[] = {
        {"header names three channels", {{0, 0xC0001103u}}, 32, QMB72_E_FRAME},
        {"header of a longer frame", {{0, 0xC0001202u}}, 32, QMB72_E_FRAME},
        {"header with a reserved bit set", {{0, 0xC0001182u}}, 32, QMB72_E_FRAME},
        {"tag of another channel", {{1, 0x90000003u}}, 32, QMB72_E_FRAME},
        {"counts out of order", {{3, 0xA00003E8u}}, 32, QMB72_E_FRAME},
        {"periods without ticks", {{4, 0xA2000000u}, {5, 0xA3000000u}}, 32, QMB72_E_FRAME},
        {"a data word where fill belongs", {{20, 0xA1000001u}}, 32, QMB72_E_FRAME},
        {"a frame cut short", {}, 31, QMB72_E_FRAME_SIZE},
        {"no words", {}, 0, QMB72_E_FRAME_SIZE},
    };
    // Each case alters one literal frame; a refused call must leave both hz and count as they
    // were.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Configured r;
        std::vector<uint32_t> words = literalFrame();
        for (auto [index, word] : c.replaced) words[static_cast<size_t>(index)] = word;
        double hz[2] = {-1, -1};
        int count = c.count;
        EXPECT_EQ(QMB72_ProcessData(&r.m, words.data(), nullptr, hz, &count), c.result);
        EXPECT_EQ(hz[0], -1);  // nothing written
        EXPECT_EQ(count, c.count);
    }
    Configured r;
    std::vector<uint32_t> words = literalFrame();
    double hz[2];
    int count = 32;
    uint32_t marks[32];
    // A non-NULL timeMarks is refused with QMB72_E_PARAM.
    EXPECT_EQ(QMB72_ProcessData(&r.m, words.data(), marks, hz, &count), QMB72_E_PARAM);
    r.m.configured = 0;
    // Without the configured flag the applied channels are not used.
    EXPECT_EQ(QMB72_ProcessData(&r.m, words.data(), nullptr, hz, &count), QMB72_E_NOT_CONFIGURED);
}

// lchannels now names one channel, but decoding still follows the two applied ones, so 2 values
// result.
TEST(Qmb72Api, ProcessDataUsesTheAppliedChannelsNotTheRecordBeingRewritten) {
    Configured r;
    // The program rewrites the logical channels before its next QMB72_Config.
    r.m.lchannelCount = 1;
    r.m.lchannels[0] = 0xFEC01440u;
    std::vector<uint32_t> words = literalFrame();
    double hz[2];
    int count = 32;
    ASSERT_EQ(QMB72_ProcessData(&r.m, words.data(), nullptr, hz, &count), 0);
    EXPECT_EQ(count, 2);
}

TEST(Qmb72Protocol, BuiltFramesCheckBackWithTheirCounts) {
    const uint32_t lchannels[QMB72_CHANNELS] = {0xFEC01440u, 0xFEC01447u, 0xFEC0147Fu};
    // 0, 1 and 3 channels all fit in one 32-word unit.
    for (int n : {0, 1, 3}) {
        SCOPED_TRACE(n);
        // 0xFFFFFFFFFFFF is the largest 48-bit count; 1 << 50 periods are beyond it and come back
        // clipped to QMB72_COUNT_MAX.
        qmb72_counts in[3] = {{1, 2}, {0xFFFFFFFFFFFFull, 0x123456789ABull}, {1ull << 50, 5}};
        std::vector<uint32_t> frame(3 * QMB72_FRAME_UNIT_WORDS, 0);
        const int size = qmb72_build_frame(7, lchannels, in, n, frame.data());
        EXPECT_EQ(size, 32);
        qmb72_counts out[3] = {};
        EXPECT_EQ(qmb72_check_frame(frame.data(), size, lchannels, n, out), 0);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(out[i].periods, i == 2 ? QMB72_COUNT_MAX : in[i].periods);  // clipped
            EXPECT_EQ(out[i].ticks, in[i].ticks);
        }
        // A length one word short is refused with a nonzero result, here the frame's expected
        // size.
        EXPECT_EQ(qmb72_check_frame(frame.data(), size - 1, lchannels, n, out), size);
    }
}

TEST(Qmb72Api, CallsOnARecordThatIsNotOpen) {
    QMB72HANDLE m;
    std::memset(&m, 0, sizeof m);
    // Init alone sets the size but opens nothing.
    ASSERT_EQ(QMB72_Init(&m), 0);
    EXPECT_EQ(m.size, QMB72_RECORD_SIZE);
    EXPECT_EQ(QMB72_IsOpened(&m), QMB72_E_NOT_OPEN);
    EXPECT_EQ(QMB72_Config(&m), QMB72_E_NOT_OPEN);
    EXPECT_EQ(QMB72_Start(&m), QMB72_E_NOT_OPEN);
    uint8_t table[QMB72_MEZZ_TABLE_SIZE];
    EXPECT_EQ(QMB72_GetMezzaninesInfo(&m, table), QMB72_E_NOT_OPEN);
    uint32_t words[4];
    EXPECT_EQ(QMB72_Recv(&m, words, nullptr, 4, 0), QMB72_E_NOT_OPEN);
    // The arguments are otherwise valid, so the firmware name alone is what refuses the call.
    EXPECT_EQ(QMB72_Open(&m, 0, 0, "", 1, "qmb72.bin"), QMB72_E_FIRMWARE);
    EXPECT_EQ(QMB72_Open(&m, 0, 0x10000, "", 1, ""), QMB72_E_PARAM);
    EXPECT_EQ(QMB72_Open(&m, 0, 0, "", 17, ""), QMB72_E_PARAM);
    // Closing a record that was never opened succeeds, since no Stop runs.
    EXPECT_EQ(QMB72_Close(&m), 0);
    EXPECT_EQ(QMB72_Open(nullptr, 0, 0, "", 1, ""), QMB72_E_PARAM);
}

TEST(Qmb72Api, EveryCodeHasItsText) {
    // The loop takes the codes from QMB72_E_FIRMWARE to QMB72_E_PARAM as one contiguous range;
    // each text must begin with "QMB72: " and match the shared table.
    for (int code = QMB72_E_FIRMWARE; code <= QMB72_E_PARAM; ++code) {
        const std::string text = QMB72_GetErrorString(code);
        EXPECT_EQ(text.rfind("QMB72: ", 0), 0u) << code << " " << text;
        EXPECT_EQ(text, QMB_GetErrorString(code));
    }
    // Crate codes pass through to the shared texts unchanged.
    EXPECT_STREQ(QMB72_GetErrorString(QMB_E_DISCONNECTED), "connection to the crate server lost");
}

}  // namespace
