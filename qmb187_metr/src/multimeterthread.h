// The measuring heart of QMB187_metr: a thread of its own that configures the opened module,
// receives one whole frame after another, computes per enabled channel DC, AC (RMS), frequency
// and signal-to-noise, and hands one MultimeterData per frame to the main window.
#pragma once

#include "QMB187API.h"
#include "nqmeasthread.h"
#include "qmb187core/frame_processing.h"

#include "base/tsan_handoff.h"

#include <QMetaType>
#include <QMutex>
#include <QSharedPointer>

#include <array>
#include <atomic>

class QmbModule;
class QMB187;

// The result record of one frame.
struct MultimeterData {
    int id = 0;  // configuration number the frame was taken under
    std::array<qmb187::ChannelValues, 2> channels{};

    MultimeterData() = default;
    // Carried to the window by a queued signal (see base::handedOver).
    MultimeterData(const MultimeterData &o) : id(base::handedOver(o).id), channels(o.channels) {
        base::handoffRelease(this);
    }
    MultimeterData &operator=(const MultimeterData &) = default;
};
Q_DECLARE_METATYPE(MultimeterData)

class MultimeterThread : public NQMeasThread {
    Q_OBJECT

public:
    explicit MultimeterThread(QObject *parent = nullptr);
    ~MultimeterThread() override;

    // Called while the thread is not running.
    void setModule(QSharedPointer<QmbModule> module);
    NQMeasError lastError() const override;
    void prepareRun() override;

signals:
    void dataReceived(MultimeterData data);

public slots:
    void setConfig(TQMB187_CONFIG cfg, int meas_time, int *id);
    void stopRequest() override;
    // Like a new configuration, the zero measurement gives the records after it a new number
    // (put into `id`): one of a frame taken before it is then told apart.
    void adcZeroCorRequest(int *id);

protected:
    void run() override;
    // The processing of one received frame (tests replace it to make it fail).
    virtual int processFrame(double adcHz, std::array<qmb187::ChannelValues, 2> &values) {
        return m_frame.process(adcHz, values);
    }

private:
    bool isStopPending() const;
    // Configures the module when the configuration changed; under the mutex.
    NQMeasError applyChangedConfig(int *measTime);
    // One whole frame; `interrupted` when the program stood still meanwhile (the frame is then
    // given up without an error, and the next one taken).
    NQMeasError receiveFrame(QMB187 *module, int measTime, bool *interrupted);

    mutable QMutex m_mutex;
    NQMeasError m_lastError{0, QString(), 0};
    QSharedPointer<QmbModule> m_module;
    TQMB187_CONFIG m_config;
    int m_measTime = 0;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_zeroRequested{false};
    std::atomic<bool> m_configChanged{false};
    int m_configCounter = 0;
    qmb187::FrameProcessor m_frame;
    // Set as the last thing a run does and read by the destructor: the buffers a run touched are
    // freed after it also for tools that do not see Qt's own locking (the thread sanitizer).
    std::atomic<bool> m_runEnded{false};
};
