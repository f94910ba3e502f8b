// The hand-over between the acquisition and the processing thread: at most two frames wait; a
// newer frame replaces the newest one still waiting, so a slow processor costs readings, never
// memory. Frames belong to a run; those of any other run are refused or dropped.
#pragma once

#include "qmb58core/frame.h"

#include <QString>

#include <deque>
#include <mutex>
#include <optional>

class Qmb58FrameQueue {
public:
    static constexpr int kMaxWaiting = 2;

    // A new run: waiting frames and a failure of the last run are dropped.
    void beginRun(uint64_t runId);
    // The run is over: waiting frames are dropped, and nothing is taken until the next run.
    void endRun();
    // False when the frame was refused (not of the current run); *replaced tells whether it took
    // the place of a waiting frame.
    bool push(Qmb58Frame frame, bool *replaced = nullptr);
    // The next waiting frame of the current run, oldest first.
    std::optional<Qmb58Frame> take();
    int waiting() const;
    uint64_t currentRun() const;

    // A processing failure that must end the run (out of memory); the acquisition thread polls it.
    void setFailure(const QString &text);
    bool failed() const;
    QString failureText() const;

private:
    // A standard mutex rather than QMutex: its contended hand-over happens inside Qt, where
    // ThreadSanitizer cannot see it, and the hand-over is what that build is there to check.
    mutable std::mutex m_mutex;
    std::deque<Qmb58Frame> m_frames;
    uint64_t m_run = 0;
    bool m_failed = false;
    QString m_failureText;
};
