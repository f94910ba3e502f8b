/*
 * Holds what simulated modules share: the state directory, a speed factor, a replaceable input
 * source guarded by its own mutex, and the start time behind the time marks.
 */
#include "qmbd/sim.h"

namespace qmbd {

SimContext::SimContext(std::string stateDir, double speed)
    : stateDir_(std::move(stateDir)),
      speed_(speed > 0 ? speed : 1.0),
      source_(std::make_shared<FixedSource>(0.0)),
      start_(std::chrono::steady_clock::now()) {}

double SimContext::inputMillivolts() {
    // Copying the pointer under the lock keeps the source alive for this read, even if
    // setInputSource replaces it at the same time.
    auto s = inputSource();
    return s ? s->millivolts() : 0.0;
}

void SimContext::setInputSource(std::shared_ptr<InputSource> source) {
    std::lock_guard<std::mutex> g(sourceMutex_);
    source_ = std::move(source);
}

std::shared_ptr<InputSource> SimContext::inputSource() {
    std::lock_guard<std::mutex> g(sourceMutex_);
    return source_;
}

uint32_t SimContext::timeMarkUs() const {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start_);
    // Truncating to 32 bits wraps the mark about every 4295 s, roughly 71.6 minutes.
    return static_cast<uint32_t>(us.count());
}

// compare_exchange_weak reloads v whenever it fails, so concurrent takers never push the counter
// below zero; the result is false once it is 0 or less.
bool SimContext::takeOne(std::atomic<int>& counter) {
    int v = counter.load();
    while (v > 0) {
        if (counter.compare_exchange_weak(v, v - 1)) return true;
    }
    return false;
}

}  // namespace qmbd
