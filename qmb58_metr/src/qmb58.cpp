/*
 * Adapts the QMB58 module API to the crate module base class. The handle is zeroed and initialised
 * at construction. protOpen opens the module through the crate's server and reads its
 * configuration. protAdcSetConfig copies a fixed-size record into the handle, protConfigure sends
 * it, and protAdcStart starts acquisition and sizes the receiver to one sample set. adcGetData
 * takes whole sample sets, has the module API turn them into volts with marks, and in the 24-bit
 * format sets each enabled channel's status from those marks.
 */
#include "qmb58.h"

#include "qmb58core/overloadmarks.h"
#include "qmbcrate.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// Indexed by range code: code 0 is ±2 V and code 1 is ±10 V; adcRangeMaxVal returns 0 for any
// other code.
constexpr double kRangeMax[2] = {2.0, 10.0};  // by range code
// adcGetData always passes these three flags together, with a marks buffer of one word per word it
// asks for.
constexpr int kAllFlags = QMB58_PD_VOLTS | QMB58_PD_CHECK | QMB58_PD_MARKS;

}  // namespace

const QString QMB58::typeName = QStringLiteral("QMB58");

QMB58::QMB58(QSharedPointer<QmbCrate> crate, int slot, QObject *parent)
    : QmbAdcModule(std::move(crate), slot, kModuleId, parent) {
    // The whole handle is zeroed before QMB58_Init, so any field the init does not set starts at
    // zero.
    std::memset(&m_handle, 0, sizeof m_handle);
    QMB58_Init(&m_handle);
    setChannelCount(QMB58_CHANNELS);
}

// The module selection closes the module before it lets the object go.
QMB58::~QMB58() = default;

QString QMB58::serial() const { return fieldText(m_handle.serial, sizeof m_handle.serial); }

// Example: modification 0 in the handle gives "QMB58-1"; any other value gives "QMB58-2".
QString QMB58::modificationName() const {
    return QStringLiteral("%1-%2").arg(
        devTypeName(), isModification2() ? QStringLiteral("2") : QStringLiteral("1"));
}

// A zero return from QMB58_IsOpened counts as open; the const_cast is needed because the API takes
// a non-const handle.
bool QMB58::isOpened() const { return QMB58_IsOpened(const_cast<QMB58HANDLE *>(&m_handle)) == 0; }

QString QMB58::errorString(int code) const {
    return QString::fromLocal8Bit(QMB58_GetErrorString(code));
}

// A negative result of QMB58_Recv becomes the error; otherwise the result is the word count,
// stored only when received is non-null.
NQMeasError QMB58::recv(uint32_t *words, unsigned count, unsigned timeoutMs, unsigned *received) {
    const int r =
        QMB58_Recv(&m_handle, words, nullptr, static_cast<int>(count), static_cast<int>(timeoutMs));
    if (r < 0) return makeError(r);
    if (received) *received = static_cast<unsigned>(r);
    return NQMeasError::success();
}

double QMB58::adcRangeMaxVal(int range) const {
    return range >= 0 && range < 2 ? kRangeMax[range] : 0.0;
}

// Rate code 0 is the fastest, and it is also what the form's defaults produce.
double QMB58::adcFreqMax() const { return qmb58_rate_hz(0); }

bool QMB58::adcChEnabled(int ch) const {
    return ch >= 0 && ch < QMB58_CHANNELS && m_handle.ch[ch].enabled != 0;
}

// Any non-zero range code counts as the ±10 V range.
double QMB58::adcChRangeMaxVal(int ch) const {
    if (ch < 0 || ch >= QMB58_CHANNELS) return 0.0;
    return adcRangeMaxVal(m_handle.ch[ch].rangeCode ? 1 : 0);
}

NQMeasError QMB58::protOpen() {
    const QSharedPointer<QmbCrate> c = crate();
    if (!c) return makeError(QMB58_E_PARAM);
    // The Latin-1 bytes are held in a local so their pointer stays valid through QMB58_Open.
    const QByteArray serialText = c->serial().toLatin1();
    int err =
        QMB58_Open(&m_handle, c->serverAddress(), c->serverPort(), serialText.constData(), slot());
    if (err == 0) err = QMB58_GetConfig(&m_handle);
    // If the open succeeds but reading the configuration fails, the handle is closed again, so a
    // failed open leaves the module closed.
    if (err != 0) QMB58_Close(&m_handle);
    return makeError(err);
}

