/*
 * Paces a producer at a fixed number of sets per second. StreamPacer works out how many sets are
 * owed since its start time and when the next one falls due. PacedStream runs one thread that asks
 * the pacer, calls the producer outside the mutex, reports each batch back, and sleeps on the
 * condition variable until the next set is due or stop clears run_ and notifies.
 */
#include "qmbd/stream_pacer.h"

#include <algorithm>
#include <cmath>

namespace qmbd {

// A rate of zero or less becomes one set per second, and a batch limit of zero becomes one, so due
// can always return at least one set once a set is owed.
StreamPacer::StreamPacer(double setsPerSecond, size_t batchLimit, Clock::time_point start)
    : rate_(setsPerSecond > 0 ? setsPerSecond : 1.0),
      batchLimit_(std::max<size_t>(batchLimit, 1)),
      start_(start) {}

size_t StreamPacer::due(Clock::time_point now) const {
    // An infinite rate owes a full batch on every call, so the loop never waits.
    if (std::isinf(rate_)) return batchLimit_;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    // At 2 sets/s and 1.2 s elapsed this gives floor(2.4) + 1 = 3. With 1 set already produced, 2
    // are owed, and no more than batchLimit_ are returned at once.
    const double total = std::floor(std::max(elapsed, 0.0) * rate_) + 1.0;  // the first at once
    if (total <= static_cast<double>(produced_)) return 0;
    const double owed = total - static_cast<double>(produced_);
    return static_cast<size_t>(std::min(owed, static_cast<double>(batchLimit_)));
}

StreamPacer::Clock::time_point StreamPacer::nextDue() const {
    if (std::isinf(rate_)) return start_;
    // Set number produced_ falls due produced_ / rate_ seconds after start_. At 2 sets/s with 3
    // produced, that is start_ + 1.5 s.
    const std::chrono::duration<double> offset(static_cast<double>(produced_) / rate_);
    return start_ + std::chrono::duration_cast<Clock::duration>(offset);
}

bool PacedStream::start(double setsPerSecond, size_t batchLimit, Produce produce) {
    std::lock_guard<std::mutex> g(m_);
    if (thread_.joinable()) return false;
    run_ = true;
    StreamPacer pacer(setsPerSecond, batchLimit, StreamPacer::Clock::now());
    // The pacer goes into the thread by value, with its clock started at this call.
    thread_ = std::thread([this, pacer, produce = std::move(produce)] { loop(pacer, produce); });
    return true;
}

void PacedStream::stop() {
    std::thread t;
    {
        std::lock_guard<std::mutex> g(m_);
        run_ = false;
        cv_.notify_all();
        t = std::move(thread_);
    }
    // The join happens after the mutex is released, because the loop needs the mutex to see run_
    // go false and leave.
    if (t.joinable()) t.join();
}

bool PacedStream::running() const {
    std::lock_guard<std::mutex> g(m_);
    return thread_.joinable();
}

void PacedStream::loop(StreamPacer pacer, Produce produce) {
    std::unique_lock<std::mutex> lock(m_);
    while (run_) {
        const size_t sets = pacer.due(StreamPacer::Clock::now());
        if (sets == 0) {
            cv_.wait_until(lock, pacer.nextDue());
            continue;
        }
        // The mutex is dropped while producing, so stop and running are not held up by a slow
        // producer.
        lock.unlock();
        produce(sets);
        pacer.produced(sets);
        lock.lock();
    }
}

}  // namespace qmbd
