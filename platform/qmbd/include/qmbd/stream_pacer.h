// Paced streaming of sample sets, as every acquiring model needs it: the arithmetic of when
// sets fall due (StreamPacer), and a thread that produces them until stopped (PacedStream).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

namespace qmbd {

class StreamPacer {
public:
    using Clock = std::chrono::steady_clock;
    // Every call of due() hands out a whole batch: as fast as the consumer takes them.
    static constexpr double UNPACED = std::numeric_limits<double>::infinity();

    // `setsPerSecond`: the model's rate times the server's speed factor (above 0), or UNPACED.
    // `batchLimit`: the most sets one due() hands out, so a late consumer catches up in steps.
    StreamPacer(double setsPerSecond, size_t batchLimit, Clock::time_point start);

    // Sets due at `now` and not produced yet, at most the batch limit. The first set is due at
    // the start, so a one-shot read does not wait a whole period.
    size_t due(Clock::time_point now) const;
    void produced(size_t sets) { produced_ += sets; }
    uint64_t producedSets() const { return produced_; }
    // When the next set falls due (the start for an unpaced stream).
    Clock::time_point nextDue() const;

private:
    double rate_;
    size_t batchLimit_;
    Clock::time_point start_;
    uint64_t produced_ = 0;
};

// A stream thread: calls `produce(sets)` whenever sets fall due, until stop().
class PacedStream {
public:
    using Produce = std::function<void(size_t sets)>;

    PacedStream() = default;
    ~PacedStream() { stop(); }
    PacedStream(const PacedStream&) = delete;
    PacedStream& operator=(const PacedStream&) = delete;

    // False (and nothing started) while a stream runs.
    bool start(double setsPerSecond, size_t batchLimit, Produce produce);
    // Ends the stream and joins its thread; `produce` is not called after it returns. Never
    // call it from inside `produce`.
    void stop();
    bool running() const;

private:
    void loop(StreamPacer pacer, Produce produce);

    mutable std::mutex m_;
    std::condition_variable cv_;
    std::thread thread_;
    bool run_ = false;
};

}  // namespace qmbd
