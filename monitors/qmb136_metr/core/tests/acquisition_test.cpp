// Arithmetic of the QMB136 measurement worker.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "QMB136API.h"
#include "qmb136core/acquisition.h"

namespace {

// The divider is trunc(8000 / hz). 3000 Hz gives 2, whose frame frequency is 4000. 9000 Hz gives
// trunc(0.89) = 0, and so does infinity.
TEST(Qmb136Acquisition, DividerAndFrameFrequency) {
    struct Case {
        double hz;
        int32_t divider, frame;
    } cases[] = {{4000, 2, 4000}, {2000, 4, 2000}, {25, 320, 25}, {5, 1600, 5}, {8000, 1, 8000},
                 {3000, 2, 4000},  // truncated divider
                 {9000, 0, 0},    {0, 0, 0},       {-5, 0, 0},    {NAN, 0, 0},  {INFINITY, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(DividerOfFrequency(c.hz), c.divider) << c.hz;
        EXPECT_EQ(FrameFrequency(c.divider), c.frame) << c.hz;
    }
    // 8000 / 3 = 2666.67 is truncated, not rounded.
    EXPECT_EQ(FrameFrequency(3), 2666);
}

TEST(Qmb136Acquisition, EveryDefaultFrequencyIsItsOwnFrameFrequency) {
    // The record is 29008 bytes, so it is kept on the heap. It is zeroed because InitDefs leaves
    // fields without a default untouched.
    auto d = std::make_unique<Qmb136Defs>();
    std::memset(d.get(), 0, sizeof *d);
    InitDefs(d.get());
    for (int k = 0; k < d->freqCount; ++k)
        EXPECT_EQ(FrameFrequency(DividerOfFrequency(d->freqTable[k])), d->freqTable[k]);
}

// X = 2 gives 2 * 1000 * 4000 / 2000 = 4000 frames, or 8000 words. A 1 ms time gives trunc(0.47) =
// 0, which rises to two frames, 34 words. A huge time is capped at QMB136_BUFFER_WORDS / 25 whole
// frames.
TEST(Qmb136Acquisition, BlockWordsFollowTheSampleTime) {
    struct Case {
        int32_t x;
        double t;
        int32_t f, words;
    } cases[] = {
        {17, 1000.0, 4000, 17 * 470},  // default: X * trunc(8000 / X)
        {2, 1000.0, 4000, 8000},
        {17, 1.0, 4000, 34},  // a very short time: two frames
        {17, 0.0, 4000, 34},
        {17, NAN, 4000, 34},
        {25, 2147483647.0, 8000, 25 * (QMB136_BUFFER_WORDS / 25)},  // bounded by the buffers
        {0, 1000.0, 4000, 0},                                       // no frame length: no block
        {17, 1000.0, 0, 0},                                         // no frequency: no block
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlockWords(c.x, c.t, c.f), c.words) << c.x << " " << c.t << " " << c.f;
}

// 4e6 * 129 * 1000 / 5 is about 1.03e11, which only 64 bits can hold, and it clamps to INT32_MAX.
// 4 * 2 * 1000 / 8000 = 1 ms rises to the 1000 ms floor.
TEST(Qmb136Acquisition, TimeoutIn64BitsAndClamped) {
    EXPECT_EQ(BlockTimeoutMs(7990, 17, 4000), 33957);
    EXPECT_EQ(BlockTimeoutMs(QMB136_BUFFER_WORDS, 129, 5), INT32_MAX);
    EXPECT_EQ(BlockTimeoutMs(4, 2, 8000), 1000);
    EXPECT_EQ(BlockTimeoutMs(8000, 2, 0), 0);
}

// The raw mode numbers 0, 32 and 40 that the test expects stand for the entries of DC, forward and
// reverse. The worker leaves row 10 untaken, so it adds no entry.
TEST(Qmb136Acquisition, ResistanceRowsTakeTwoLogicalChannels) {
    std::vector<RowState> rows(16, RowState{false, 0, 0});
    rows[0] = {true, 0, 2};
    rows[1] = {true, 3, 1};   // "R" on input 2
    rows[9] = {false, 0, 0};  // row 10 dimmed by it: not taken even when checked
    rows[15] = {true, 0, 0};
    ChannelPlan plan = PlanChannels(rows);
    ASSERT_EQ(plan.entries.size(), 4u);
    EXPECT_EQ(plan.entries[0], QMB136_CreateLChannel(0, 0, 2));
    EXPECT_EQ(plan.entries[1], QMB136_CreateLChannel(32, 1, 1));
    EXPECT_EQ(plan.entries[2], QMB136_CreateLChannel(40, 1, 1));
    EXPECT_EQ(plan.entries[3], QMB136_CreateLChannel(0, 15, 0));
    // Four entries but three rows: the resistance row appears once.
    EXPECT_EQ(plan.rows, (std::vector<int>{0, 1, 15}));
    EXPECT_TRUE(PlanChannels(std::vector<RowState>(16, RowState{false, 0, 0})).entries.empty());
}

// Range 1 is given 2 digits, and the others keep the default 4. 1.2345678 V becomes 1234.5678 mV.
// The resistance reading drops its sign: |-250.126| gives 250.13 Om.
TEST(Qmb136Acquisition, ReadingTextsAndLabels) {
    auto d = std::make_unique<Qmb136Defs>();
    std::memset(d.get(), 0, sizeof *d);
    InitDefs(d.get());
    d->dcDigits[1] = 2;
    struct Case {
        int mode, range;
        double dc;
        const char *text, *label;
    } cases[] = {{0, 0, 1.2345678, "1234.5678", "mV"},
                 {0, 1, -0.5, "-500.00", "mV"},
                 {3, 1, -250.126, "250.13", "Om"},
                 {3, 2, 1000.0, "1000.0000", "Om"},
                 {0, 7, 1.0, "1000", "mV"}};  // a range outside the table shows no decimals
    for (const Case& c : cases) {
        Reading r = ReadingOf(c.mode, c.range, c.dc, *d);
        EXPECT_EQ(r.text, c.text);
        EXPECT_STREQ(r.label, c.label);
    }
}

}  // namespace
