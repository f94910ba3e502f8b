/*
 * Holds state shared between the GUI and the measurement thread: config bytes, measurement time
 * and a counter guarded by m_mutex, stop and config-changed flags, and a condition variable that
 * wakes a waiting run. applyConfig stops a running ADC, applies the stored bytes and configures
 * the device. finishRun stops the ADC and stores the run's error for lastError.
 */
#include "nqmeasadcthread.h"

#include "qxtlogger.h"

#include <QMutexLocker>

#include <chrono>
#include <mutex>

NQMeasAdcThread::NQMeasAdcThread(QObject *parent)
    : NQMeasThread(parent), m_lastError(NQMeasError::success()) {}

void NQMeasAdcThread::setAdc(QSharedPointer<NQMeasAdc> adc) {
    QMutexLocker lock(&m_mutex);
    m_device = qSharedPointerDynamicCast<NQMeasDevice>(adc);
    // m_device stays null when the ADC object is not an NQMeasDevice, and the calls that use it
    // check for that.
    m_adc = adc.data();
}

void NQMeasAdcThread::prepareRun() {
    QMutexLocker lock(&m_mutex);
    m_stopRequested.store(false);
    // Config-changed starts true, so each run begins with the stored config marked as needing to
    // be applied.
    m_configChanged.store(true);
}

NQMeasError NQMeasAdcThread::lastError() const {
    QMutexLocker lock(&m_mutex);
    return m_lastError;
}

void NQMeasAdcThread::setConfig(const void *cfg, size_t size, int measTimeMs, uint *id) {
    QMutexLocker lock(&m_mutex);
    m_config = QByteArray(static_cast<const char *>(cfg), static_cast<int>(size));
    ++m_counter;
    m_configChanged.store(true);
    m_measTimeMs = measTimeMs;
    // Each call raises the counter by one and hands the new value back through id when id is not
    // null.
    if (id) *id = m_counter;
    m_changed.notify_all();
}

void NQMeasAdcThread::stopRequest() {
    QMutexLocker lock(&m_mutex);
    m_stopRequested.store(true);
    m_changed.notify_all();
}

NQMeasError NQMeasAdcThread::applyConfig() {
    NQMeasError err = NQMeasError::success();
    if (m_adc->adcIsRunning()) err = m_adc->adcStop();
    if (err.isSuccess()) {
        reportMessage(tr("Обновление настроек модуля"));
        err = m_adc->adcSetConfig(m_config.constData(), static_cast<size_t>(m_config.size()));
        if (err.isSuccess() && m_device) err = m_device->configure();
    }
    // The flag is cleared even on failure, so a failed config is not applied again until setConfig
    // or prepareRun sets it.
    m_configChanged.store(false);
    return err;
}

bool NQMeasAdcThread::takeStopRequest() {
    if (!m_stopRequested.load()) return false;
    m_stopRequested.store(false);
    return true;
}

void NQMeasAdcThread::waitForChange(unsigned stepMs) {
    // The wait wakes on each notify, or every stepMs, to recheck isStopPending; it returns only
    // once a stop is pending.
    std::unique_lock<QMutex> lock(m_mutex);
    while (!isStopPending()) m_changed.wait_for(lock, std::chrono::milliseconds(stepMs));
}

void NQMeasAdcThread::finishRun(NQMeasError err) {
    if (m_adc && m_adc->adcIsRunning()) {
        const NQMeasError stopped = m_adc->adcStop();
        // An earlier error is kept; the stop's own error is recorded only when the run had
        // succeeded.
        if (err.isSuccess()) err = stopped;
    }
    QMutexLocker lock(&m_mutex);
    m_lastError = err;
}

void NQMeasAdcThread::reportMessage(const QString &text) const {
    if (m_device) m_device->reportMessage(QxtLogger::InfoLevel, text);
}
