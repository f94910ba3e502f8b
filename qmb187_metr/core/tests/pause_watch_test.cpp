// The pause watch tells the program standing still from a wait that merely ran its time, or a
// busy machine that kept the thread waiting a little.
#include <gtest/gtest.h>

#include <chrono>

#include "qmb187core/pause_watch.h"

namespace {

using qmb187::PauseWatch;
using std::chrono::milliseconds;

TEST(PauseWatch, OnlyAWaitFarLongerThanAskedIsAPause) {
    const struct {
        long long waitedMs;
        long long tookMs;
        bool stoodStill;
    } cases[] = {
        {500, 0, false},    {500, 500, false},  {500, 2500, false},  // a slow machine
        {500, 2501, true},  {500, 6500, true},  {2000, 4000, false},
        {2000, 4001, true}, {2000, 8000, true}, {0, 2001, true},
    };
    const PauseWatch::Clock::time_point start{};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.tookMs << " ms for a wait of " << c.waitedMs);
        PauseWatch watch(start);
        EXPECT_EQ(watch.stoodStill(c.waitedMs, start + milliseconds(c.tookMs)), c.stoodStill);
    }
}

TEST(PauseWatch, EachLookCountsFromTheOneBefore) {
    const PauseWatch::Clock::time_point start{};
    PauseWatch watch(start);
    EXPECT_FALSE(watch.stoodStill(500, start + milliseconds(500)));
    EXPECT_FALSE(watch.stoodStill(500, start + milliseconds(1000)));
    EXPECT_TRUE(watch.stoodStill(500, start + milliseconds(7000)));
    EXPECT_FALSE(watch.stoodStill(500, start + milliseconds(7400)));
}

}  // namespace
