// QMB72 module library: short exchanges of command words with the module through the crate API,
// frames of counts on the same channel, and their conversion into frequencies (word protocol in
// qmb72_protocol.h).
#include "QMB72API.h"

#include <cstring>
#include <vector>

#include "base/deadline.h"
#include "modapi/modapi_common.h"

namespace {

// The library's rows of the one error table that the crate API keeps for every library.
const QMBERRORTEXT QMB72_ERROR_TEXTS[] = {
    {QMB72_E_PARAM, "QMB72: invalid argument or module record"},
    {QMB72_E_NOT_OPEN, "QMB72: module is not open"},
    {QMB72_E_NO_ANSWER, "QMB72: no answer from the module in time"},
    {QMB72_E_ANSWER, "QMB72: the module's answer does not match the command"},
    {QMB72_E_MODULE, "QMB72: the module reported a failure"},
    {QMB72_E_CONFIG, "QMB72: acquisition configuration refused"},
    {QMB72_E_BUSY, "QMB72: module busy, acquisition is running"},
    {QMB72_E_NOT_QMB72, "QMB72: the slot holds no QMB72 module"},
    {QMB72_E_FRAME, "QMB72: frame words malformed or of another configuration"},
    {QMB72_E_FRAME_SIZE, "QMB72: the words are not whole frames"},
    {QMB72_E_NOT_CONFIGURED, "QMB72: acquisition not configured"},
    {QMB72_E_FIRMWARE, "QMB72: no firmware file is taken, the module runs its built-in firmware"},
};

// The registration runs once, while the library loads, and its result is held so that the call is
// not dropped; the row count comes from the array's size.
const int ERROR_TEXTS_REGISTERED = QMB_RegisterErrorTexts(
    QMB72_ERROR_TEXTS, static_cast<int>(sizeof QMB72_ERROR_TEXTS / sizeof QMB72_ERROR_TEXTS[0]));

// A record is accepted only when its size field equals QMB72_RECORD_SIZE, which QMB72_Init writes,
// so a zeroed or foreign struct is refused as QMB72_E_PARAM.
bool recordValid(const QMB72HANDLE* m) { return m != nullptr && m->size == QMB72_RECORD_SIZE; }

// A record opened here; a connection lost since is the crate API's to report, with its reason.
int openCheck(QMB72HANDLE* m) {
    if (!recordValid(m)) return QMB72_E_PARAM;
    return m->opened ? 0 : QMB72_E_NOT_OPEN;
}

// Maps the data of a module's ERROR reply to a library code: UNKNOWN and SLOT both become
// QMB72_E_ANSWER, and any value not listed becomes QMB72_E_MODULE.
int moduleError(uint32_t data) {
    switch (data) {
    case QMB72_ERR_BUSY: return QMB72_E_BUSY;
    case QMB72_ERR_CONFIG: return QMB72_E_CONFIG;
    case QMB72_ERR_NOT_CONFIGURED: return QMB72_E_NOT_CONFIGURED;
    case QMB72_ERR_UNKNOWN:
    case QMB72_ERR_SLOT: return QMB72_E_ANSWER;
    default: return QMB72_E_MODULE;
    }
}

// 0 when `answer` answers `code`, else the error it stands for.
int checkAnswer(uint32_t answer, uint32_t code) {
    // An ERROR reply is tested before the code match, so that its data gives the specific error
    // rather than a plain mismatch.
    const uint32_t got = qmb72_word_code(answer);
    if (got == QMB72_REPLY_ERROR) return moduleError(qmb72_word_data(answer));
    return got == code ? 0 : QMB72_E_ANSWER;
}

// Sends `words` and takes answers.size() answers to `code` (frame words on the way are dropped).
// An ERROR answer ends the exchange at once: the module sends nothing after it.
int exchange(QMB72HANDLE* m, const std::vector<uint32_t>& words, uint32_t code,
             std::vector<uint32_t>& answers, int timeoutMs = QMB72_REPLY_TIMEOUT_MS) {
    // The deadline is fixed once, so the first exchange and all later receives share one budget of
    // timeoutMs rather than getting timeoutMs each.
    const base::Deadline deadline = base::Deadline::afterMs(timeoutMs);
    const int want = static_cast<int>(answers.size());
    // The first call sends all words but waits for a single answer, so an ERROR is seen before
    // more are awaited; the mask and kind keep only command answers.
    int n = QMB_ExchangeMatching(&m->crate, words.data(), static_cast<int>(words.size()),
                                 answers.data(), 1, QMB72_KIND_MASK, QMB72_KIND_COMMAND, timeoutMs);
    if (n < 0) return n;
    if (n == 0) return QMB72_E_NO_ANSWER;
    int e = checkAnswer(answers[0], code);
    // With want 9, one answer is taken first, then receives continue in batches of n until 9 are
    // held; the loop ends on the first answer that fails checkAnswer.
    for (int got = 1; e == 0 && got < want; got += n) {
        n = QMB_RecvMatching(&m->crate, answers.data() + got, want - got, QMB72_KIND_MASK,
                             QMB72_KIND_COMMAND, deadline.remainingMs());
        if (n < 0) return n;
        if (n == 0) return QMB72_E_NO_ANSWER;
        for (int i = got; e == 0 && i < got + n; ++i) e = checkAnswer(answers[i], code);
    }
    return e;
}

// The slot comes from the record, so every command is addressed to the slot given to QMB72_Open;
// commands without an argument carry data 0.
uint32_t cmd(const QMB72HANDLE* m, uint32_t code, uint32_t data = 0) {
    return qmb72_command(code, m->slot, data);
}

// Board text of `answers[first..first+8)` (two characters each, low byte first, in the data
// bits), at most `keep` characters and always terminated, into `out`. It ends at the first 0,
// unlike the shared reader, which copies the whole field: a board whose name starts with 0 is
// named by a blank, and the bytes after that 0 must not become part of its name.
void textOf(const std::vector<uint32_t>& answers, int first, char* out, int keep) {
    // Clearing keep + 1 bytes gives the terminator even when all keep characters are filled, so
    // out must hold keep + 1 bytes.
    std::memset(out, 0, static_cast<size_t>(keep) + 1);
    for (int k = 0; k < keep; ++k) {
        // Character k lies in answer first + k / 2; for example k = 5 reads answer first + 2 and,
        // being odd, takes its high byte.
        const uint32_t data = qmb72_word_data(answers[static_cast<size_t>(first + k / 2)]);
        const char c = static_cast<char>(k % 2 ? data >> 8 : data & 0xFFu);
        if (c == '\0') break;
        out[k] = c;
    }
}

// Two exchanges in a row: IDENTIFY gives the firmware version in its low byte and the modification
// bit, then the serial arrives as QMB72_SERIAL_ANSWERS answers that the shared reader turns into
// text.
int readIdentity(QMB72HANDLE* m) {
    std::vector<uint32_t> answer(1);
    int e = exchange(m, {cmd(m, QMB72_CMD_IDENTIFY)}, QMB72_CMD_IDENTIFY, answer);
    if (e) return e;
    const uint32_t data = qmb72_word_data(answer[0]);
    m->firmwareVersion = data & 0xFFu;
    m->modification = (data & QMB72_IDENT_MODIFICATION) ? 1 : 0;
    std::vector<uint32_t> serial(QMB72_SERIAL_ANSWERS);
    e = exchange(m, {cmd(m, QMB72_CMD_READ_SERIAL)}, QMB72_CMD_READ_SERIAL, serial);
    if (e) return e;
    modapi::textFromAnswers(serial, qmb72_word_data, m->serial, QMB72_NAME_CHARS + 1);
    return 0;
}

}  // namespace

