// QMB229 module library: every operation is a short exchange of command words with the module
// through the crate API (word protocol in qmb229_protocol.h).
#include "QMB229API.h"
#include "base/deadline.h"
#include "modapi/modapi_common.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "qmb229_protocol.h"

namespace {

constexpr uint32_t ANSWER_MASK = QMB229_TAG_MASK;
constexpr uint32_t ANSWER_VALUE = QMB229_WORD_MARK;
// How long the channel must stay silent before answers nobody counted on count as gone.
constexpr int STALE_QUIET_MS = 100;
// The step marker is a CONFIG word with a tag in data bits no configuration sets; the module
// echoes it and keeps it as a pending configuration that nothing applies (every configuration
// starts with a CONFIG word of its own).
constexpr uint32_t MARKER_TAG_SHIFT = 12;
constexpr uint32_t MARKER_TAGS = 15;
// Owed answers are counted up to here; the marker settles any number of them.
constexpr int32_t MAX_OWED_COUNT = 1 << 20;

bool recordValid(const QMB229HANDLE* m) { return m != nullptr; }

int moduleError(uint32_t data) {
    switch (data) {
    case QMB229_ERR_PARITY:
    case QMB229_ERR_SLOT: return QMB229_E_PARITY;
    case QMB229_ERR_BUSY: return QMB229_E_BUSY;
    case QMB229_ERR_ADDRESS: return QMB229_E_ADDRESS;
    case QMB229_ERR_WRITE: return QMB229_E_EEPROM_WRITE;
    case QMB229_ERR_ACCESS: return QMB229_E_ACCESS;
    case QMB229_ERR_CONFIG: return QMB229_E_CONFIG;
    case QMB229_ERR_NOT_CONFIGURED: return QMB229_E_NOT_CONFIGURED;
    default: return QMB229_E_MODULE;
    }
}

// 0 when `answer` is a good answer with `code`, else the error it stands for.
int checkAnswer(uint32_t answer, uint32_t code) {
    if (qmb229_check_parity(answer)) return QMB229_E_PARITY;
    uint32_t got = qmb229_word_code(answer);
    if (got == QMB229_REPLY_ERROR) return moduleError(qmb229_word_data(answer));
    return got == code ? 0 : QMB229_E_ANSWER;
}

uint32_t cmd(const QMB229HANDLE* m, uint32_t code, uint32_t data = 0) {
    return qmb229_command(code, m->slot, data);
}

void oweAnswers(QMB229HANDLE* m, int count) {
    m->owedAnswers = std::min(MAX_OWED_COUNT, std::max(m->owedAnswers, 0) + std::max(count, 1));
}

// Code and tag tell the echo; a wrong parity bit alone does not make it another answer.
bool isMarkerEcho(uint32_t answer, uint32_t tag) {
    return qmb229_word_code(answer) == QMB229_CMD_CONFIG &&
           qmb229_word_data(answer) == tag << MARKER_TAG_SHIFT;
}

// Answers a failed exchange still owes come in order, ahead of anything sent after them, but
// their count cannot tell a late answer from a lost one. So the channel is brought back in step
// with a marker: every answer ahead of its echo is dropped. 0 once in step; else the marker's
// echo is owed as well, and the operation fails without sending its own commands.
int catchUp(QMB229HANDLE* m) {
    if (m->owedAnswers <= 0) return 0;
    m->markerTag = m->markerTag % MARKER_TAGS + 1;
    const uint32_t marker = cmd(m, QMB229_CMD_CONFIG, m->markerTag << MARKER_TAG_SHIFT);
    const base::Deadline deadline = base::Deadline::afterMs(QMB229_REPLY_TIMEOUT_MS);
    const int sent = QMB_Send(&m->crate, &marker, 1, QMB229_REPLY_TIMEOUT_MS);
    if (sent < 0) return sent;
    if (sent != 1) return QMB229_E_NO_ANSWER;
    oweAnswers(m, 1);
    while (!deadline.expired()) {
        uint32_t answer;
        const int n = QMB_RecvMatching(&m->crate, &answer, 1, ANSWER_MASK, ANSWER_VALUE,
                                       deadline.remainingMs());
        if (n < 0) return n;
        if (n == 0) continue;
        if (isMarkerEcho(answer, m->markerTag)) {
            m->owedAnswers = 0;
            return 0;
        }
        if (m->owedAnswers > 1) --m->owedAnswers;  // the marker's own echo stays owed
    }
    return QMB229_E_NO_ANSWER;
}

// After a receive of `expected` answers that got `n` (or failed with n < 0) before `deadline`:
// 0 when all came, else the failure, once the answers still owed have been dropped. A failed
// receive may have taken some before it failed; all count as owed then, which costs at most
// the rest of the time-out.
int settleAnswers(QMB229HANDLE* m, int n, int expected, const base::Deadline& deadline) {
    if (n >= expected) return 0;
    return QMB229_DropOwedAnswers(m, n < 0 ? expected : expected - n, deadline.remainingMs(),
                                  n < 0 ? n : QMB229_E_NO_ANSWER);
}

// Sends `commands` and collects `answers.size()` answers; data words arriving meanwhile are
// dropped.
int exchange(QMB229HANDLE* m, const std::vector<uint32_t>& commands, std::vector<uint32_t>& answers,
             int timeoutMs) {
    if (const int rc = catchUp(m)) return rc;
    const base::Deadline deadline = base::Deadline::afterMs(timeoutMs);
    const int n = QMB_ExchangeMatching(
        &m->crate, commands.data(), static_cast<int>(commands.size()), answers.data(),
        static_cast<int>(answers.size()), ANSWER_MASK, ANSWER_VALUE, timeoutMs);
    return settleAnswers(m, n, static_cast<int>(answers.size()), deadline);
}

// An answer that is not the one expected: the rest of the exchange's answers are stale now.
int checkAnswerOrDrop(QMB229HANDLE* m, uint32_t answer, uint32_t code) {
    int rc = checkAnswer(answer, code);
    return rc ? QMB229_DropStaleAnswers(m, rc) : 0;
}

int openCheck(QMB229HANDLE* m) {
    if (!recordValid(m)) return QMB229_E_PARAM;
    if (!m->opened) return QMB229_E_NOT_OPEN;
    return 0;
}

bool decodeChannel(int32_t word, int* index, int* range, int* bridge) {
    if (word < 0) return false;
    *index = word & 0xF;
    *bridge = (word >> 4) & 0xF;
    *range = ((word >> 16) & 0xF) - 1;
    return *index < 8 && *bridge < QMB229_BRIDGE_MODES && *range >= 0 && *range < 8 &&
           (word & ~0xF00FF) == 0;
}

// Reads the module's type and serial (after the channel is open).
int identify(QMB229HANDLE* m) {
    std::vector<uint32_t> answers(1);
    int rc = exchange(m, {cmd(m, QMB229_CMD_READ_TYPE)}, answers, QMB229_REPLY_TIMEOUT_MS);
    if (rc) return rc;
    if ((rc = checkAnswerOrDrop(m, answers[0], QMB229_CMD_READ_TYPE))) return rc;
    m->moduleType = static_cast<uint8_t>(qmb229_word_data(answers[0]) & 0xFF);
    m->eepromSize = qmb229_eeprom_size(m->moduleType);
    answers.assign(QMB229_SERIAL_LEN / 2, 0);
    rc = exchange(m, {cmd(m, QMB229_CMD_READ_SERIAL)}, answers, QMB229_REPLY_TIMEOUT_MS);
    if (rc) return rc;
    char text[QMB229_SERIAL_LEN + 1] = {0};
    for (int k = 0; k < QMB229_SERIAL_LEN / 2; ++k) {
        if ((rc = checkAnswerOrDrop(m, answers[static_cast<size_t>(k)], QMB229_CMD_READ_SERIAL)))
            return rc;
        uint32_t d = qmb229_word_data(answers[static_cast<size_t>(k)]);
        text[2 * k] = static_cast<char>(d & 0xFF);
        text[2 * k + 1] = static_cast<char>(d >> 8);
    }
    std::memset(m->serial, 0, sizeof m->serial);
    std::memcpy(m->serial, text, std::strlen(text));
    return 0;
}

}  // namespace

