// The measurement thread of QMB72_metr (a QThread moved to itself): applies the configuration
// the window hands it, runs the module's acquisition, receives one frame per measuring interval
// and turns it into one frequency per enabled channel, emitted as a result record.
#pragma once

#include "nqmeasadc.h"
#include "nqmeasdevice.h"
#include "nqmeasthread.h"
#include "qmb72core/channel_result.h"

#include <QByteArray>
#include <QMutex>
#include <QSharedPointer>
#include <QVector>

#include <atomic>
#include <condition_variable>

class MultimeterThread : public NQMeasThread {
    Q_OBJECT

public:
    using MultimeterData = Qmb72MultimeterData;
    using ChannelResult = Qmb72ChannelResult;

    // Code of a frame that did not come in whole within the measuring time plus this grace.
    static constexpr int SHORT_FRAME_CODE = -100003;
    static constexpr int FRAME_GRACE_MS = 4000;
    static constexpr unsigned RECEIVE_PIECE_MS = 500;

    explicit MultimeterThread(QObject *parent = nullptr);
    ~MultimeterThread() override;

    // The module to measure; only while the thread does not run.
    void setAdc(QSharedPointer<NQMeasAdc> adc);
    void prepareRun() override;
    NQMeasError lastError() const override;
    // True when a stop or a new configuration waits to be taken.
    bool isStopPending() const { return m_stopRequested.load() || m_configChanged.load(); }

signals:
    void dataReceived(MultimeterThread::MultimeterData data);

public slots:
    void setConfig(const void *cfg, size_t size, int measTimeMs, uint *id);
    void stopRequest() override;

protected:
    void run() override;

private:
    struct Pass {
        QVector<int> enabled;  // enabled channels in frame order
        int samplesPerChannel = 0;
        int measTimeMs = 0;
    };
    // The start of a pass: applies a new configuration and takes a stop request; true when the
    // run is to end.
    bool applyPendingConfig(NQMeasError &err, Pass &pass, QVector<ChannelResult> &results);
    // With no enabled channel there is nothing to receive: waits for a new configuration or a
    // stop, in bounded steps.
    void waitForChange();
    // Receives one whole frame, or gives the error that ends the run; success with the frame
    // short when a stop or a new configuration came first.
    NQMeasError receiveFrame(QVector<double> &frame, const Pass &pass);

    mutable QMutex m_mutex;
    // Wakes a run that waits with nothing enabled; waits on m_mutex.
    std::condition_variable_any m_changed;
    NQMeasError m_lastError;
    QSharedPointer<NQMeasDevice> m_device;
    NQMeasAdc *m_adc = nullptr;
    QByteArray m_config;
    int m_measTimeMs = 0;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_configChanged{false};
    uint m_counter = 0;
};
