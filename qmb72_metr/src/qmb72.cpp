/*
 * Drives one QMB72 through QMB72API, with every result code turned into an NQMeasError by
 * makeError. An open connects the handle, then reads the module's mezzanine table and keeps one
 * board object per fitted position. A configuration is checked, kept in m_config and rebuilt into
 * the handle's table of logical channels, its gate time and its flags. Starting resets the frame
 * receiver to one frame of words. Each frame received is then handed to QMB72_ProcessData, which
 * writes one value per enabled channel.
 */
#include "qmb72.h"

#include "qmb72core/mezzanine_table.h"
#include "qmbcrate.h"

#include <cstring>
#include <vector>

// These checks fail the build when the shared core's sizes and offsets no longer match the module
// API's header, which would break the parsing of the board table.
static_assert(qmb72::CHANNELS == QMB72_CHANNELS, "sixteen channels");
static_assert(qmb72::MEZZANINES == QMB72_POSITIONS, "eight board positions");
static_assert(qmb72::MEZZANINE_RECORD_BYTES == QMB72_MEZZ_RECORD_SIZE, "board record size");
static_assert(qmb72::MEZZANINE_NAME_OFFSET == QMB72_MEZZ_NAME, "board name field");
static_assert(qmb72::MEZZANINE_SERIAL_OFFSET == QMB72_MEZZ_SERIAL, "board serial field");

namespace {

// Indexed by range index; adcRangeMaxVal gives 0 for any index outside it.
constexpr double kRangeMax[qmb72::RANGE_ITEMS] = {10.0, 1.0};  // "10 В", "1 В"
constexpr int kConfigSizeError = -2;

}  // namespace

const QString QMB72::typeName = QStringLiteral("QMB72");

QMB72::QMB72(QSharedPointer<QmbCrate> crate, int slot, QObject *parent)
    : QmbAdcModule(std::move(crate), slot, kModuleId, parent) {
    // Zeroed before QMB72_Init, so until a configuration arrives adcFreq is 0 and no channel
    // counts as enabled.
    std::memset(&m_handle, 0, sizeof m_handle);
    std::memset(&m_config, 0, sizeof m_config);
    QMB72_Init(&m_handle);
    setChannelCount(qmb72::CHANNELS);
}

// The module selection closes the module before it lets the object go.
QMB72::~QMB72() = default;

QString QMB72::serial() const { return fieldText(m_handle.serial, sizeof m_handle.serial); }

QString QMB72::modificationName() const {
    return m_handle.modification == 1 ? QStringLiteral("QMB72М") : typeName;
}

// A result of 0 means the module is open. The cast is needed because the API takes a non-const
// handle.
bool QMB72::isOpened() const { return QMB72_IsOpened(const_cast<QMB72HANDLE *>(&m_handle)) == 0; }

QString QMB72::errorString(int code) const {
    return QString::fromLocal8Bit(QMB72_GetErrorString(code));
}

NQMeasError QMB72::recv(uint32_t *words, unsigned count, unsigned timeoutMs, unsigned *received) {
    const int r =
        QMB72_Recv(&m_handle, words, nullptr, static_cast<int>(count), static_cast<int>(timeoutMs));
    if (r < 0) return makeError(r);
    if (received) *received = static_cast<unsigned>(r);
    return NQMeasError::success();
}

double QMB72::adcRangeMaxVal(int range) const {
    return range >= 0 && range < qmb72::RANGE_ITEMS ? kRangeMax[range] : 0.0;
}

double QMB72::adcFreqMax() const { return 1000.0 / QMB72_GATE_UNIT_MS; }

double QMB72::adcFreq() const {
    // No gate time yet (or a broken one): no frames, rather than a division by zero.
    return m_handle.acqTimeMs > 0 ? 1000.0 / m_handle.acqTimeMs : 0.0;
}

bool QMB72::adcChEnabled(int ch) const {
    return ch >= 0 && ch < qmb72::CHANNELS && m_config.ch[ch].enabled != 0;
}

// Every channel gives half the handle's inputSpan, whatever the channel.
double QMB72::adcChRangeMaxVal(int) const { return m_handle.inputSpan / 2.0; }

QSharedPointer<QmbMezzanine> QMB72::mezzanine(int k) const {
    // An index outside 0..7 gives null, just as an empty position does.
    return k >= 0 && k < qmb72::MEZZANINES ? m_mezzanines[static_cast<size_t>(k)] : nullptr;
}

