/*
 * Wraps the QMB187 C API record m_record in the class library's module and ADC interfaces. These
 * cover open and close, configuration, start and stop, FPGA loading, start-of-frame waits and
 * sample reception with conversion through QMB187_ProcessData. Zero offsets from measZeroAllRanges
 * are kept per channel and range in m_zeroOffsets, and each successful configure copies into the
 * record the offsets that match the channels' ranges. API results become NQMeasError through
 * makeError, and the frame paths also report their failures as messages.
 */
#include "qmb187.h"

#include "base/deadline.h"
#include "qmb187core/pause_watch.h"
#include "qmbcrate.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>

namespace {

// Full scale per range index, in volts: index 0 is ±10 V, index 4 is ±0.5 V.
constexpr double kRangeVolts[QMB187::kRanges] = {10.0, 5.0, 2.0, 1.0, 0.5};
constexpr uint32_t kProcessFlags = QMB187_PROC_VOLTS | QMB187_PROC_ZERO | QMB187_PROC_CHECK;
// The frame status value that the reception paths treat as an invalid frame.
constexpr int kInvalidFrameStatus = 2;

}  // namespace

const QString QMB187::typeName = QStringLiteral("QMB187");

QMB187::QMB187(QSharedPointer<QmbCrate> crate, int slot, QObject *parent)
    : QmbModule(std::move(crate), slot, kModuleId, parent), NQMeasAdc(0) {
    setChannelCount(kChannels);
    std::memset(&m_record, 0, sizeof m_record);
    QMB187_Init(&m_record);
}

QMB187::~QMB187() {
    // Closes through the device layer only while the API reports the record open; a result of 0
    // means open, as in isOpened.
    if (QMB187_IsOpened(&m_record) == 0) NQMeasDevice::close();
}

QString QMB187::serial() const {
    // The serial field holds 16 bytes, not always terminated.
    return QString::fromLocal8Bit(
        m_record.serial, static_cast<int>(strnlen(m_record.serial, sizeof m_record.serial)));
}

// The API takes a non-const record, hence the cast in this const query.
bool QMB187::isOpened() const {
    return QMB187_IsOpened(const_cast<QMB187HANDLE *>(&m_record)) == 0;
}

QString QMB187::errorString(int code) const {
    return QString::fromLocal8Bit(QMB187_GetErrorString(code));
}

// A range index outside 0..4 gives 0.0, so adcRangeMinVal gives 0.0 for it as well.
double QMB187::adcRangeMaxVal(int range) const {
    return range >= 0 && range < kRanges ? kRangeVolts[range] : 0.0;
}

double QMB187::adcRangeMinVal(int range) const { return -adcRangeMaxVal(range); }

bool QMB187::adcChEnabled(int ch) const {
    return ch >= 0 && ch < kChannels && m_record.config.channel[ch].enabled != 0;
}

double QMB187::adcChRangeMaxVal(int ch) const {
    return ch >= 0 && ch < kChannels ? adcRangeMaxVal(m_record.config.channel[ch].range) : 0.0;
}

// Needs a crate: its server address, port and serial pick the connection, and slot() picks the
// module. A nonzero answer from the FPGA check leads to loadFPGA with an empty file name. On
// success the stored zero offsets are reset, so none from an earlier open carries over; on failure
// the record is closed again.
NQMeasError QMB187::protOpen() {
    const QSharedPointer<QmbCrate> c = crate();
    if (!c) return makeError(QMB187_E_PARAM);
    NQMeasError r = makeError(QMB187_Open(&m_record, c->serverAddress(), c->serverPort(),
                                          c->serial().toLatin1().constData(), slot()));
    if (r.isSuccess() && QMB187_FPGAIsLoaded(&m_record) != 0) r = loadFPGA(QString());
    if (r.isSuccess()) {
        for (auto &channel : m_zeroOffsets) channel.fill(0.0);
    } else {
        QMB187_Close(&m_record);
    }
    return r;
}

NQMeasError QMB187::protClose() { return makeError(QMB187_Close(&m_record)); }

// Loading and saving a module configuration through QSettings are not supported by this module.
NQMeasError QMB187::protLoadConfig(QSettings &) { return makeError(QMB187_E_UNSUPPORTED); }

NQMeasError QMB187::protSaveConfig(QSettings &) { return makeError(QMB187_E_UNSUPPORTED); }

// Once QMB187_SetADC succeeds, each channel's zeroOffset gets the stored offset for its present
// range, or 0 past the table. Example: channel 1 on range 3 takes m_zeroOffsets[1][3].
NQMeasError QMB187::protConfigure() {
    const NQMeasError r = makeError(QMB187_SetADC(&m_record));
    if (r.isSuccess()) {
        for (int k = 0; k < kChannels; ++k) {
            const int range = m_record.config.channel[k].range;
            m_record.zeroOffset[k] = range < kRanges ? m_zeroOffsets[k][range] : 0.0;
        }
    }
    return r;
}

