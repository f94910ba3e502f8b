// One monotonic time-out helper for every wait of the serial layer and its users.
#pragma once

#include <chrono>

namespace serialport {

class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    // A deadline `ms` milliseconds from now; a negative value counts as 0 (already expired).
    static Deadline afterMs(long ms);
    // A deadline at an explicit point of the monotonic clock (used by tests).
    explicit Deadline(Clock::time_point at) : at_(at) {}

    // Milliseconds left, rounded up so that a wait of that length never ends early; 0 once expired.
    // Clamped to what poll() accepts.
    int remainingMs() const { return remainingMsAt(Clock::now()); }
    int remainingMsAt(Clock::time_point now) const;
    bool expired() const { return expiredAt(Clock::now()); }
    bool expiredAt(Clock::time_point now) const { return now >= at_; }
    Clock::time_point at() const { return at_; }

private:
    Clock::time_point at_;
};

}  // namespace serialport
