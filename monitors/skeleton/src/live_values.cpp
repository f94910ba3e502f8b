/*
 * Tracks whether the values on screen are still live: renewed() stamps the time and clears
 * ValuesStale, look() sets it once twice the block gap has passed, and each change redraws once;
 * timeMarks() lends the receive a reused buffer.
 */
#include "monitor/live_values.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

#include "monitor/monitor.h"

// For example, 1000 words at 300 words/s gives ceil(3333.3) = 3334 ms; a rate or count that is not
// positive, or is NaN, gives 0.
int MonitorBlockLengthMs(double words, double wordsPerSecond) {
    if (!(wordsPerSecond > 0.0) || !(words > 0.0)) return 0;
    const double ms = std::ceil(1000.0 * words / wordsPerSecond);
    return ms >= INT_MAX ? INT_MAX : static_cast<int>(ms);
}

LiveValues::LiveValues(int blockLengthMs, void (*redraw)())
    : blockLengthMs_(blockLengthMs), redraw_(redraw), renewedAt_(base::Deadline::Clock::now()) {}

void LiveValues::setBlockLength(int blockLengthMs) { blockLengthMs_ = blockLengthMs; }

int LiveValues::gapMs() const {
    // The upper bound of INT_MAX/2 keeps the doubling in staleAfterMs from overflowing.
    return std::clamp(blockLengthMs_, MONITOR_MIN_BLOCK_MS, INT_MAX / 2);
}

int LiveValues::staleAfterMs() const { return 2 * gapMs(); }

uint32_t* LiveValues::timeMarks(int count) {
    // The buffer only grows, so a pointer stays valid until a call asks for more words.
    if (timeMarks_.size() < static_cast<size_t>(count))
        timeMarks_.resize(static_cast<size_t>(count));
    return timeMarks_.data();
}

void LiveValues::look() {
    if (ValuesStale) return;
    if (base::Deadline::Clock::now() - renewedAt_ < std::chrono::milliseconds(staleAfterMs()))
        return;
    ValuesStale = 1;
    if (redraw_) redraw_();
}

void LiveValues::renewed() {
    renewedAt_ = base::Deadline::Clock::now();
    // exchange lets only the first renewal after going stale redraw.
    if (ValuesStale.exchange(0) && redraw_) redraw_();
}