extern "C" {

// A record whose crate looks initialised and still holds a connection is closed first, so
// re-initialising does not leave a connection behind; the memset then clears every field, opened
// and configured included.
int QMB72_Init(QMB72HANDLE* m) {
    if (!m) return QMB72_E_PARAM;
    if (m->crate.magic == QMB_HANDLE_MAGIC && m->crate.connection != 0) QMB_Close(&m->crate);
    std::memset(m, 0, sizeof *m);
    // The size is written after the memset, which cleared it; every later call checks it through
    // recordValid.
    m->size = QMB72_RECORD_SIZE;
    return QMB_Init(&m->crate);
}

int QMB72_Open(QMB72HANDLE* m, uint32_t serverAddress, uint32_t serverPort, const char* crateSerial,
               int slot, const char* firmware) {
    // The crate must have been through QMB_Init (magic set), the slot must lie in 1..QMB_SLOTS,
    // and the port must fit in 16 bits.
    if (!recordValid(m) || m->crate.magic != QMB_HANDLE_MAGIC || !crateSerial || slot < 1 ||
        slot > QMB_SLOTS || serverPort > 0xFFFFu)
        return QMB72_E_PARAM;
    // Any non-empty firmware name is refused before anything is touched; NULL and "" both mean the
    // built-in firmware.
    if (firmware && *firmware) return QMB72_E_FIRMWARE;
    modapi::releaseBeforeOpen(m, QMB72_Close);
    // A zero address or port keeps the value already in the crate record.
    modapi::addressModule(&m->crate, serverAddress ? serverAddress : m->crate.serverAddress,
                          serverPort ? static_cast<uint16_t>(serverPort) : m->crate.serverPort,
                          crateSerial, slot);
    int rc = modapi::resolveEmptySerial(&m->crate);
    if (rc) return rc;
    rc = modapi::slotHolds(m->crate, slot, QMB72_MODULE_ID, QMB72_E_NOT_QMB72);
    if (rc) return rc;
    if ((rc = modapi::openChannel(&m->crate))) return rc;
    // State is reset only once the channel is open; configured returns to 0, so a new QMB72_Config
    // is required before QMB72_Start.
    m->slot = slot;
    m->opened = 1;
    m->running = 0;
    m->configured = 0;
    m->frameFactor = 0;
    m->appliedCount = 0;
    // The span runs from the negative to the positive limit of the 10 V range, hence twice its
    // volts.
    m->inputSpan = 2.0 * qmb72_range_volts(QMB72_RANGE_10V);
    std::memset(m->serial, 0, sizeof m->serial);
    m->modification = 0;
    // If the identity cannot be read, the channel is closed again and the record is left not
    // opened, and the identity error is returned.
    if ((rc = readIdentity(m))) {
        QMB_Close(&m->crate);
        m->opened = 0;
    }
    return rc;
}

int QMB72_Close(QMB72HANDLE* m) {
    if (!recordValid(m)) return QMB72_E_PARAM;
    int rc = 0;
    // A running acquisition is stopped first; the crate is closed whatever the Stop returned.
    if (m->opened && m->running) rc = QMB72_Stop(m);
    QMB_Close(&m->crate);
    m->opened = 0;
    m->running = 0;
    // A lost connection leaves nothing to close.
    return rc == QMB_E_DISCONNECTED || rc == QMB72_E_NOT_OPEN ? 0 : rc;
}

int QMB72_IsOpened(QMB72HANDLE* m) {
    // Both the record's own flag and the crate connection must report open.
    return openCheck(m) == 0 && QMB_IsOpened(&m->crate) == 0 ? 0 : QMB72_E_NOT_OPEN;
}

int QMB72_GetMezzaninesInfo(QMB72HANDLE* m, void* table) {
    int rc = openCheck(m);
    if (rc) return rc;
    if (!table) return QMB72_E_PARAM;
    if (m->running) return QMB72_E_BUSY;
    // Positions that hold no board stay all zero bytes in the table.
    uint8_t records[QMB72_MEZZ_TABLE_SIZE] = {0};
    for (int p = 0; p < QMB72_POSITIONS; ++p) {
        std::vector<uint32_t> answers(QMB72_MEZZ_ANSWERS);
        rc = exchange(m, {cmd(m, QMB72_CMD_READ_MEZZ, static_cast<uint32_t>(p))},
                      QMB72_CMD_READ_MEZZ, answers);
        if (rc) return rc;
        uint8_t* r = records + p * QMB72_MEZZ_RECORD_SIZE;
        // Bit 0 of the first answer tells whether a board is fitted at this position.
        if (!(qmb72_word_data(answers[0]) & 1u)) continue;
        textOf(answers, 1, reinterpret_cast<char*>(r + QMB72_MEZZ_NAME), QMB72_TEXT_MAX);
        textOf(answers, 1 + QMB72_NAME_CHARS / 2, reinterpret_cast<char*>(r + QMB72_MEZZ_SERIAL),
               QMB72_TEXT_MAX);
        // A fitted board always has a first byte: a board without a name is named by a blank.
        if (r[QMB72_MEZZ_NAME] == 0) r[QMB72_MEZZ_NAME] = ' ';
        // Every fitted board is reported with 2 channels.
        r[QMB72_MEZZ_CHANNELS] = 2;
    }
    // The caller's table is written only after every position has answered, so an error leaves it
    // as it was.
    std::memcpy(table, records, sizeof records);
    return 0;
}

uint32_t QMB72_CreateLChannelEx(int channel, const double* upper, const double* lower, int range,
                                int mode, int band) {
    // A NULL threshold gives 0, the same word returned for invalid arguments.
    if (!upper || !lower) return 0;
    return qmb72_lchannel(channel, *upper, *lower, range, mode, band);
}

int QMB72_Config(QMB72HANDLE* m) {
    int rc = openCheck(m);
    if (rc) return rc;
    if (m->running) return QMB72_E_BUSY;
    const int count = m->lchannelCount;
    // Milliseconds are turned into gate units; the tests show 1000 ms giving 100 units.
    const uint32_t units = qmb72_gate_units(m->acqTimeMs);
    // Refused here already: what the module would refuse, so a bad record never reaches it.
    if (m->flags != 0 || count < 0 || count > QMB72_CHANNELS ||
        qmb72_config_check(m->lchannels, count, units) != 0)
        return QMB72_E_CONFIG;
    // All words go out in one batch, each 32-bit logical channel split into a low and a high
    // 16-bit half, and only the echo of APPLY is awaited.
    std::vector<uint32_t> words{cmd(m, QMB72_CMD_CFG_BEGIN)};
    for (int i = 0; i < count; ++i) {
        words.push_back(cmd(m, QMB72_CMD_CFG_CHAN_LO, m->lchannels[i] & 0xFFFFu));
        words.push_back(cmd(m, QMB72_CMD_CFG_CHAN_HI, m->lchannels[i] >> 16));
    }
    words.push_back(cmd(m, QMB72_CMD_CFG_TIME, units));
    words.push_back(cmd(m, QMB72_CMD_CFG_APPLY));
    std::vector<uint32_t> answer(1);
    // Cleared before sending, so a failed apply leaves the record unconfigured and QMB72_Start
    // refuses it.
    m->configured = 0;
    if ((rc = exchange(m, words, QMB72_CMD_CFG_APPLY, answer))) return rc;
    const uint32_t factor = qmb72_word_data(answer[0]);
    // The factor the module reports must equal the one computed locally for count channels, or the
    // frames would be misread.
    if (factor != qmb72_frame_factor(count)) return QMB72_E_ANSWER;
    m->frameFactor = static_cast<int32_t>(factor);
    // Writing the applied gate time back shows the caller the rounded value, e.g. 1000 ms stays
    // 1000 when it equals 100 whole units.
    m->acqTimeMs = static_cast<int32_t>(units * QMB72_GATE_UNIT_MS);
    m->appliedCount = count;
    // QMB72_ProcessData decodes with applied, not lchannels, so the caller may rewrite lchannels
    // while frames of the last configuration still arrive.
    std::memset(m->applied, 0, sizeof m->applied);
    std::memcpy(m->applied, m->lchannels, static_cast<size_t>(count) * sizeof(uint32_t));
    m->configured = 1;
    return 0;
}

int QMB72_Start(QMB72HANDLE* m) {
    int rc = openCheck(m);
    if (rc) return rc;
    if (m->running) return QMB72_E_BUSY;
    if (!m->configured) return QMB72_E_NOT_CONFIGURED;
    // Words already queued are dropped before START, so they are not read as part of this run.
    QMB_Purge(&m->crate);
    std::vector<uint32_t> answer(1);
    if ((rc = exchange(m, {cmd(m, QMB72_CMD_START)}, QMB72_CMD_START, answer))) return rc;
    m->running = 1;
    return 0;
}

int QMB72_Stop(QMB72HANDLE* m) {
    int rc = openCheck(m);
    if (rc) return rc;
    std::vector<uint32_t> answer(1);
    // STOP is sent whenever the record is open, even if running is 0, and it uses its own timeout.
    rc = exchange(m, {cmd(m, QMB72_CMD_STOP)}, QMB72_CMD_STOP, answer, QMB72_STOP_TIMEOUT_MS);
    QMB_Purge(&m->crate);  // the echo is the module's last word
    // The running flag clears only when the module confirms the stop.
    if (rc == 0) m->running = 0;
    return rc;
}

int QMB72_Recv(QMB72HANDLE* m, uint32_t* words, uint32_t* timeMarks, int count, int timeoutMs) {
    // timeMarks must be NULL; any other pointer is refused.
    if (!recordValid(m) || !words || timeMarks || count < 0 || timeoutMs < 0) return QMB72_E_PARAM;
    int rc = openCheck(m);
    if (rc) return rc;
    const base::Deadline deadline = base::Deadline::afterMs(timeoutMs);
    int got = 0;
    while (got < count) {
        const int wait = deadline.remainingMs();
        // Each read waits only for the time left on the one deadline.
        const int n = QMB_Recv(&m->crate, words + got, nullptr, count - got, wait);
        if (n < 0) return n;
        // Answers have no place among the frame words.
        int kept = got;
        // Answers are removed in place. For example, with count 8, a read of 8 words that holds 2
        // answers keeps 6, and the loop reads again for the other 2.
        for (int i = got; i < got + n; ++i)
            if (!qmb72_is_answer(words[i])) words[kept++] = words[i];
        const bool dropped = kept < got + n;
        got = kept;
        // A zero wait polls only once; a read that dropped nothing returns at once with what it
        // got.
        if (wait == 0 || n == 0 || !dropped) break;
    }
    return got;
}

int QMB72_ProcessData(QMB72HANDLE* m, const uint32_t* words, uint32_t* timeMarks, double* values,
                      int* count) {
    // Here count enters as a number of words and, on success, leaves as the number of values;
    // timeMarks must be NULL.
    if (!recordValid(m) || !words || timeMarks || !values || !count) return QMB72_E_PARAM;
    if (!m->configured) return QMB72_E_NOT_CONFIGURED;
    const int channels = m->appliedCount;
    if (channels < 0 || channels > QMB72_CHANNELS) return QMB72_E_PARAM;
    // For 2 channels the factor is 1, so each frame is one unit of 32 words.
    const int frameWords = static_cast<int>(qmb72_frame_factor(channels)) * QMB72_FRAME_UNIT_WORDS;
    // A count that is not a positive multiple of the frame size is refused, and both count and
    // values are left untouched.
    if (*count <= 0 || *count % frameWords != 0) return QMB72_E_FRAME_SIZE;
    const int frames = *count / frameWords;
    // The extra element keeps the buffer non-empty when channels is 0.
    std::vector<qmb72_counts> counts(static_cast<size_t>(frames * channels) + 1);
    // Every frame is checked before any value is written, so a bad frame leaves values unchanged.
    for (int f = 0; f < frames; ++f)
        if (qmb72_check_frame(words + f * frameWords, frameWords, m->applied, channels,
                              counts.data() + f * channels) != 0)
            return QMB72_E_FRAME;
    // Values come frame after frame, one per applied channel in order; 1000 periods in 10^8 ticks
    // give 1000 Hz.
    for (int i = 0; i < frames * channels; ++i) values[i] = qmb72_frequency(counts[i]);
    *count = frames * channels;
    return 0;
}

// The shared table answers for crate codes as well as the QMB72 rows registered above.
const char* QMB72_GetErrorString(int code) { return QMB_GetErrorString(code); }

}  // extern "C"