NQMeasError QMB72::protOpen() {
    // Boards of an earlier open say nothing about this one.
    for (auto &board : m_mezzanines) board.reset();
    const QSharedPointer<QmbCrate> c = crate();
    // Without a crate, nothing is opened and the result is a parameter error.
    if (!c) return makeError(QMB72_E_PARAM);
    const QByteArray serialText = c->serial().toLatin1();
    int err = QMB72_Open(&m_handle, c->serverAddress(), c->serverPort(), serialText.constData(),
                         slot(), "");
    if (err == 0) {
        std::vector<uint8_t> table(qmb72::MEZZANINE_TABLE_BYTES, 0);
        err = QMB72_GetMezzaninesInfo(&m_handle, table.data());
        if (err == 0) {
            const Qmb72BoardTable boards = qmb72ParseBoards(table.data());
            // A position without a record keeps the null it was reset to above.
            for (size_t k = 0; k < boards.size(); ++k)
                if (boards[k]) m_mezzanines[k].reset(new QMB72_Mezzanine(*boards[k]));
        }
    }
    // Any failure closes the handle, whether it came from QMB72_Open itself or from reading the
    // table.
    if (err != 0) QMB72_Close(&m_handle);
    return makeError(err);
}

NQMeasError QMB72::protClose() { return makeError(QMB72_Close(&m_handle)); }

NQMeasError QMB72::protLoadConfig(QSettings &) { return makeError(QMB_E_UNSUPPORTED); }

NQMeasError QMB72::protSaveConfig(QSettings &) { return makeError(QMB_E_UNSUPPORTED); }

NQMeasError QMB72::protConfigure() { return makeError(QMB72_Config(&m_handle)); }

NQMeasError QMB72::protAdcStart() {
    // The receiver is reset to the frame size before acquisition starts.
    restartReceiver(frameWords());
    return makeError(QMB72_Start(&m_handle));
}

NQMeasError QMB72::protAdcStop() { return makeError(QMB72_Stop(&m_handle)); }

NQMeasError QMB72::protAdcSetConfig(const void *cfg, size_t size) {
    // The size must equal AdcConfig exactly; any other size gets its own error.
    if (size != sizeof(AdcConfig) || cfg == nullptr)
        return NQMeasError(kConfigSizeError, tr("Неверный размер конфигурации сбора данных"));
    AdcConfig c;
    // The bytes are copied into a local first, and m_config changes only after qmb72ConfigUsable
    // accepts them.
    std::memcpy(&c, cfg, sizeof c);
    if (!qmb72ConfigUsable(c)) return NQMeasError::invalidAcquisitionConfig();
    m_config = c;
    // A new table every time: the logical channels of the last configuration are gone.
    std::memset(m_handle.lchannels, 0, sizeof m_handle.lchannels);
    int count = 0;
    for (const Qmb72LogicalChannel &l : qmb72LogicalChannels(c)) {
        m_handle.lchannels[count++] =
            QMB72_CreateLChannelEx(l.number, &l.upper, &l.lower, l.rangeIndex, l.mode, l.bandIndex);
    }
    // The gate time sets the frame rate through adcFreq: 100 ms gives 10 frames per second.
    m_handle.acqTimeMs = c.measTimeMs;
    m_handle.lchannelCount = count;
    m_handle.flags = c.flag;
    return NQMeasError::success();
}

unsigned QMB72::frameWords() const {
    // With frameFactor 3 this gives 3 × QMB72_FRAME_UNIT_WORDS. A zero or negative factor gives 0,
    // and adcGetData then rejects the read.
    return m_handle.frameFactor > 0
               ? QMB72_FRAME_UNIT_WORDS * static_cast<unsigned>(m_handle.frameFactor)
               : 0u;
}

NQMeasError QMB72::adcGetData(double *data, unsigned size, unsigned, unsigned timeoutMs,
                              unsigned *received) {
    const unsigned frame = frameWords();
    const unsigned enabled = static_cast<unsigned>(adcEnabledChCnt());
    // The module API writes one value per channel of the configuration it applied; a frame of
    // another one would not fit the caller's buffer.
    if (enabled == 0 || frame == 0 || m_handle.appliedCount != static_cast<int>(enabled))
        return NQMeasError::invalidAcquisitionConfig();
    // Size is counted in values. For example, 10 values with 4 enabled channels ask for 2 frames,
    // and the 2 left over are not filled.
    const unsigned frames = size / enabled;
    const uint32_t *words = nullptr;
    unsigned whole = 0;
    NQMeasError err = receiveSets(frames * frame, timeoutMs, &words, &whole);
    if (!err.isSuccess()) return err;
    unsigned values = 0;
    // Only whole frames are processed; words of a trailing partial frame are left unprocessed.
    for (unsigned at = 0; at + frame <= whole; at += frame) {
        int count = static_cast<int>(frame);
        err = makeError(QMB72_ProcessData(&m_handle, words + at, nullptr, data + values, &count));
        if (!err.isSuccess()) {
            // The error ends the read, and received is not set for frames already processed.
            reportError(tr("Ошибка обработки данных"), err);
            return err;
        }
        values += enabled;
    }
    // This counts values (enabled channels times frames), not words.
    if (received) *received = values;
    return err;
}
