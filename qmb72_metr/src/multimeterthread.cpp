#include "multimeterthread.h"

#include "qmb72core/frame_processing.h"
#include "qmbapi.h"
#include "qxtlogger.h"

#include <QElapsedTimer>
#include <QMutexLocker>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>

namespace {

void logError(const QString &text) { QxtLogger::getInstance()->error(text); }

}  // namespace

MultimeterThread::MultimeterThread(QObject *parent)
    : NQMeasThread(parent), m_lastError(NQMeasError::success()) {
    qRegisterMetaType<Qmb72MultimeterData>("MultimeterThread::MultimeterData");
    qRegisterMetaType<Qmb72MultimeterData>("Qmb72MultimeterData");
}

MultimeterThread::~MultimeterThread() {
    // The window stops the run first; this only makes sure nothing outlives the object.
    stopRequest();
    wait();
}

void MultimeterThread::setAdc(QSharedPointer<NQMeasAdc> adc) {
    QMutexLocker lock(&m_mutex);
    m_device = qSharedPointerDynamicCast<NQMeasDevice>(adc);
    m_adc = adc.data();
}

void MultimeterThread::prepareRun() {
    QMutexLocker lock(&m_mutex);
    m_stopRequested.store(false);
    m_configChanged.store(true);
}

NQMeasError MultimeterThread::lastError() const {
    QMutexLocker lock(&m_mutex);
    return m_lastError;
}

void MultimeterThread::setConfig(const void *cfg, size_t size, int measTimeMs, uint *id) {
    QMutexLocker lock(&m_mutex);
    m_config = QByteArray(static_cast<const char *>(cfg), static_cast<int>(size));
    ++m_counter;
    m_configChanged.store(true);
    m_measTimeMs = measTimeMs;
    if (id) *id = m_counter;
    m_changed.notify_all();
}

void MultimeterThread::stopRequest() {
    QMutexLocker lock(&m_mutex);
    m_stopRequested.store(true);
    m_changed.notify_all();
}

bool MultimeterThread::applyPendingConfig(NQMeasError &err, Pass &pass,
                                          QVector<ChannelResult> &results) {
    QMutexLocker lock(&m_mutex);
    if (m_configChanged.load()) {
        if (m_adc->adcIsRunning()) err = m_adc->adcStop();
        if (err.isSuccess()) {
            if (m_device)
                m_device->reportMessage(QxtLogger::InfoLevel, tr("Обновление настроек модуля"));
            err = m_adc->adcSetConfig(m_config.constData(), static_cast<size_t>(m_config.size()));
            if (err.isSuccess() && m_device) err = m_device->configure();
            pass.measTimeMs = m_measTimeMs;
            m_configChanged.store(false);
        }
        if (err.isSuccess()) {
            pass.enabled.clear();
            for (int ch = 0; ch < results.size(); ++ch) {
                if (m_adc->adcChEnabled(ch))
                    pass.enabled.append(ch);
                else
                    results[ch].status = qmb72::CH_DISABLED;
            }
            pass.samplesPerChannel = qmb72SamplesPerChannel(m_adc->adcFreq(), pass.measTimeMs);
            // Nothing enabled: nothing to start; the run waits for the next configuration.
            if (!pass.enabled.isEmpty()) {
                if (pass.samplesPerChannel < 1)
                    err = NQMeasError::invalidAcquisitionConfig();
                else
                    err = m_adc->adcStart();
            }
        }
    }
    if (m_stopRequested.load()) {
        m_stopRequested.store(false);
        return true;
    }
    return false;
}

void MultimeterThread::waitForChange() {
    std::unique_lock<QMutex> lock(m_mutex);
    while (!isStopPending()) m_changed.wait_for(lock, std::chrono::milliseconds(RECEIVE_PIECE_MS));
}

NQMeasError MultimeterThread::receiveFrame(QVector<double> &frame, const Pass &pass) {
    NQMeasError err = NQMeasError::success();
    const unsigned size = static_cast<unsigned>(frame.size());
    unsigned received = 0;
    QElapsedTimer timer;
    timer.start();
    const qint64 limit = static_cast<qint64>(pass.measTimeMs) + FRAME_GRACE_MS;
    while (received != size) {
        if (isStopPending() || timer.elapsed() > limit) break;
        unsigned got = 0;
        err =
            m_adc->adcGetData(frame.data() + received, size - received, 0, RECEIVE_PIECE_MS, &got);
        if (!err.isSuccess()) return err;
        received += std::min(got, size - received);
    }
    if (isStopPending() || received == size) return err;
    logError(tr("Не удалось дождаться всего кадра за заданное время"));
    return NQMeasError::shortFrame(SHORT_FRAME_CODE);
}

void MultimeterThread::run() {
    NQMeasError err = NQMeasError::success();
    if (!m_adc) err = NQMeasError::invalidAcquisitionConfig();
    if (m_device) m_device->reportMessage(QxtLogger::InfoLevel, tr("Запуск измерений"));

    QVector<ChannelResult> results(m_adc ? m_adc->adcChannelCnt() : 0);
    Pass pass;
    while (err.isSuccess()) {
        try {
            if (applyPendingConfig(err, pass, results) || !err.isSuccess()) break;
            if (pass.enabled.isEmpty()) {
                waitForChange();
                continue;
            }
            const int j = pass.enabled.size();
            QVector<double> frame(pass.samplesPerChannel * j);
            QVector<int> statuses(j);
            while (err.isSuccess() && !isStopPending()) {
                err = receiveFrame(frame, pass);
                if (!err.isSuccess() || isStopPending()) break;
                for (int p = 0; p < j; ++p) statuses[p] = m_adc->adcChStatus(pass.enabled[p], true);
                const int failures = qmb72ApplyFrame(frame.constData(), pass.samplesPerChannel,
                                                     pass.enabled, statuses, results);
                for (int i = 0; i < failures; ++i)
                    logError(tr("Ошибка при обработке данных от модуля!"));
                QMutexLocker lock(&m_mutex);
                // Never a record after a setConfig() or stopRequest() has returned.
                if (!isStopPending()) emit dataReceived({static_cast<int>(m_counter), results});
            }
        } catch (const std::bad_alloc &) {
            err = NQMeasError(QMB_E_NO_MEMORY, tr("Недостаточно памяти для кадра"));
        }
    }

    if (m_adc && m_adc->adcIsRunning()) {
        const NQMeasError stopped = m_adc->adcStop();
        if (err.isSuccess()) err = stopped;
    }
    {
        QMutexLocker lock(&m_mutex);
        m_lastError = err;
    }
    if (m_device) m_device->reportMessage(QxtLogger::InfoLevel, tr("Измерения остановлены"));
}