namespace {

// The library's rows of the one error table that the crate API keeps for every library.
const QMBERRORTEXT QMB229_ERROR_TEXTS[] = {
    {QMB229_E_PARAM, "QMB229: invalid argument or module record"},
    {QMB229_E_NOT_OPEN, "QMB229: module is not open"},
    {QMB229_E_PARITY, "QMB229: parity error in a command word"},
    {QMB229_E_MODULE, "QMB229: the module reported an error"},
    {QMB229_E_ANSWER, "QMB229: the module's answer does not match the command"},
    {QMB229_E_NO_ANSWER, "QMB229: no answer from the module"},
    {QMB229_E_BUSY, "QMB229: module busy, acquisition is running"},
    {QMB229_E_ADDRESS, "QMB229: EEPROM address or size out of range"},
    {QMB229_E_EEPROM_WRITE, "QMB229: EEPROM write failed"},
    {QMB229_E_ACCESS, "QMB229: wrong service access code"},
    {QMB229_E_CONFIG, "QMB229: channel list does not fit the channel mode"},
    {QMB229_E_NOT_CONFIGURED, "QMB229: acquisition not configured"},
    {QMB229_E_PAIR, "QMB229: malformed data word pair"},
    {QMB229_E_SEQUENCE, "QMB229: data words out of sequence"},
    {QMB229_E_NOT_RUNNING, "QMB229: no acquisition running"},
    {QMB229_E_SERIAL, "QMB229: serial number must have 1 to 16 bytes, none a control character"},
    {QMB229_E_NOT_QMB229, "QMB229: the slot holds no QMB229 module"},
};

const int ERROR_TEXTS_REGISTERED = QMB_RegisterErrorTexts(
    QMB229_ERROR_TEXTS, static_cast<int>(sizeof QMB229_ERROR_TEXTS / sizeof QMB229_ERROR_TEXTS[0]));

}  // namespace

