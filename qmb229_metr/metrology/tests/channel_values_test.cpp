/*
 * Checks splitting interleaved volt samples into per-channel millivolt averages.
 */
#include <gtest/gtest.h>

#include <vector>

#include "qmb229metrology/channel_values.h"

namespace {

TEST(ChannelDcValues, DeinterleavesAndAveragesInMillivolts) {
    // Three channels, two complete sets and one stray value of an incomplete set.
    const std::vector<double> volts = {0.001, 0.002, -0.003, 0.003, 0.004, -0.005, 99.0};
    double mV[8] = {};
    ASSERT_EQ(ChannelDcValues(volts.data(), int(volts.size()), 3, mV), 0);
    // Channel 0 averages its two samples: (0.001 + 0.003) / 2 V = 2 mV. The trailing 99.0 of an
    // incomplete set is ignored.
    EXPECT_NEAR(mV[0], 2.0, 1e-12);
    EXPECT_NEAR(mV[1], 3.0, 1e-12);
    EXPECT_NEAR(mV[2], -4.0, 1e-12);
}

TEST(ChannelDcValues, NoCompleteSetLeavesTheValuesAlone) {
    const double volts[2] = {1.0, 2.0};
    double mV[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    // Too few samples for one set, no samples, zero channels and more than eight channels each
    // return -1.
    EXPECT_EQ(ChannelDcValues(volts, 2, 3, mV), -1);
    EXPECT_EQ(ChannelDcValues(volts, 0, 1, mV), -1);
    EXPECT_EQ(ChannelDcValues(volts, 2, 0, mV), -1);
    EXPECT_EQ(ChannelDcValues(volts, 2, 9, mV), -1);
    // After every refusal the output array is left as it was.
    for (double v : mV) EXPECT_EQ(v, 7.0);
}

}  // namespace
