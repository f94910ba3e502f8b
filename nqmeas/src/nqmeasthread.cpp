#include "nqmeasthread.h"

#include "base/tsan_handoff.h"

#include <limits>

namespace {

// The end of a run that already returned from run(): Qt's own cleanup of the thread.
constexpr int kLastRunEndMs = 5000;

}  // namespace

NQMeasThread::NQMeasThread(QObject *parent) : QThread(parent) {
    // started() is emitted in the new thread right before run().
    connect(
        this, &QThread::started, this,
        [this] {
            m_entered = true;
            // finished() is emitted in the thread after run() returned, before Qt lets wait()
            // and the checks below see the end. Connected anew for each run so that it comes
            // after the slots connected before the start: Qt reads this object for them too.
            disconnect(m_endMark);
            m_endMark = connect(
                this, &QThread::finished, this, [this] { base::handoffRelease(this); },
                Qt::DirectConnection);
        },
        Qt::DirectConnection);
}

bool NQMeasThread::wait(QDeadlineTimer deadline) {
    if (!QThread::wait(deadline)) return false;
    base::handoffAcquire(this);
    return true;
}

bool NQMeasThread::wait(unsigned long timeMs) {
    if (timeMs == std::numeric_limits<unsigned long>::max()) return wait();
    return wait(QDeadlineTimer(static_cast<qint64>(timeMs)));
}

bool NQMeasThread::isRunning() const {
    if (QThread::isRunning()) return true;
    // Qt reports a thread that is still emitting finished() as neither running nor unfinished;
    // what its run wrote is handed over only once that is over, which takes a moment at most.
    awaitEnd();
    return false;
}

bool NQMeasThread::isFinished() const {
    if (!QThread::isFinished()) return false;
    awaitEnd();
    return true;
}

void NQMeasThread::awaitEnd() const {
    const_cast<NQMeasThread *>(this)->QThread::wait(QDeadlineTimer(kLastRunEndMs));
    base::handoffAcquire(this);
}

void NQMeasThread::beginRun(Priority priority) {
    // A finished() handled on the GUI thread may come while the last run is still inside Qt's end
    // of the thread, which start() waits for anyway; waiting here also takes over what that run
    // wrote (see wait()) before prepareRun() touches it.
    wait(QDeadlineTimer(kLastRunEndMs));
    m_entered = false;
    prepareRun();
    start(priority);
}
