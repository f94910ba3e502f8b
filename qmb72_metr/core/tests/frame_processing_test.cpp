// Values per channel from the module's frame rate, and one frame into the per-channel results.
#include <gtest/gtest.h>

#include "qmb72core/frame_processing.h"

#include <cmath>
#include <limits>

namespace {

TEST(Qmb72FrameProcessing, SamplesPerChannel) {
    const struct {
        double framesPerSecond;
        int measTimeMs;
        int samples;
    } cases[] = {
        {1000.0 / 20, 20, 1},
        {1000.0 / 19, 19, 1},  // the module keeps 19 ms
        {1000.0 / 20, 19, 1},  // the module rounds 19 ms up to 20
        {1000.0 / 20, 1000, 50},
        {1000.0 / 1, 200000, 200000},
        {1000.0 / 10, 1, 1},  // the module's gate is 10 ms at least: still one value
        {1000.0 / 20, 29, 1},
        {1000.0 / 20, 31, 2},
        {0.0, 20, 0},
        {-50.0, 20, 0},
        {50.0, 0, 0},
        {50.0, -20, 0},
        {std::numeric_limits<double>::infinity(), 20, 0},
        {std::nan(""), 20, 0},
        {1e9, 200000, 0},  // far beyond any frame this meter delivers
    };
    for (const auto &c : cases)
        EXPECT_EQ(qmb72SamplesPerChannel(c.framesPerSecond, c.measTimeMs), c.samples)
            << c.framesPerSecond << " frames/s, " << c.measTimeMs << " ms";
}

QVector<Qmb72ChannelResult> previous() {
    QVector<Qmb72ChannelResult> r(16);
    for (int ch = 0; ch < 16; ++ch) r[ch] = {qmb72::CH_DISABLED, 100.0 + ch};
    return r;
}

TEST(Qmb72FrameProcessing, OneValuePerChannel) {
    QVector<Qmb72ChannelResult> results = previous();
    const double frame[] = {1000.0, 2000.0, 3000.0};
    EXPECT_EQ(qmb72ApplyFrame(frame, 1, {0, 5, 15},
                              {qmb72::CH_NEW, qmb72::CH_NOTHING_NEW, qmb72::CH_NEW}, results),
              0);
    EXPECT_EQ(results[0].status, qmb72::CH_NEW);
    EXPECT_EQ(results[0].value, 1000.0);
    EXPECT_EQ(results[5].status, qmb72::CH_NOTHING_NEW);
    EXPECT_EQ(results[5].value, 105.0) << "no new value: the previous one stays";
    EXPECT_EQ(results[15].value, 3000.0) << "the third value belongs to the third enabled channel";
    EXPECT_EQ(results[1].status, qmb72::CH_DISABLED);
    EXPECT_EQ(results[1].value, 101.0);
}

TEST(Qmb72FrameProcessing, SeveralValuesPerChannelGiveTheirMean) {
    QVector<Qmb72ChannelResult> results = previous();
    // Three values of channels 2 and 3, interleaved; channel 3's second value is no number.
    const double frame[] = {10.0, 1.0, 20.0, std::nan(""), 60.0, 2.0};
    EXPECT_EQ(qmb72ApplyFrame(frame, 3, {2, 3}, {qmb72::CH_NEW, qmb72::CH_NEW}, results), 1);
    EXPECT_EQ(results[2].status, qmb72::CH_NEW);
    EXPECT_DOUBLE_EQ(results[2].value, 30.0);
    EXPECT_EQ(results[3].status, qmb72::CH_FAILED);
    EXPECT_EQ(results[3].value, 103.0) << "a failed mean writes no value";
}

}  // namespace
