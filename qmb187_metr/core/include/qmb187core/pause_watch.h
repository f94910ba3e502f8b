// Tells when the program itself stood still (stopped in a debugger, its session suspended): a
// wait that ends far later than it asked for did not wait for the module meanwhile, so the time
// lost is not time the module was late.
#pragma once

#include <chrono>

namespace qmb187 {

// Longer than a busy machine keeps a thread from running; shorter than the waits it guards.
constexpr long long kProgramPauseMs = 2000;

class PauseWatch {
public:
    using Clock = std::chrono::steady_clock;

    explicit PauseWatch(Clock::time_point now = Clock::now()) : last_(now) {}

    // True when the time since the last look exceeds a wait of `waitedMs` by more than
    // kProgramPauseMs; the look is taken at `now`.
    bool stoodStill(long long waitedMs, Clock::time_point now = Clock::now()) {
        const long long took =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - last_).count();
        last_ = now;
        return took - waitedMs > kProgramPauseMs;
    }

private:
    Clock::time_point last_;
};

}  // namespace qmb187
