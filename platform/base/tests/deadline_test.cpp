/*
 * Tests Deadline's millisecond countdown. The *At forms with a fixed t0 make results independent
 * of timing, and the now-based forms are checked only within loose bounds.
 */
#include "base/deadline.h"

#include <gtest/gtest.h>

#include <climits>

using base::Deadline;
using namespace std::chrono;

TEST(Deadline, RemainingCountsDownAndRoundsUp) {
    const auto t0 = Deadline::Clock::now();
    const Deadline d(t0 + milliseconds(100));
    EXPECT_EQ(d.remainingMsAt(t0), 100);
    // 0.5 ms left must not read as 0: a zero wait would end before the deadline.
    EXPECT_EQ(d.remainingMsAt(t0 + microseconds(99500)), 1);
    EXPECT_FALSE(d.expiredAt(t0 + microseconds(99999)));
    EXPECT_TRUE(d.expiredAt(t0 + milliseconds(100)));
    EXPECT_EQ(d.remainingMsAt(t0 + milliseconds(150)), 0);
}

TEST(Deadline, NegativeOrZeroIsAlreadyExpired) {
    // LONG_MIN checks that afterMs takes the most negative value without wrapping into the future.
    for (long ms : {0L, -5L, LONG_MIN}) {
        EXPECT_TRUE(Deadline::afterMs(ms).expired()) << ms;
        EXPECT_EQ(Deadline::afterMs(ms).remainingMs(), 0) << ms;
    }
}

TEST(Deadline, HugeTimeoutIsClampedForPoll) {
    const auto t0 = Deadline::Clock::now();
    const Deadline d(t0 + hours(24 * 365));
    // A year in milliseconds exceeds int, so remainingMs saturates at INT_MAX, the largest timeout
    // poll accepts.
    EXPECT_EQ(d.remainingMsAt(t0), INT_MAX);
}

TEST(Deadline, AfterMsMeasuresFromNow) {
    const Deadline d = Deadline::afterMs(1000);
    const int left = d.remainingMs();
    EXPECT_GT(left, 900);
    EXPECT_LE(left, 1000);
    EXPECT_FALSE(d.expired());
}
