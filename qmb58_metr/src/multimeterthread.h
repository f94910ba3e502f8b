// The two-stage measurement of QMB58_metr. MultimeterThread (a QThread moved to itself) applies
// the configuration the window hands it, runs the ADC and receives whole frames; each frame goes,
// as a snapshot, through a bounded hand-over to MultimeterProcessor in a second thread that the
// measurement thread owns, which computes the per-channel values and emits the result record.
// The next frame is received while the previous one is processed.
#pragma once

#include "nqmeasadcthread.h"
#include "qmb58core/frame.h"
#include "qmb58core/framequeue.h"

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

class MultimeterThread : public NQMeasAdcThread {
    Q_OBJECT

public:
    using MultimeterData = Qmb58MultimeterData;
    using ChannelResult = Qmb58ChannelResult;

    explicit MultimeterThread(QObject *parent = nullptr);
    ~MultimeterThread() override;

    static NQMeasError shortFrameError();
    static NQMeasError badConfigError();
    static NQMeasError noMemoryError();

    // The hand-over to the processing thread (for tests that look at what waits).
    const Qmb58FrameQueue &frameQueue() const { return m_queue; }

signals:
    void dataReceived(MultimeterThread::MultimeterData data);
    // Wakes the processor; the frames themselves go through the queue.
    void framesQueued();

protected:
    void run() override;

private:
    // The start of a pass: applies a new configuration (stop, configure, new frame buffer, start)
    // and takes a stop request; true when the run is to end.
    bool applyPendingConfig(NQMeasError &err, QVector<double> &frame, int &sequence,
                            int &measTimeMs);
    // The next frame, or an error; false with `err` still success when a stop or a new
    // configuration came first.
    NQMeasError receiveFrame(QVector<double> &frame, int measTimeMs);
    Qmb58Frame snapshot(const QVector<double> &frame, int sequence) const;
    // Ends the processing thread's event loop and waits for it.
    void stopProcessing();

    uint64_t m_runId = 0;

    Qmb58FrameQueue m_queue;
    MultimeterProcessor *m_processor;
    QThread m_processingThread;
};
