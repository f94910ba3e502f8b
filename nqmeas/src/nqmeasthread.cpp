#include "nqmeasthread.h"

NQMeasThread::NQMeasThread(QObject *parent) : QThread(parent) {
    // started() is emitted in the new thread right before run().
    connect(
        this, &QThread::started, this, [this] { m_entered = true; }, Qt::DirectConnection);
}

void NQMeasThread::beginRun(Priority priority) {
    m_entered = false;
    prepareRun();
    start(priority);
}
