/*
 * Runs MultimeterThread's acquisition loop. The GUI thread posts configuration, zero and stop
 * requests under m_mutex, and run() picks them up between frames and applies them to the QMB187.
 * Each pass then receives one whole frame, processes it and emits a MultimeterData stamped with
 * the current configuration number. A run ends on a stop request or on the first error, which
 * lastError() reports afterwards.
 */
#include "multimeterthread.h"

#include "base/deadline.h"
#include "qmb187.h"
#include "qmb187core/acquisition_config.h"
#include "qmb187core/pause_watch.h"

#include <QMutexLocker>

#include <cstring>

namespace {

// The error returned when a frame's time-out ran out with part of the frame missing and no request
// pending.
NQMeasError shortFrameError() {
    return NQMeasError(-4, QObject::tr("Принято меньше данных от устройства, чем запрашивалось"));
}

}  // namespace

MultimeterThread::MultimeterThread(QObject *parent) : NQMeasThread(parent) {
    // The configuration stays all zero until setConfig supplies one.
    std::memset(&m_config, 0, sizeof m_config);
    qRegisterMetaType<MultimeterData>("MultimeterData");
}

MultimeterThread::~MultimeterThread() { (void)m_runEnded.load(std::memory_order_acquire); }

void MultimeterThread::setModule(QSharedPointer<QmbModule> module) { m_module = std::move(module); }

NQMeasError MultimeterThread::lastError() const {
    QMutexLocker lock(&m_mutex);
    return m_lastError;
}

void MultimeterThread::prepareRun() {
    // Before start(), so a stop asked right after start() is not wiped out by the run itself.
    QMutexLocker lock(&m_mutex);
    // Set so that the first pass of run() applies the configuration to the module.
    m_configChanged = true;
    m_stopRequested = false;
    m_zeroRequested = false;
    m_lastError = NQMeasError::success();
}

// Each call gets a new number. It is written to `id` under the mutex, which run() also holds while
// stamping records, so no record carries the new number before the caller has it.
void MultimeterThread::setConfig(TQMB187_CONFIG cfg, int meas_time, int *id) {
    QMutexLocker lock(&m_mutex);
    ++m_configCounter;
    m_measTime = meas_time;
    m_configChanged = true;
    m_config = cfg;
    if (id) *id = m_configCounter;
}

void MultimeterThread::stopRequest() {
    QMutexLocker lock(&m_mutex);
    m_stopRequested = true;
}

void MultimeterThread::adcZeroCorRequest(int *id) {
    // Under the mutex, as the record's number is taken: a frame the run hands over after this
    // carries the new number or is not handed over at all.
    QMutexLocker lock(&m_mutex);
    ++m_configCounter;
    m_zeroRequested = true;
    if (id) *id = m_configCounter;
}

// Any pending request counts as a stop for the frame in hand: receiving and emitting give way so
// the loop handles the request first.
bool MultimeterThread::isStopPending() const {
    return m_stopRequested || m_configChanged || m_zeroRequested;
}

// Runs with m_mutex held. The processor is set to the new frame size and channel enables, so the
// next receiveFrame asks for that many samples.
NQMeasError MultimeterThread::applyChangedConfig(int *measTime) {
    QMB187 *module = qobject_cast<QMB187 *>(m_module.data());
    NQMeasError r = NQMeasError::success();
    if (module->adcIsRunning()) r = module->adcStop();
    if (!r.isSuccess()) return r;  // the changed flag stays set
    module->reportMessage(QxtLogger::InfoLevel, tr("Обновление настроек модуля"));
    r = module->adcSetConfig(&m_config, sizeof m_config);
    if (r.isSuccess()) r = module->configure();
    *measTime = m_measTime;
    m_configChanged = false;
    std::array<bool, 2> enabled{};
    for (int ch = 0; ch < 2; ++ch) enabled[ch] = m_config.channel[ch].enabled != 0;
    m_frame.configure(m_config.frameSize, enabled);
    return r;
}

