// The 408-byte configuration record as bytes, its logical channels and the records the module
// cannot run.
#include <gtest/gtest.h>

#include "qmb72core/adc_config.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Copies the record's raw memory, so the tests check its byte layout rather than its fields.
std::vector<uint8_t> bytesOf(const Qmb72AdcConfig &cfg) {
    std::vector<uint8_t> b(sizeof cfg);
    std::memcpy(b.data(), &cfg, sizeof cfg);
    return b;
}

// Boards in positions 0 and 3: channels 1, 2, 7 and 8 enabled.
Qmb72FormState boardsAt0And3() {
    Qmb72FormState f;
    f.measTimeMs = 0x01E240;  // 123456 ms
    for (int ch : {0, 1, 6, 7}) f.channels[static_cast<size_t>(ch)].enabled = true;
    // Entries are enabled, range index, band index; channel 0 keeps the loop's enabled flag with
    // default indexes, and channel 9 is set but disabled.
    f.channels[1] = {true, 1, 0};
    f.channels[6] = {true, 0, 1};
    f.channels[7] = {true, 1, 1};
    f.channels[9] = {false, 1, 1};  // a disabled row keeps its indexes
    return f;
}

TEST(Qmb72AdcConfig, TheRecordAsBytes) {
    const std::vector<uint8_t> b = bytesOf(qmb72BuildConfig(boardsAt0And3()));
    ASSERT_EQ(b.size(), 408u);
    const uint8_t minus01[8] = {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0xBF};
    const uint8_t plus01[8] = {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F};
    const uint8_t minus001[8] = {0x7B, 0x14, 0xAE, 0x47, 0xE1, 0x7A, 0x84, 0xBF};
    const uint8_t plus001[8] = {0x7B, 0x14, 0xAE, 0x47, 0xE1, 0x7A, 0x84, 0x3F};
    // Each channel has a 24-byte record: enabled, range, band and mode bytes, four zero bytes,
    // then the lower and upper thresholds as 8 bytes each. The mode byte is 1 on every row, and
    // the threshold pair follows only the range index, whether the channel is enabled or not, as
    // the disabled rows 2 and 9 show.
    const struct {
        int channel;  // 0-based
        uint8_t head[4];
        const uint8_t *lower;
        const uint8_t *upper;
    } rows[] = {
        {0, {1, 0, 0, 1}, minus01, plus01},   {1, {1, 1, 0, 1}, minus001, plus001},
        {2, {0, 0, 0, 1}, minus01, plus01},   {6, {1, 0, 1, 1}, minus01, plus01},
        {7, {1, 1, 1, 1}, minus001, plus001}, {9, {0, 1, 1, 1}, minus001, plus001},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.channel);
        // Records lie back to back from offset 0, so channel n starts at 24 * n.
        const uint8_t *rec = b.data() + 24 * r.channel;
        EXPECT_EQ(std::memcmp(rec, r.head, 4), 0) << "enabled, range, band, mode";
        EXPECT_EQ(std::memcmp(rec + 4, "\0\0\0\0", 4), 0);
        EXPECT_EQ(std::memcmp(rec + 8, r.lower, 8), 0);
        EXPECT_EQ(std::memcmp(rec + 16, r.upper, 8), 0);
    }
    const uint8_t tail[24] = {0x40, 0xE2, 0x01, 0x00};  // 123456 LE, flag 0, reserved 0
    // 16 records of 24 bytes end at 384, so the tail starts right after channel 15's record and
    // runs to byte 408.
    EXPECT_EQ(std::memcmp(b.data() + 384, tail, sizeof tail), 0);
}

TEST(Qmb72AdcConfig, LogicalChannelsFollowTheEnabledRecords) {
    const std::vector<Qmb72LogicalChannel> table =
        qmb72LogicalChannels(qmb72BuildConfig(boardsAt0And3()));
    // Only the four enabled records become logical channels, in record order, numbered from 1
    // (channel 6 becomes 7); the disabled channel 9 is skipped despite its nonzero indexes.
    ASSERT_EQ(table.size(), 4u);
    const struct {
        int number;
        double upper, lower;
        int range, band;
    } want[] = {
        {1, 0.1, -0.1, 0, 0}, {2, 0.01, -0.01, 1, 0}, {7, 0.1, -0.1, 0, 1}, {8, 0.01, -0.01, 1, 1}};
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table[i].number, want[i].number);
        EXPECT_DOUBLE_EQ(table[i].upper, want[i].upper);
        EXPECT_DOUBLE_EQ(table[i].lower, want[i].lower);
        EXPECT_EQ(table[i].rangeIndex, want[i].range);
        EXPECT_EQ(table[i].bandIndex, want[i].band);
        EXPECT_EQ(table[i].mode, 1);
    }
    EXPECT_TRUE(qmb72LogicalChannels(qmb72BuildConfig(Qmb72FormState())).empty())
        << "no board, no logical channel";
}

TEST(Qmb72AdcConfig, RecordsTheModuleCannotRun) {
    const Qmb72AdcConfig good = qmb72BuildConfig(boardsAt0And3());
    // Each case spoils one copy of the good record: 1 and 200000 ms pass and one step beyond
    // either fails, and an index of 2 makes the record unusable only on an enabled channel.
    const struct {
        const char *what;
        void (*spoil)(Qmb72AdcConfig &);
        bool usable;
    } cases[] = {
        {"as built", [](Qmb72AdcConfig &) {}, true},
        {"1 ms", [](Qmb72AdcConfig &c) { c.measTimeMs = 1; }, true},
        {"200000 ms", [](Qmb72AdcConfig &c) { c.measTimeMs = 200000; }, true},
        {"0 ms", [](Qmb72AdcConfig &c) { c.measTimeMs = 0; }, false},
        {"negative time", [](Qmb72AdcConfig &c) { c.measTimeMs = -20; }, false},
        {"200001 ms", [](Qmb72AdcConfig &c) { c.measTimeMs = 200001; }, false},
        {"range 2 on an enabled channel", [](Qmb72AdcConfig &c) { c.ch[0].rangeIndex = 2; }, false},
        {"band 2 on an enabled channel", [](Qmb72AdcConfig &c) { c.ch[7].bandIndex = 2; }, false},
        {"range 2 on a disabled channel", [](Qmb72AdcConfig &c) { c.ch[3].rangeIndex = 2; }, true},
        {"a threshold that is no number",
         [](Qmb72AdcConfig &c) { c.ch[1].upperThreshold = std::nan(""); }, false},
    };
    for (const auto &c : cases) {
        Qmb72AdcConfig cfg = good;
        c.spoil(cfg);
        EXPECT_EQ(qmb72ConfigUsable(cfg), c.usable) << c.what;
    }
}

}  // namespace
