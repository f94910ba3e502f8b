// The run control of a measurement thread over one module ADC that takes its configuration as
// the module's configuration record and a measuring time: the module, the next configuration and
// its number, the stop request, the result of the last run, and the lock that guards them. The
// program's thread derives from it and keeps its own passes, frames and records.
#pragma once

#include "nqmeasadc.h"
#include "nqmeasdevice.h"
#include "nqmeasthread.h"

#include <QByteArray>
#include <QMutex>
#include <QSharedPointer>

#include <atomic>
#include <condition_variable>

class NQMeasAdcThread : public NQMeasThread {
    Q_OBJECT

public:
    explicit NQMeasAdcThread(QObject *parent = nullptr);

    // The module to measure; only while the thread does not run.
    void setAdc(QSharedPointer<NQMeasAdc> adc);
    // Clears the stop request and marks the configuration as new, under the lock, before the
    // skeleton starts the thread: a stop asked for at once is never lost to the run's start-up.
    void prepareRun() override;
    NQMeasError lastError() const override;

public slots:
    // Hands the run a new configuration record; `id` (may be null) gets its number, which the
    // run's records carry.
    void setConfig(const void *cfg, size_t size, int measTimeMs, uint *id);
    void stopRequest() override;

protected:
    // True when a stop or a new configuration waits to be taken.
    bool isStopPending() const { return m_stopRequested.load() || m_configChanged.load(); }
    // Under m_mutex, with a new configuration waiting: stops the acquisition, hands the record to
    // the module and configures the device. The configuration counts as taken whatever the result.
    NQMeasError applyConfig();
    // Under m_mutex: takes a waiting stop request; true when the run is to end.
    bool takeStopRequest();
    // Waits until a stop or a new configuration comes, in steps of `stepMs`.
    void waitForChange(unsigned stepMs);
    // The end of a run: stops an acquisition still running (its error counts when the run had
    // none) and keeps the run's result for lastError().
    void finishRun(NQMeasError err);
    void reportMessage(const QString &text) const;

    mutable QMutex m_mutex;
    // Wakes a run that waits for a change; waits on m_mutex.
    std::condition_variable_any m_changed;
    NQMeasError m_lastError;
    QSharedPointer<NQMeasDevice> m_device;
    NQMeasAdc *m_adc = nullptr;
    // Under m_mutex: the next configuration, its measuring time and number.
    QByteArray m_config;
    int m_measTimeMs = 0;
    uint m_counter = 0;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_configChanged{false};
};
