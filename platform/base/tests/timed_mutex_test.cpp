/*
 * Tests TimedMutex's timed tries against a lock held by another thread, and that a waiter takes
 * the lock once it is released.
 */
#include "base/timed_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using base::Deadline;
using base::TimedMutex;
using namespace std::chrono;

TEST(TimedMutex, AHeldLockGivesUpAtTheDeadlineAndAFreeOneIsTakenAtOnce) {
    TimedMutex m;
    ASSERT_TRUE(m.try_lock());
    EXPECT_FALSE(m.try_lock());
    std::thread other([&] {
        const auto t0 = Deadline::Clock::now();
        EXPECT_FALSE(m.try_lock_until(t0 + milliseconds(50)));
        const auto waited = Deadline::Clock::now() - t0;
        EXPECT_GE(waited, milliseconds(50));
        EXPECT_LT(waited, seconds(5));
        // A zero timeout on a held lock returns false at once instead of waiting.
        EXPECT_FALSE(m.try_lock_for(milliseconds(0)));
    });
    other.join();
    m.unlock();
    EXPECT_TRUE(m.try_lock_for(milliseconds(0)));
    m.unlock();
}

TEST(TimedMutex, AWaiterGetsTheLockWhenItIsReleasedBeforeTheDeadline) {
    TimedMutex m;
    int shared = 0;
    std::atomic<bool> waiting{false};
    m.lock();
    std::thread waiter([&] {
        waiting = true;
        ASSERT_TRUE(m.try_lock_until(Deadline::Clock::now() + seconds(10)));
        shared += 1;  // guarded by m: the race checker must see the hand-over
        m.unlock();
    });
    while (!waiting) std::this_thread::yield();
    shared += 1;
    m.unlock();
    waiter.join();
    // Also shows that TimedMutex works with std::lock_guard.
    std::lock_guard<TimedMutex> guard(m);
    EXPECT_EQ(shared, 2);
}

}  // namespace
