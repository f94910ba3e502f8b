// Every wait of the library is measured against one of these, on the monotonic clock.
#pragma once

#include <chrono>

namespace qmbapi {

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;
  explicit Deadline(int timeoutMs)
      : end_(Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs)) {}
  Clock::time_point when() const { return end_; }
  bool expired() const { return Clock::now() >= end_; }
  // Milliseconds left, rounded up so a poll never spins on 0 while time remains.
  int remainingMs() const {
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(end_ - Clock::now()).count();
    if (left <= 0) return 0;
    return static_cast<int>((left + 999) / 1000);
  }

 private:
  Clock::time_point end_;
};

}  // namespace qmbapi