NQMeasError QMB187::protAdcStart() { return makeError(QMB187_Start(&m_record)); }

NQMeasError QMB187::protAdcStop() { return makeError(QMB187_Stop(&m_record)); }

// Accepts only a buffer of exactly sizeof(TQMB187_CONFIG). It is copied into the record, and
// QMB187_SetADC in protConfigure sends it to the module.
NQMeasError QMB187::protAdcSetConfig(const void *cfg, size_t size) {
    if (size != sizeof(TQMB187_CONFIG) || !cfg)
        return NQMeasError(-5, tr("Неверная конфигурация сбора данных"));
    std::memcpy(&m_record.config, cfg, sizeof m_record.config);
    return NQMeasError::success();
}

// Static callback with the module as its context: the call with done = 0 reports the start, and
// later calls report progress as done of size.
void QMB187::fpgaProgress(void *context, int, int done, int size) {
    if (!context) return;
    auto *self = static_cast<QMB187 *>(context);
    self->reportProgress(done != 0 ? OP_STATUS_PROGRESS : OP_STATUS_START,
                         tr("Загрузка прошивки ПЛИС"), done, size, NQMeasError::success());
}

NQMeasError QMB187::loadFPGA(QString filename) {
    reportMessage(QxtLogger::InfoLevel, tr("Начата загрузка ПЛИС"));
    const NQMeasError r = makeError(
        QMB187_LoadFPGA(&m_record, filename.toLatin1().constData(), &QMB187::fpgaProgress, this));
    // The finish is reported whether the load succeeded or not, carrying its result.
    reportProgress(OP_STATUS_FINISH, tr("Загрузка прошивки ПЛИС"), 0, 0, r);
    if (r.isSuccess()) {
        reportMessage(QxtLogger::InfoLevel, tr("Загрузка ПЛИС завершена успешно"));
        emit devDescrChanged();
    } else {
        reportError(tr("Ошибка загрузки прошивки ПЛИС"), r);
    }
    return r;
}

// Returns success at once when no start of frame is awaited. Otherwise it waits in steps of the
// time left, looping over events that are not a start of frame, with the time-out capped at
// INT_MAX. When the wait ends without one, the result is QMB187_E_NO_SOF.
NQMeasError QMB187::waitSof(uint tout) {
    NQMeasError r = NQMeasError::success();
    if (!awaitsSof()) return r;
    const long timeoutMs = static_cast<long>(std::min<uint>(tout, INT_MAX));
    base::Deadline deadline = base::Deadline::afterMs(timeoutMs);
    qmb187::PauseWatch watch;
    uint32_t event = 0;
    // The time left never wraps: it ends at 0 and the wait with it.
    while (r.isSuccess() && event != QMB187_EVENT_SOF) {
        const int left = deadline.remainingMs();
        if (left <= 0) break;
        r = makeError(QMB187_WaitEvent(&m_record, &event, 0, left));
        if (!r.isSuccess()) reportError(tr("Ошибка ожидания данных от модуля"), r);
        // The program stood still in the wait: the module has its whole time-out again.
        if (watch.stoodStill(left)) deadline = base::Deadline::afterMs(timeoutMs);
    }
    if (r.isSuccess() && event != QMB187_EVENT_SOF) {
        r = makeError(QMB187_E_NO_SOF);
        reportError(tr("Не удалось дождаться приема начала кадра"), r);
    }
    return r;
}

// The raw word buffer only grows and is reused across calls. A negative receive result becomes the
// error and counts as 0 words, and processing runs only when words arrived. Every enabled channel
// is flagged CH_NEW_DATA when more values were converted than channels are enabled; example: 2
// enabled channels and 1000 values flag both. *recvd_size is set only on success.
NQMeasError QMB187::adcGetData(double *data, uint size, uint flags, uint tout, uint *recvd_size,
                               TQMB187_FRAME_STATUS *status) {
    Q_UNUSED(flags);
    NQMeasError r = NQMeasError::success();
    if (m_words.size() < size) m_words.resize(size);
    int got = QMB187_Recv(&m_record, m_words.data(), nullptr, static_cast<int>(size),
                          static_cast<int>(std::min<uint>(tout, INT_MAX)));
    if (got < 0) {
        r = makeError(got);
        reportError(tr("Ошибка приема данных"), r);
        got = 0;
    }
    TQMB187_FRAME_STATUS frameStatus;
    std::memset(&frameStatus, 0, sizeof frameStatus);
    if (r.isSuccess() && got != 0) {
        r = makeError(QMB187_ProcessData(&m_record, m_words.data(), data, &got, kProcessFlags,
                                         &frameStatus, 0));
        if (!r.isSuccess()) {
            reportError(tr("Ошибка обработки данных"), r);
        } else if (frameStatus.status == kInvalidFrameStatus) {
            reportError(tr("Неверные данные в принятом кадре!"), r);
        } else if (got > adcEnabledChCnt()) {
            for (int ch = 0; ch < kChannels; ++ch)
                if (adcChEnabled(ch)) setChannelStatus(ch, CH_NEW_DATA);
        }
        if (status) *status = frameStatus;
    }
    if (r.isSuccess() && recvd_size) *recvd_size = static_cast<uint>(got);
    return r;
}

