/*
 * Every operation takes the one mutex. Run id 0 means no run, so between endRun and the next
 * beginRun, push refuses frames and take returns nothing.
 */
#include "qmb58core/framequeue.h"

void Qmb58FrameQueue::beginRun(uint64_t runId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_frames.clear();
    m_run = runId;
    // Only beginRun clears a failure. endRun keeps it, so the acquisition thread can still read
    // it.
    m_failed = false;
    m_failureText.clear();
}

void Qmb58FrameQueue::endRun() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_frames.clear();
    m_run = 0;
}

bool Qmb58FrameQueue::push(Qmb58Frame frame, bool *replaced) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (replaced) *replaced = false;
    if (m_run == 0 || frame.runId != m_run) return false;
    // When kMaxWaiting frames already wait, the newest of them is overwritten and the oldest
    // stays, so frames are still processed in order.
    if (static_cast<int>(m_frames.size()) >= kMaxWaiting) {
        m_frames.back() = std::move(frame);
        if (replaced) *replaced = true;
    } else {
        m_frames.push_back(std::move(frame));
    }
    return true;
}

std::optional<Qmb58Frame> Qmb58FrameQueue::take() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    while (!m_frames.empty()) {
        Qmb58Frame f = std::move(m_frames.front());
        m_frames.pop_front();
        // A frame whose run no longer matches is dropped, and the loop tries the next one.
        if (f.runId == m_run && m_run != 0) return f;
    }
    return std::nullopt;
}

int Qmb58FrameQueue::waiting() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_frames.size());
}

uint64_t Qmb58FrameQueue::currentRun() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_run;
}

void Qmb58FrameQueue::setFailure(const QString &text) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_failed = true;
    m_failureText = text;
}

bool Qmb58FrameQueue::failed() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_failed;
}

QString Qmb58FrameQueue::failureText() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_failureText;
}