// Stale data is dropped and the start of frame awaited. Samples are then read in pieces into
// m_frame's buffer until it is full, a request is pending, an error occurs or the time-out derived
// from ADC frequency and measuring time runs out.
NQMeasError MultimeterThread::receiveFrame(QMB187 *module, int measTime, bool *interrupted) {
    *interrupted = false;
    module->dropStaleFrames();
    NQMeasError r = module->waitSof(qmb187::kSofTimeoutMs);
    const int timeout = qmb187::frameTimeoutMs(module->adcFreq(), measTime);
    const size_t total = m_frame.totalSamples();
    size_t received = 0;
    const base::Deadline deadline = base::Deadline::afterMs(timeout);
    // The frame's time-out is the module's: when the program itself stood still meanwhile, the
    // frame in hand is given up without an error, and the next pass drops what piled up and
    // starts on the next frame.
    qmb187::PauseWatch watch;
    while (r.isSuccess() && !isStopPending() && received != total && !deadline.expired()) {
        uint got = 0;
        r = module->adcGetData(m_frame.raw() + received, static_cast<uint>(total - received), 0,
                               qmb187::kReceivePieceMs, &got, nullptr);
        if (r.isSuccess()) received += got;
        if (watch.stoodStill(qmb187::kReceivePieceMs)) {
            *interrupted = true;
            return r;
        }
    }
    // A short frame after the program stood still counts as interrupted, not as an error.
    if (r.isSuccess() && received != total && watch.stoodStill(qmb187::kReceivePieceMs)) {
        *interrupted = true;
        return r;
    }
    // A frame cut short by a pending request returns success; run() then skips it because the
    // request is still pending.
    if (r.isSuccess() && !isStopPending() && received != total) {
        r = shortFrameError();
        QxtLogger::getInstance()->error(tr("Не удалось дождаться всего кадра за заданное время"));
    }
    return r;
}

void MultimeterThread::run() {
    struct RunEnd {
        std::atomic<bool> &ended;
        ~RunEnd() { ended.store(true, std::memory_order_release); }
    } runEnd{m_runEnded};
    QMB187 *module = qobject_cast<QMB187 *>(m_module.data());
    if (!module) {
        QMutexLocker lock(&m_mutex);
        m_lastError = NQMeasError(-18, QMB187_GetErrorString(QMB187_E_UNSUPPORTED));
        return;
    }
    NQMeasError r = NQMeasError::success();
    int measTime = 0;
    MultimeterData record;
    module->reportMessage(QxtLogger::InfoLevel, tr("Запуск измерений"));
    while (r.isSuccess()) {
        bool leave = false;
        {
            QMutexLocker lock(&m_mutex);
            // A failure here ends the loop; the stop flag is still consumed in the same pass.
            if (m_configChanged) r = applyChangedConfig(&measTime);
            if (m_stopRequested) {
                m_stopRequested = false;
                leave = true;
            }
        }
        if (leave) break;
        // exchange takes the request and clears it in one step; zeroing stops the ADC, which the
        // next check restarts.
        if (m_zeroRequested.exchange(false)) {
            r = module->adcStop();
            if (r.isSuccess()) r = module->measZeroAllRanges();
        }
        if (!r.isSuccess()) continue;
        if (!module->adcIsRunning()) {
            r = module->adcStart();
            if (!r.isSuccess()) continue;
        }
        bool interrupted = false;
        r = receiveFrame(module, measTime, &interrupted);
        if (r.isSuccess() && interrupted) {
            module->reportMessage(QxtLogger::InfoLevel,
                                  tr("Программа приостанавливалась, кадр пропущен"));
            continue;
        }
        if (!r.isSuccess() || isStopPending()) continue;

        // Processing runs outside the mutex. The number is read and the record emitted under it,
        // after a fresh pending check, so after setConfig or adcZeroCorRequest returns, a record
        // carries the new number or is not emitted.
        const int status = processFrame(module->adcFreq(), record.channels);
        QMutexLocker lock(&m_mutex);
        if (status != 0) {
            QxtLogger::getInstance()->error(tr("Ошибка при обработке данных от модуля!"));
        } else if (!isStopPending()) {
            record.id = m_configCounter;
            emit dataReceived(record);
        }
    }
    if (module->adcIsRunning()) {
        const NQMeasError s = module->adcStop();
        // A stop error only counts when the run had none of its own.
        if (r.isSuccess()) r = s;
    }
    // The processor is set to an empty frame with both channels off once the run is over.
    m_frame.configure(0, {false, false});
    {
        QMutexLocker lock(&m_mutex);
        m_lastError = r;
    }
    module->reportMessage(QxtLogger::InfoLevel, tr("Измерения остановлены"));
}
