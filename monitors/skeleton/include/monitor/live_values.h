// Whether the values a monitor shows are live: one rule for every monitor program. A value is
// live while whole blocks keep renewing it, and the time is counted in block lengths, the time a
// block really takes as the module sends its words. A module that sends renews its values once a
// block length, so they never look stale; one that has stopped has them dimmed within two.
#pragma once

#include <cstdint>
#include <vector>

#include "base/deadline.h"

// A block length is never taken as shorter than this: the words of a short block come in
// bursts, and the worker's own pause between blocks must not count as the module's.
constexpr int MONITOR_MIN_BLOCK_MS = 250;

// How long a block of `words` takes to come from a module that sends `wordsPerSecond` words a
// second, in ms rounded up (at most INT32_MAX); 0 when the rate is not positive.
int MonitorBlockLengthMs(double words, double wordsPerSecond);

// The values of one acquisition, on its worker's thread.
class LiveValues {
public:
    // `blockLengthMs` as MonitorBlockLengthMs gives it; `redraw` is the program's redraw, which
    // shows the values dimmed while ValuesStale is set. The time counts from now (values dimmed
    // already stay so until the first whole block).
    LiveValues(int blockLengthMs, void (*redraw)());

    // For blocks of another size, from the block in hand on.
    void setBlockLength(int blockLengthMs);
    // Values that no whole block renewed for this long are stale: two block lengths.
    int staleAfterMs() const;
    // A pause longer than this (one block length) among the words of a block splits it: the
    // block mixes what came before the pause with what came after, and is no reading.
    int gapMs() const;
    // Room for the time marks of a block of `count` words, kept from one block to the next.
    uint32_t* timeMarks(int count);

    // Looked at while a block comes: once the values are stale, sets ValuesStale and redraws
    // (once).
    void look();
    // A whole block's values are on screen: live from now, redrawn undimmed when they were
    // dimmed.
    void renewed();

private:
    int blockLengthMs_;
    void (*redraw_)();
    base::Deadline::Clock::time_point renewedAt_;
    std::vector<uint32_t> timeMarks_;
};
