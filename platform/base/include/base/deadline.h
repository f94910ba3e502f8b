// One monotonic time-out helper for every bounded wait: start it with a length, ask how much is
// left (rounded up, so a wait of that length never ends early) and whether it has passed.
#pragma once

#include <chrono>

namespace base {

class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    // A deadline `ms` milliseconds from now; a negative value counts as 0 (already expired).
    static Deadline afterMs(long ms);
    // A deadline at an explicit point of the monotonic clock (tests use it to fix "now").
    explicit Deadline(Clock::time_point at) : at_(at) {}

    // Milliseconds left, rounded up; 0 once expired. Clamped to INT_MAX, so the value can be
    // handed to poll() or a condition wait as it is.
    int remainingMs() const { return remainingMsAt(Clock::now()); }
    int remainingMsAt(Clock::time_point now) const;
    bool expired() const { return expiredAt(Clock::now()); }
    bool expiredAt(Clock::time_point now) const { return now >= at_; }
    Clock::time_point at() const { return at_; }

private:
    Clock::time_point at_;
};

}  // namespace base
