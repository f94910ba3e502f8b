#include "base/deadline.h"

#include <climits>

namespace base {

Deadline Deadline::afterMs(long ms) {
    if (ms < 0) ms = 0;
    return Deadline(Clock::now() + std::chrono::milliseconds(ms));
}

int Deadline::remainingMsAt(Clock::time_point now) const {
    if (now >= at_) return 0;
    const auto left = at_ - now;
    // Round up: a poll() of the rounded-down value could return before the deadline and make the
    // caller spin once more with a zero wait.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
    if (std::chrono::milliseconds(ms) < left) ++ms;
    if (ms > INT_MAX) return INT_MAX;
    return static_cast<int>(ms);
}

}  // namespace base
