// The two-stage measurement of QMB58_metr. MultimeterThread (a QThread moved to itself) applies
// the configuration the window hands it, runs the ADC and receives whole frames; each frame goes,
// as a snapshot, through a bounded hand-over to MultimeterProcessor in a second thread that the
// measurement thread owns, which computes the per-channel values and emits the result record.
// The next frame is received while the previous one is processed.
#pragma once

#include "nqmeasadc.h"
#include "nqmeasdevice.h"
#include "nqmeasthread.h"
#include "qmb58core/frame.h"
#include "qmb58core/framequeue.h"

#include <QByteArray>
#include <QMutex>
#include <QSharedPointer>

#include <atomic>

class MultimeterProcessor : public QObject {
    Q_OBJECT

public:
    explicit MultimeterProcessor(Qmb58FrameQueue *queue) : m_queue(queue) {}

signals:
    void dataProcessed(Qmb58MultimeterData data);

public slots:
    // Processes every frame of the current run that waits.
    void processPending();

private:
    Qmb58FrameQueue *m_queue;
};

class MultimeterThread : public NQMeasThread {
    Q_OBJECT

public:
    using MultimeterData = Qmb58MultimeterData;
    using ChannelResult = Qmb58ChannelResult;

    explicit MultimeterThread(QObject *parent = nullptr);
    ~MultimeterThread() override;

    // The module to measure; only while the thread does not run.
    void setAdc(QSharedPointer<NQMeasAdc> adc);
    // Clears the stop request and marks the configuration as new, under the lock, before the
    // skeleton starts the thread: a stop asked for at once is never lost to the run's start-up.
    void prepareRun() override;

    NQMeasError lastError() const override;
    static NQMeasError shortFrameError();
    static NQMeasError badConfigError();
    static NQMeasError noMemoryError();

    // The hand-over to the processing thread (for tests that look at what waits).
    const Qmb58FrameQueue &frameQueue() const { return m_queue; }

signals:
    void dataReceived(MultimeterThread::MultimeterData data);
    // Wakes the processor; the frames themselves go through the queue.
    void framesQueued();

public slots:
    void setConfig(const void *cfg, size_t size, int measTimeMs, uint *id);
    void stopRequest() override;

protected:
    void run() override;

private:
    bool isStopPending() const { return m_stopRequested.load() || m_configChanged.load(); }
    // The start of a pass: applies a new configuration (stop, configure, new frame buffer, start)
    // and takes a stop request; true when the run is to end.
    bool applyPendingConfig(NQMeasError &err, QVector<double> &frame, int &sequence,
                            int &measTimeMs);
    // The next frame, or an error; false with `err` still success when a stop or a new
    // configuration came first.
    NQMeasError receiveFrame(QVector<double> &frame, int measTimeMs);
    Qmb58Frame snapshot(const QVector<double> &frame, int sequence) const;

    mutable QMutex m_mutex;
    NQMeasError m_lastError;
    QSharedPointer<NQMeasDevice> m_device;
    NQMeasAdc *m_adc = nullptr;
    QByteArray m_config;
    int m_measTimeMs = 0;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_configChanged{false};
    uint m_counter = 0;
    uint64_t m_runId = 0;

    Qmb58FrameQueue m_queue;
    MultimeterProcessor *m_processor;
    QThread m_processingThread;
};