NQMeasError QMB58::protClose() { return makeError(QMB58_Close(&m_handle)); }

// Loading and saving settings are refused with QMB58_E_UNSUPPORTED.
NQMeasError QMB58::protLoadConfig(QSettings &) { return makeError(QMB58_E_UNSUPPORTED); }

NQMeasError QMB58::protSaveConfig(QSettings &) { return makeError(QMB58_E_UNSUPPORTED); }

NQMeasError QMB58::protConfigure() { return makeError(QMB58_SetADC(&m_handle)); }

// The receiver is restarted only after a successful start, with its unit set to one sample set:
// enabled channels times words per sample in the current format. Example: 3 channels at 2 words
// each give 6 words.
NQMeasError QMB58::protAdcStart() {
    const NQMeasError err = makeError(QMB58_Start(&m_handle));
    if (err.isSuccess())
        restartReceiver(
            static_cast<unsigned>(adcEnabledChCnt() * qmb58_words_per_sample(m_handle.dataFormat)));
    return err;
}

NQMeasError QMB58::protAdcStop() { return makeError(QMB58_Stop(&m_handle)); }

// A null pointer or a record of any other size is refused. The bytes are copied into a local so
// cfg need not be aligned. Only the handle changes here; nothing reaches the module until
// protConfigure.
NQMeasError QMB58::protAdcSetConfig(const void *cfg, size_t size) {
    if (size != sizeof(AdcConfig) || cfg == nullptr)
        return NQMeasError(QMB58_E_PARAM, errorString(QMB58_E_PARAM));
    AdcConfig c;
    std::memcpy(&c, cfg, sizeof c);
    m_handle.freqCode = c.freqCode;
    m_handle.dataFormat = c.dataFormat;
    m_handle.currentSource = c.currentSource;
    m_handle.testModes = c.testModes;
    for (int k = 0; k < QMB58_CHANNELS; ++k) {
        m_handle.ch[k].enabled = c.ch[k].enabled;
        m_handle.ch[k].rangeCode = c.ch[k].rangeCode;
        m_handle.ch[k].acCoupling = c.ch[k].acCoupling;
        m_handle.ch[k].icpMode = c.ch[k].icpMode;
    }
    return NQMeasError::success();
}

NQMeasError QMB58::adcGetData(double *data, unsigned size, unsigned, unsigned timeoutMs,
                              unsigned *received) {
    const unsigned perSample = static_cast<unsigned>(qmb58_words_per_sample(m_handle.dataFormat));
    // size counts values, so wanted is the number of words to receive; for example, 250 values at
    // 2 words per sample are 500 words.
    const unsigned wanted = size * perSample;
    std::vector<uint32_t> marks;
    try {
        marks.resize(wanted);
    } catch (const std::bad_alloc &) {
        // A failed allocation of the marks buffer is returned as noMemoryError instead of escaping
        // as an exception.
        return noMemoryError();
    }
    unsigned count = 0;
    const uint32_t *words = nullptr;
    unsigned whole = 0;
    NQMeasError err = receiveSets(wanted, timeoutMs, &words, &whole);
    // A successful receive that yields no whole words skips processing, and received is then set
    // to 0.
    if (err.isSuccess() && whole > 0) {
        int n = static_cast<int>(whole);
        // n goes in as the received word count; the n that comes back is used as the value count
        // for received and for the mark scan.
        err = makeError(QMB58_ProcessData(&m_handle, words, data, &n, kAllFlags, marks.data()));
        if (!err.isSuccess()) {
            // A processing failure is reported here and also returned; in that case received is
            // not written.
            reportError(tr("Ошибка обработки данных"), err);
        } else {
            count = static_cast<unsigned>(n);
            // Statuses come from the marks only in the 24-bit format. Each enabled position that
            // qmb58MarkedPositions reports becomes CH_FLAGGED, and the rest become CH_NEW_DATA.
            if (is24Bit()) {
                // A mark stays until the statuses are read with clearing at the end of the frame.
                const int e = adcEnabledChCnt();
                const std::vector<bool> marked = qmb58MarkedPositions(marks.data(), n, e);
                for (int p = 0; p < e; ++p)
                    setChannelStatus(adcEnabledChNum(p),
                                     marked[static_cast<size_t>(p)] ? CH_FLAGGED : CH_NEW_DATA);
            }
        }
    }
    if (err.isSuccess() && received) *received = count;
    return err;
}