NQMeasError QMB187::adcGetData(double *data, unsigned size, unsigned flags, unsigned timeoutMs,
                               unsigned *received) {
    // The same reception without a frame status.
    return adcGetData(data, size, flags, timeoutMs, received, nullptr);
}

// Purges only when more words wait than one frame holds. Example: with frameWords = 4096, 5000
// waiting words are purged, while exactly 4096 are kept.
bool QMB187::dropStaleFrames() {
    const int waiting = QMB_Available(&m_record.crate);
    if (waiting <= 0 || static_cast<uint32_t>(waiting) <= m_record.frameWords) return false;
    QMB_Purge(&m_record.crate);
    return true;
}

// Starts the ADC if it is not running. In software start mode each frame also needs an explicit
// QMB187_FrameStart.
NQMeasError QMB187::startFrame() {
    NQMeasError r = NQMeasError::success();
    if (m_record.running == 0) r = adcStart();
    if (r.isSuccess() && m_record.config.startMode == QMB187_START_SOFTWARE) {
        r = makeError(QMB187_FrameStart(&m_record));
        if (!r.isSuccess()) reportError(tr("Ошибка программного запуска кадра"), r);
    }
    return r;
}

// Sets both channels to each range in turn, measures the offset and stores it per channel and
// range, stopping at the first failure. The saved configuration is restored and configured even
// after a failure, and the measurement's error takes precedence over the restore's.
NQMeasError QMB187::measZeroAllRanges() {
    const TQMB187_CONFIG saved = m_record.config;
    reportMessage(QxtLogger::InfoLevel, tr("Запуск измерения нуля по всем диапазонам"));
    NQMeasError r = NQMeasError::success();
    for (int range = 0; range < kRanges && r.isSuccess(); ++range) {
        for (auto &channel : m_record.config.channel) channel.range = static_cast<uint8_t>(range);
        r = makeError(QMB187_MeasAdcZeroOffset(&m_record, 0));
        if (r.isSuccess()) {
            for (int k = 0; k < kChannels; ++k) m_zeroOffsets[k][range] = m_record.zeroOffset[k];
        } else {
            reportError(tr("Не удалось выполнить измерение смещения нуля"), r);
        }
    }
    NQMeasError restored = adcSetConfig(&saved, sizeof saved);
    if (restored.isSuccess()) restored = configure();
    if (r.isSuccess()) r = restored;
    if (r.isSuccess()) reportMessage(QxtLogger::InfoLevel, tr("Измерение нуля завершено успешно"));
    return r;
}

// A single deadline covers the whole call, and the receive gets only the time the start-of-frame
// wait left. When a start of frame is awaited, a whole frame of words is read whatever `size` is.
// Fewer words than asked give QMB187_E_NO_SOF, and at most `size` converted values are copied out.
NQMeasError QMB187::getFrame(double *data, uint size, uint flags, uint tout) {
    Q_UNUSED(flags);
    const base::Deadline deadline =
        base::Deadline::afterMs(static_cast<long>(std::min<uint>(tout, INT_MAX)));
    NQMeasError r = awaitsSof() ? waitSof(tout) : NQMeasError::success();
    if (!r.isSuccess()) return r;
    const uint words = awaitsSof() ? m_record.frameWords : size;
    std::vector<uint32_t> buffer(words);
    const int got = QMB187_Recv(&m_record, buffer.data(), nullptr, static_cast<int>(words),
                                deadline.remainingMs());
    if (got < 0) {
        r = makeError(got);
        reportError(tr("Ошибка приема данных"), r);
        return r;
    }
    if (static_cast<uint>(got) < words) {
        r = makeError(QMB187_E_NO_SOF);
        reportError(tr("Принято недостаточно данных. Запрошено %1, принято %2").arg(words).arg(got),
                    r);
        return r;
    }
    std::vector<double> values(words);
    int count = got;
    TQMB187_FRAME_STATUS frameStatus;
    r = makeError(QMB187_ProcessData(&m_record, buffer.data(), values.data(), &count, kProcessFlags,
                                     &frameStatus, 0));
    if (!r.isSuccess()) {
        reportError(tr("Ошибка обработки данных"), r);
        return r;
    }
    if (frameStatus.status == kInvalidFrameStatus) {
        r = makeError(QMB187_E_INVALID_FRAME);
        reportError(tr("Неверные данные в принятом кадре!"), r);
        return r;
    }
    std::copy_n(values.begin(), std::min<size_t>(size, static_cast<size_t>(count)), data);
    return r;
}
