#include "multimeterthread.h"

#include "qmb58core/frameprocessing.h"
#include "qxtlogger.h"

#include "base/tsan_handoff.h"

#include <QElapsedTimer>
#include <QMutexLocker>

#include <algorithm>
#include <new>

namespace {

constexpr unsigned kReceivePieceMs = 500;
// Samples asked of one receive: far more than the fastest rate delivers in one piece, and few
// enough that the module class's word and mark buffers stay small for frames of any length.
constexpr unsigned kMaxSamplesPerReceive = 1u << 20;
constexpr int kFrameGraceMs = 4000;
// The slowest rate at the longest measuring time stays far below; a bound keeps the product an int.
constexpr double kMaxSamplesPerChannel = 2e7;

void logError(const QString &text) { QxtLogger::getInstance()->error(text); }

}  // namespace

void MultimeterProcessor::processPending() {
    while (std::optional<Qmb58Frame> frame = m_queue->take()) {
        int failures = 0;
        Qmb58MultimeterData data;
        try {
            data = qmb58ProcessFrame(*frame, &failures);
        } catch (const std::bad_alloc &) {
            m_queue->setFailure(MultimeterThread::noMemoryError().text());
            return;
        }
        // A frame of a run that ended while it was processed is not shown.
        if (frame->runId != m_queue->currentRun()) return;
        for (int i = 0; i < failures; ++i) logError(tr("Ошибка при обработке данных от модуля!"));
        emit dataProcessed(data);
    }
}

MultimeterThread::MultimeterThread(QObject *parent)
    : NQMeasAdcThread(parent), m_processor(new MultimeterProcessor(&m_queue)) {
    qRegisterMetaType<Qmb58MultimeterData>("MultimeterThread::MultimeterData");
    qRegisterMetaType<Qmb58MultimeterData>("Qmb58MultimeterData");
    m_processor->moveToThread(&m_processingThread);
    connect(m_processor, &MultimeterProcessor::dataProcessed, this, &MultimeterThread::dataReceived,
            Qt::DirectConnection);
    connect(this, &MultimeterThread::framesQueued, m_processor,
            &MultimeterProcessor::processPending, Qt::QueuedConnection);
    // What the processing thread wrote is handed over by QThread::wait below, out of the race
    // checker's sight: marked at its end, taken after each wait.
    connect(
        &m_processingThread, &QThread::finished, this,
        [this] { base::handoffRelease(&m_processingThread); }, Qt::DirectConnection);
}

void MultimeterThread::stopProcessing() {
    m_processingThread.quit();
    m_processingThread.wait();
    base::handoffAcquire(&m_processingThread);
}

MultimeterThread::~MultimeterThread() {
    // The window stops the run first; this only makes sure nothing outlives the object.
    stopRequest();
    wait();
    stopProcessing();
    delete m_processor;
}

NQMeasError MultimeterThread::shortFrameError() { return NQMeasError::shortFrame(-100003); }

NQMeasError MultimeterThread::badConfigError() { return NQMeasError::invalidAcquisitionConfig(); }

NQMeasError MultimeterThread::noMemoryError() {
    return NQMeasError(-14, tr("Недостаточно памяти для кадра"));
}

Qmb58Frame MultimeterThread::snapshot(const QVector<double> &frame, int sequence) const {
    Qmb58Frame f;
    f.runId = m_runId;
    f.rate = m_adc->adcFreq();
    const int e = m_adc->adcEnabledChCnt();
    f.enabledChannels.reserve(e);
    for (int p = 0; p < e; ++p) f.enabledChannels.append(m_adc->adcEnabledChNum(p));
    // A buffer of its own: the run writes the next frame into `frame` while this one is processed,
    // and a buffer shared until that write detaches it would be ordered only by the vector's
    // reference count, inside Qt, where the race checker does not see it.
    f.samples = QVector<double>(frame.constBegin(), frame.constEnd());
    f.data.sequence = sequence;
    const int c = m_adc->adcChannelCnt();
    f.data.channels.resize(c);
    for (int ch = 0; ch < c; ++ch) f.data.channels[ch].status = m_adc->adcChStatus(ch, true);
    return f;
}

NQMeasError MultimeterThread::receiveFrame(QVector<double> &frame, int measTimeMs) {
    NQMeasError err = NQMeasError::success();
    const unsigned size = static_cast<unsigned>(frame.size());
    unsigned received = 0;
    QElapsedTimer timer;
    timer.start();
    const qint64 limit = static_cast<qint64>(measTimeMs) + kFrameGraceMs;
    double *data = frame.data();
    while (err.isSuccess() && !isStopPending() && received != size && timer.elapsed() <= limit) {
        unsigned got = 0;
        const unsigned wanted = std::min(size - received, kMaxSamplesPerReceive);
        err = m_adc->adcGetData(data + received, wanted, 0, kReceivePieceMs, &got);
        if (err.isSuccess()) received += std::min(got, wanted);
    }
    if (err.isSuccess() && !isStopPending() && received != size) {
        err = shortFrameError();
        logError(tr("Не удалось дождаться всего кадра за заданное время"));
    }
    return err;
}

bool MultimeterThread::applyPendingConfig(NQMeasError &err, QVector<double> &frame, int &sequence,
                                          int &measTimeMs) {
    QMutexLocker lock(&m_mutex);
    if (m_configChanged.load()) {
        err = applyConfig();
        measTimeMs = m_measTimeMs;
        sequence = static_cast<int>(m_counter);
        // A rate that is not positive would make frames of nothing, or of everything.
        if (err.isSuccess() && !(m_adc->adcFreq() > 0.0)) err = badConfigError();
        if (err.isSuccess()) {
            const double perChannel =
                std::min(m_adc->adcFreq() * measTimeMs / 1000.0, kMaxSamplesPerChannel);
            const int samples = std::max(2, static_cast<int>(perChannel));
            frame = QVector<double>(samples * m_adc->adcEnabledChCnt());
            err = m_adc->adcStart();
        }
    }
    return takeStopRequest();
}

void MultimeterThread::run() {
    NQMeasError err = NQMeasError::success();
    {
        QMutexLocker lock(&m_mutex);
        m_lastError = err;
        ++m_runId;
    }
    m_queue.beginRun(m_runId);
    m_processingThread.start();
    if (!m_adc) err = badConfigError();
    reportMessage(tr("Запуск измерений"));

    int sequence = 0;
    int measTimeMs = 0;
    QVector<double> frame;
    bool leave = false;
    while (err.isSuccess() && !leave) {
        try {
            leave = applyPendingConfig(err, frame, sequence, measTimeMs);
            while (!leave && err.isSuccess() && !isStopPending()) {
                err = receiveFrame(frame, measTimeMs);
                if (!err.isSuccess() || isStopPending()) break;
                m_queue.push(snapshot(frame, sequence));
                emit framesQueued();
                if (m_queue.failed()) err = noMemoryError();
            }
        } catch (const std::bad_alloc &) {
            err = noMemoryError();
        }
    }

    finishRun(err);
    // Frames still waiting belong to a run that is over: dropped, and the processing thread is
    // done before the window can release the module or start the next run.
    m_queue.endRun();
    stopProcessing();
    reportMessage(tr("Измерения остановлены"));
}
