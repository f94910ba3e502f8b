// A mutex whose lock can give up at a deadline. Unlike std::timed_mutex, whose steady-clock wait
// goes through pthread_mutex_clocklock (which ThreadSanitizer cannot see, so it reports every
// later unlock as an unlock of an unlocked mutex), the wait here is a condition wait on the
// monotonic clock: same contract, and every lock is visible to the race checker.
// Meets the TimedLockable requirements, so std::unique_lock and std::lock_guard work with it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/deadline.h"

namespace base {

class TimedMutex {
public:
    void lock() {
        std::unique_lock<std::mutex> guard(state_);
        free_.wait(guard, [this] { return !held_; });
        held_ = true;
    }
    bool try_lock() {
        std::lock_guard<std::mutex> guard(state_);
        if (held_) return false;
        held_ = true;
        return true;
    }
    template <class Clock, class Duration>
    bool try_lock_until(const std::chrono::time_point<Clock, Duration>& at) {
        std::unique_lock<std::mutex> guard(state_);
        if (!free_.wait_until(guard, at, [this] { return !held_; })) return false;
        held_ = true;
        return true;
    }
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& length) {
        return try_lock_until(Deadline::Clock::now() + length);
    }
    void unlock() {
        {
            std::lock_guard<std::mutex> guard(state_);
            held_ = false;
        }
        free_.notify_one();
    }

private:
    std::mutex state_;
    std::condition_variable free_;
    bool held_ = false;
};

}  // namespace base
