#include "multimeterthread.h"

#include "qmb72core/frame_processing.h"
#include "qmbapi.h"
#include "qxtlogger.h"

#include <QElapsedTimer>
#include <QMutexLocker>

#include <algorithm>
#include <new>

namespace {

void logError(const QString &text) { QxtLogger::getInstance()->error(text); }

}  // namespace

MultimeterThread::MultimeterThread(QObject *parent) : NQMeasAdcThread(parent) {
    qRegisterMetaType<Qmb72MultimeterData>("MultimeterThread::MultimeterData");
    qRegisterMetaType<Qmb72MultimeterData>("Qmb72MultimeterData");
}

MultimeterThread::~MultimeterThread() {
    // The window stops the run first; this only makes sure nothing outlives the object.
    stopRequest();
    wait();
}

bool MultimeterThread::applyPendingConfig(NQMeasError &err, Pass &pass,
                                          QVector<ChannelResult> &results) {
    QMutexLocker lock(&m_mutex);
    if (m_configChanged.load()) {
        err = applyConfig();
        pass.measTimeMs = m_measTimeMs;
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
    return takeStopRequest();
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
    reportMessage(tr("Запуск измерений"));

    QVector<ChannelResult> results(m_adc ? m_adc->adcChannelCnt() : 0);
    Pass pass;
    while (err.isSuccess()) {
        try {
            if (applyPendingConfig(err, pass, results) || !err.isSuccess()) break;
            if (pass.enabled.isEmpty()) {
                // Nothing to receive: the run waits for a new configuration or a stop.
                waitForChange(RECEIVE_PIECE_MS);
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
                // A copy of its own: the run keeps writing `results`, and a list shared with the
                // window would be written here once the window let go of it, ordered only by the
                // list's relaxed reference count.
                if (!isStopPending())
                    emit dataReceived(
                        {static_cast<int>(m_counter),
                         QVector<ChannelResult>(results.constBegin(), results.constEnd())});
            }
        } catch (const std::bad_alloc &) {
            err = NQMeasError(QMB_E_NO_MEMORY, tr("Недостаточно памяти для кадра"));
        }
    }

    finishRun(err);
    reportMessage(tr("Измерения остановлены"));
}
