// Measurement thread of a Qt multimeter as the main-window skeleton
// (nqmeasmainwindow.h) drives it: a QThread the program's thread class
// derives from, with the three calls the window needs to start, stop and
// judge a run.
#pragma once

#include "nqmeaserror.h"

#include <QThread>

#include <atomic>

class NQMeasThread : public QThread {
    Q_OBJECT

public:
    explicit NQMeasThread(QObject *parent = nullptr);

    // prepareRun(), then start(): the way the skeleton starts every run.
    void beginRun(Priority priority = InheritPriority);
    // True from the moment the started thread enters its run until the
    // next beginRun().
    bool hasEnteredRun() const { return m_entered.load(); }

    // Called on the GUI thread right before start(), while the thread is not
    // running: clears the stop request and whatever else must not carry over
    // from the last run. run() must not clear them itself, or a stop asked
    // between start() and the first pass would be lost.
    virtual void prepareRun() = 0;

    // Result of the last run; read by the GUI thread after the thread finished.
    virtual NQMeasError lastError() const = 0;

    // QThread's own checks for the end of a run. Qt orders the end of run() before they report
    // it, but inside the library, where the race checker cannot see it; these also hand it
    // what the run wrote, so the results read after them are not reported as races.
    bool wait(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    bool wait(unsigned long timeMs);
    bool isRunning() const;
    bool isFinished() const;

public slots:
    // Asks a running thread to end its run soon; safe from any thread.
    virtual void stopRequest() = 0;

private:
    // Waits (bounded) for Qt's end of a run that returned, and takes over what the run wrote.
    void awaitEnd() const;

    std::atomic<bool> m_entered{false};
    QMetaObject::Connection m_endMark;  // the run's thread only, between started() and finished()
};