extern "C" {

int QMB229_Init(QMB229HANDLE* m) {
    if (!m) return QMB229_E_PARAM;
    if (m->crate.magic == QMB_HANDLE_MAGIC && m->crate.connection != 0) QMB_Close(&m->crate);
    std::memset(m, 0, sizeof *m);
    m->size = QMB229_RECORD_SIZE;
    m->reference = 1;
    return QMB_Init(&m->crate);
}

int QMB229_Open(QMB229HANDLE* m, uint32_t serverAddress, uint16_t serverPort,
                const char* crateSerial, int slot, const char* firmwareFile) {
    if (!recordValid(m) || !crateSerial || slot < 1 || slot > QMB_SLOTS) return QMB229_E_PARAM;
    if (m->crate.magic != QMB_HANDLE_MAGIC) return QMB229_E_PARAM;
    modapi::releaseBeforeOpen(m, QMB229_Close);
    modapi::addressModule(&m->crate, serverAddress, serverPort, crateSerial, slot);
    std::memset(m->firmwareFile, 0, sizeof m->firmwareFile);
    if (firmwareFile) std::strncpy(m->firmwareFile, firmwareFile, sizeof m->firmwareFile - 1);
    int rc = modapi::slotHolds(m->crate, slot, QMB229_MODULE_ID, QMB229_E_NOT_QMB229);
    if (rc) return rc;
    rc = modapi::openChannel(&m->crate);
    if (rc) return rc;
    m->slot = slot;
    m->opened = 1;
    m->running = 0;
    m->owedAnswers = 0;  // a new channel owes nothing
    rc = identify(m);
    if (rc) {
        QMB_Close(&m->crate);
        m->opened = 0;
        return rc;
    }
    return 0;
}

int QMB229_Close(QMB229HANDLE* m) {
    if (!recordValid(m)) return QMB229_E_PARAM;
    int rc = 0;
    if (m->opened && m->running) rc = QMB229_Stop(m);
    QMB_Close(&m->crate);
    m->opened = 0;
    m->running = 0;
    return rc == QMB_E_DISCONNECTED ? 0 : rc;
}

int QMB229_IsOpened(QMB229HANDLE* m) {
    if (!recordValid(m)) return QMB229_E_PARAM;
    if (!m->opened || QMB_IsOpened(&m->crate) != 0) return QMB229_E_NOT_OPEN;
    return 0;
}

int32_t QMB229_CreateLChannel(int channel, int range) {
    return QMB229_CreateLChannel2(channel, range, 0);
}

int32_t QMB229_CreateLChannel2(int channel, int range, int bridgeMode) {
    if (channel < 1 || channel > 8 || range < 0 || range > 7 || bridgeMode < 0 ||
        bridgeMode >= QMB229_BRIDGE_MODES)
        return QMB229_E_PARAM;
    return (channel - 1) | bridgeMode << 4 | (range + 1) << 16;
}

int QMB229_SetADC(QMB229HANDLE* m) {
    int rc = openCheck(m);
    if (rc) return rc;
    if (m->size != QMB229_RECORD_SIZE || m->channelCount < 1 || m->channelCount > 8 ||
        m->acquisitionMode < 0 || m->acquisitionMode > 2 || m->reference < 0 || m->reference > 1)
        return QMB229_E_PARAM;
    if (m->running) return QMB229_E_BUSY;
    uint32_t flags = static_cast<uint32_t>(m->acquisitionMode) |
                     (m->useFactoryCoeffs ? QMB229_CFG_FACTORY : 0u) |
                     (m->reference ? QMB229_CFG_REF_5V : 0u) |
                     (m->ignoreOffset ? QMB229_CFG_NO_OFFSET : 0u) |
                     static_cast<uint32_t>(m->channelCount) << QMB229_CFG_COUNT_SHIFT;
    std::vector<uint32_t> commands{cmd(m, QMB229_CMD_CONFIG, flags)};
    for (int k = 0; k < m->channelCount; ++k) {
        int index, range, bridge;
        if (!decodeChannel(m->channelTable[k], &index, &range, &bridge)) return QMB229_E_PARAM;
        commands.push_back(
            cmd(m, QMB229_CMD_CONFIG_CHANNEL, qmb229_config_channel(index, range, bridge)));
    }
    commands.push_back(cmd(m, QMB229_CMD_CONFIG_APPLY));
    std::vector<uint32_t> answers(commands.size());
    if ((rc = exchange(m, commands, answers, QMB229_REPLY_TIMEOUT_MS))) return rc;
    for (size_t k = 0; k < commands.size(); ++k)
        if ((rc = checkAnswerOrDrop(m, answers[k], qmb229_word_code(commands[k])))) return rc;
    m->configuredCount = m->channelCount;
    std::copy(m->channelTable, m->channelTable + 8, m->configuredTable);
    return 0;
}

static int startWith(QMB229HANDLE* m, uint32_t code, uint32_t data, int running) {
    int rc = openCheck(m);
    if (rc) return rc;
    if (m->running) return QMB229_E_BUSY;
    if (m->configuredCount < 1) return QMB229_E_NOT_CONFIGURED;
    std::vector<uint32_t> answers(1);
    if ((rc = exchange(m, {cmd(m, code, data)}, answers, QMB229_REPLY_TIMEOUT_MS))) return rc;
    if ((rc = checkAnswerOrDrop(m, answers[0], code))) return rc;
    m->running = running;
    return 0;
}

int QMB229_Start(QMB229HANDLE* m) { return startWith(m, QMB229_CMD_START, 0, 1); }

int QMB229_TestInterfaceStart(QMB229HANDLE* m, int rate) {
    if (rate < 1 || rate > 0xFFFF) return QMB229_E_PARAM;
    int rc = startWith(m, QMB229_CMD_TEST_START, static_cast<uint32_t>(rate), 2);
    if (rc == 0) m->testCounterValid = 0;
    return rc;
}

int QMB229_Stop(QMB229HANDLE* m) {
    int rc = openCheck(m);
    if (rc) return rc;
    // Answers to earlier commands (the interface test's) may still be on their way: skip to the
    // stop's own echo. The module drops its queued data before the echo, and the data already
    // received here is dropped by the filter.
    uint32_t stop = cmd(m, QMB229_CMD_STOP);
    int sent = QMB_Send(&m->crate, &stop, 1, QMB229_REPLY_TIMEOUT_MS);
    if (sent < 0) return sent;
    if (sent != 1) return QMB229_E_NO_ANSWER;
    const base::Deadline deadline = base::Deadline::afterMs(QMB229_REPLY_TIMEOUT_MS);
    for (;;) {
        if (deadline.expired()) return QMB229_E_NO_ANSWER;
        uint32_t answer;
        int n = QMB_RecvMatching(&m->crate, &answer, 1, ANSWER_MASK, ANSWER_VALUE,
                                 deadline.remainingMs());
        if (n < 0) return n;
        if (n == 0) return QMB229_E_NO_ANSWER;
        if (qmb229_check_parity(answer)) return QMB229_E_PARITY;
        uint32_t code = qmb229_word_code(answer);
        if (code == QMB229_CMD_STOP) break;
        if (m->owedAnswers > 0) {
            --m->owedAnswers;  // an earlier exchange's late answer
            continue;
        }
        if (code == QMB229_REPLY_ERROR && qmb229_word_data(answer) != QMB229_ERR_PARITY)
            return moduleError(qmb229_word_data(answer));
    }
    // Everything sent before the stop has been answered or is lost.
    m->owedAnswers = 0;
    m->running = 0;
    return 0;
}

int QMB229_Recv(QMB229HANDLE* m, uint32_t* words, uint32_t* timeMarks, int count, int timeoutMs) {
    int rc = openCheck(m);
    if (rc) return rc;
    if (!words || count < 0) return QMB229_E_PARAM;
    return QMB_Recv(&m->crate, words, timeMarks, count, timeoutMs);
}

int QMB229_ProcessData(QMB229HANDLE* m, const uint32_t* words, double* values, int* count,
                       int flags) {
    if (!recordValid(m) || !words || !values || !count || *count < 0) return QMB229_E_PARAM;
    const int n = m->configuredCount > 0 ? m->configuredCount : m->channelCount;
    const int32_t* table = m->configuredCount > 0 ? m->configuredTable : m->channelTable;
    if (n < 1 || n > 8) {
        *count = 0;
        return QMB229_E_NOT_CONFIGURED;
    }
    int ranges[8];
    for (int k = 0; k < n; ++k) {
        int index, bridge;
        if (!decodeChannel(table[k], &index, &ranges[k], &bridge)) {
            *count = 0;
            return QMB229_E_PARAM;
        }
    }
    const int pairs = *count / 2;
    for (int j = 0; j < pairs; ++j) {
        int32_t code;
        int channel;
        if (qmb229_decode_pair(words[2 * j], words[2 * j + 1], &code, &channel) != 0) {
            *count = j;
            return QMB229_E_PAIR;
        }
        if (channel != j % n) {
            *count = j;
            return QMB229_E_SEQUENCE;
        }
        double mv =
            static_cast<double>(code) * qmb229_full_scale_mv(ranges[channel]) / QMB229_CODE_MID;
        values[j] = flags ? mv / 1000.0 : mv;
    }
    *count = pairs;
    return 0;
}

int QMB229_ProcessDataTest(QMB229HANDLE* m, const uint32_t* words, double* values, int* count,
                           int flags, int* badIndex) {
    (void)flags;
    if (!recordValid(m) || !words || !count || *count < 0) return QMB229_E_PARAM;
    if (badIndex) *badIndex = 0;
    for (int i = 0; i < *count; ++i) {
        uint32_t w = words[i];
        uint32_t counter = w >> 16;
        bool ok = qmb229_is_test_word(w) &&
                  (!m->testCounterValid || counter == (m->testCounter & 0xFFFF));
        if (!ok) {
            if (badIndex) *badIndex = i;
            *count = i;
            m->testCounterValid = 0;  // resynchronise on the next word
            return QMB229_E_SEQUENCE;
        }
        if (values) values[i] = counter;
        m->testCounter = (counter + 1) & 0xFFFF;
        m->testCounterValid = 1;
    }
    return 0;
}

int QMB229_ReadEeprom(QMB229HANDLE* m, int address, void* buffer, int size) {
    int rc = openCheck(m);
    if (rc) return rc;
    if (!buffer || size <= 0) return QMB229_E_PARAM;
    if (address < 0 || address + size > m->eepromSize) return QMB229_E_ADDRESS;
    std::vector<uint32_t> answers(1);
    // The address first: an error answer here (busy) ends the read without waiting for bytes.
    if ((rc = exchange(m, {cmd(m, QMB229_CMD_EE_ADDRESS, static_cast<uint32_t>(address))}, answers,
                       QMB229_REPLY_TIMEOUT_MS)))
        return rc;
    if ((rc = checkAnswerOrDrop(m, answers[0], QMB229_CMD_EE_ADDRESS))) return rc;
    if ((rc = exchange(m, {cmd(m, QMB229_CMD_EE_READ, static_cast<uint32_t>(size))}, answers,
                       QMB229_REPLY_TIMEOUT_MS)))
        return rc;
    if ((rc = checkAnswerOrDrop(m, answers[0], QMB229_CMD_EE_READ))) return rc;
    std::vector<uint32_t> rest(static_cast<size_t>(size - 1));
    if (!rest.empty()) {
        const base::Deadline deadline = base::Deadline::afterMs(QMB229_EEPROM_TIMEOUT_MS);
        const int n = QMB_RecvMatching(&m->crate, rest.data(), size - 1, ANSWER_MASK, ANSWER_VALUE,
                                       QMB229_EEPROM_TIMEOUT_MS);
        if ((rc = settleAnswers(m, n, size - 1, deadline))) return rc;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    out[0] = static_cast<uint8_t>(qmb229_word_data(answers[0]));
    for (int k = 1; k < size; ++k) {
        uint32_t a = rest[static_cast<size_t>(k - 1)];
        if ((rc = checkAnswerOrDrop(m, a, QMB229_CMD_EE_READ))) return rc;
        out[k] = static_cast<uint8_t>(qmb229_word_data(a));
    }
    return 0;
}

int QMB229_WriteEeprom(QMB229HANDLE* m, int address, const void* buffer, int size) {
    int rc = openCheck(m);
    if (rc) return rc;
    if (!buffer || size <= 0) return QMB229_E_PARAM;
    if (address < 0 || address + size > m->eepromSize) return QMB229_E_ADDRESS;
    const auto* in = static_cast<const uint8_t*>(buffer);
    std::vector<uint32_t> commands{cmd(m, QMB229_CMD_EE_ADDRESS, static_cast<uint32_t>(address))};
    for (int k = 0; k < size; ++k) commands.push_back(cmd(m, QMB229_CMD_EE_WRITE, in[k]));
    commands.push_back(cmd(m, QMB229_CMD_EE_COMMIT));
    std::vector<uint32_t> answers(2);
    if ((rc = exchange(m, commands, answers, QMB229_EEPROM_TIMEOUT_MS))) return rc;
    if ((rc = checkAnswerOrDrop(m, answers[0], QMB229_CMD_EE_ADDRESS))) return rc;
    return checkAnswerOrDrop(m, answers[1], QMB229_CMD_EE_COMMIT);
}

int QMB229_WriteSerialNumber(QMB229HANDLE* m, const char* serial, uint16_t accessCode) {
    int rc = openCheck(m);
    if (rc) return rc;
    if (!serial) return QMB229_E_PARAM;
    size_t len = strnlen(serial, QMB229_SERIAL_LEN + 1);
    if (!qmb229_serial_acceptable(serial, len)) return QMB229_E_SERIAL;
    std::vector<uint32_t> commands{cmd(m, QMB229_CMD_SERIAL_UNLOCK, accessCode)};
    for (size_t k = 0; k < len; ++k)
        commands.push_back(cmd(m, QMB229_CMD_SERIAL_CHAR,
                               static_cast<uint32_t>(k) << 8 | static_cast<uint8_t>(serial[k])));
    commands.push_back(cmd(m, QMB229_CMD_SERIAL_COMMIT));
    std::vector<uint32_t> answers(2);
    if ((rc = exchange(m, commands, answers, QMB229_REPLY_TIMEOUT_MS))) return rc;
    if ((rc = checkAnswerOrDrop(m, answers[0], QMB229_CMD_SERIAL_UNLOCK))) return rc;
    if ((rc = checkAnswerOrDrop(m, answers[1], QMB229_CMD_SERIAL_COMMIT))) return rc;
    std::memset(m->serial, 0, sizeof m->serial);
    std::memcpy(m->serial, serial, len);
    return 0;
}

int QMB229_DropOwedAnswers(QMB229HANDLE* m, int owed, int waitMs, int failure) {
    if (!recordValid(m)) return failure;
    // The answers owed come when the module gets to them, a quiet moment says nothing of them.
    // A receive the server fails (or cuts short) on purpose does not end the wait.
    const base::Deadline owedBy = base::Deadline::afterMs(std::max(0, waitMs));
    std::vector<uint32_t> late(static_cast<size_t>(std::max(0, owed)));
    while (owed > 0 && !owedBy.expired()) {
        const int n = QMB_RecvMatching(&m->crate, late.data(), owed, ANSWER_MASK, ANSWER_VALUE,
                                       owedBy.remainingMs());
        if (n < 0 && n != QMB_E_SERVER) break;
        if (n > 0) owed -= n;
    }
    // Answers nobody counted on (an earlier exchange's, a repeated one) until the channel is quiet.
    const base::Deadline deadline = base::Deadline::afterMs(QMB229_REPLY_TIMEOUT_MS);
    uint32_t word;
    while (!deadline.expired()) {
        if (QMB_RecvMatching(&m->crate, &word, 1, ANSWER_MASK, ANSWER_VALUE, STALE_QUIET_MS) <= 0)
            break;
    }
    QMB_Purge(&m->crate);
    // What has not come yet may come still, and after any failure an answer nobody counted on
    // may: the next exchange first brings the channel back in step.
    oweAnswers(m, owed);
    return failure;
}

int QMB229_DropStaleAnswers(QMB229HANDLE* m, int failure) {
    return QMB229_DropOwedAnswers(m, 0, 0, failure);
}

int QMB229_GetDllVersion(uint32_t* version) {
    if (!version) return QMB229_E_PARAM;
    *version = QMB229_DLL_VERSION;
    return 0;
}

const char* QMB229_GetErrorString(int code) { return QMB_GetErrorString(code); }

}  // extern "C"
