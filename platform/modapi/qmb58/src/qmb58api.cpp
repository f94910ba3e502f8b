// QMB58 module library: every operation is a short exchange of command words with the module
// through the crate API (word protocol in qmb58_protocol.h); data words are turned into volts here.
#include "qmb58api.h"

#include <cstring>
#include <vector>

#include "base/deadline.h"
#include "modapi/modapi_common.h"
#include "qmb58_protocol.h"

namespace {

// Maps the data of a module ERROR answer to a library code; slot, unknown-command and any other
// value all become QMB58_E_MODULE.
int moduleError(uint32_t data) {
    switch (data) {
    case QMB58_ERR_BUSY: return QMB58_E_BUSY;
    case QMB58_ERR_CHANNEL_LIMIT: return QMB58_E_CHANNEL_LIMIT;
    case QMB58_ERR_NO_ICP: return QMB58_E_NO_ICP;
    case QMB58_ERR_NO_CHANNEL: return QMB58_E_NO_CHANNEL;
    case QMB58_ERR_NOT_CONFIGURED: return QMB58_E_NOT_CONFIGURED;
    case QMB58_ERR_REFUSED: return QMB58_E_REFUSED;
    default: return QMB58_E_MODULE;
    }
}

// A crate API code as this library reports it: "not open" has its own code here, since -2 is ours.
int crateError(int rc) { return rc == QMB_E_NOT_OPEN ? QMB58_E_NOT_OPEN : rc; }

// 0 when `answer` is a good answer with `code`, else the error it stands for.
int checkAnswer(uint32_t answer, uint32_t code) {
    uint32_t got = qmb58_word_code(answer);
    // An ERROR answer is tested first, so it reports the module's reason instead of a plain
    // mismatch.
    if (got == QMB58_REPLY_ERROR) return moduleError(qmb58_word_data(answer));
    return got == code ? 0 : QMB58_E_ANSWER;
}

// Sends `commands` and collects `answers.size()` answers; data words arriving meanwhile are
// dropped.
int exchange(QMB58HANDLE* m, const std::vector<uint32_t>& commands,
             std::vector<uint32_t>& answers) {
    // The tag mask and answer tag make the crate API keep only answer words, so data words queued
    // from an earlier run do not fill the answer slots.
    int n = QMB_ExchangeMatching(&m->crate, commands.data(), static_cast<int>(commands.size()),
                                 answers.data(), static_cast<int>(answers.size()), QMB58_TAG_MASK,
                                 QMB58_ANSWER_TAG, QMB58_REPLY_TIMEOUT_MS);
    if (n < 0) return crateError(n);
    // Fewer answers than asked within the reply timeout counts as no answer, even if some arrived.
    if (n < static_cast<int>(answers.size())) return QMB58_E_NO_ANSWER;
    return 0;
}

// Only the library's own flag is checked here; QMB58_IsOpened also asks the crate API.
int openCheck(const QMB58HANDLE* m) {
    if (m == nullptr) return QMB58_E_PARAM;
    return m->opened ? 0 : QMB58_E_NOT_OPEN;
}

// The slot comes from the record, so words are right only after QMB58_Open has set it.
uint32_t cmd(const QMB58HANDLE* m, uint32_t code, uint32_t data = 0) {
    return qmb58_command(code, m->slot, data);
}

// Counts channels from the last QMB58_SetADC, not the enabled fields a program may have changed
// since.
int enabledCount(const QMB58HANDLE* m) {
    int n = 0;
    for (const QMB58CHANNEL& c : m->ch) n += c.configuredEnabled ? 1 : 0;
    return n;
}

}  // namespace

extern "C" {

int QMB58_Init(QMB58HANDLE* m) {
    if (!m) return QMB58_E_PARAM;
    // A live crate connection is closed before the record is zeroed so it is not lost; the magic
    // test keeps an uninitialised record's contents from being taken as open.
    if (m->crate.magic == QMB_HANDLE_MAGIC && m->crate.connection != 0) QMB_Close(&m->crate);
    std::memset(m, 0, sizeof *m);
    m->size = QMB58_RECORD_SIZE;
    // Defaults match the zeroed frequency code 0 (117187.5 samples/s) and the 10 mA current
    // source.
    m->adcRate = qmb58_rate_hz(0);
    m->currentSource = 1;
    return QMB_Init(&m->crate);
}

int QMB58_Open(QMB58HANDLE* m, uint32_t serverAddress, uint16_t serverPort, const char* crateSerial,
               int slot) {
    if (!m || !crateSerial || slot < 1 || slot > QMB_SLOTS) return QMB58_E_PARAM;
    // The crate record must already carry QMB_HANDLE_MAGIC, so QMB58_Init has to come first.
    if (m->crate.magic != QMB_HANDLE_MAGIC) return QMB58_E_PARAM;
    modapi::releaseBeforeOpen(m, QMB58_Close);
    m->crate.serverAddress = serverAddress;
    m->crate.serverPort = serverPort;
    std::memset(m->crate.crateSerial, 0, sizeof m->crate.crateSerial);
    std::memcpy(m->crate.crateSerial, crateSerial, strnlen(crateSerial, QMB_SERIAL_SIZE));
    m->crate.channel = static_cast<uint16_t>(slot);
    int rc = QMB_Open(&m->crate);
    if (rc) {
        QMB_Close(&m->crate);  // also releases a channel refused with "in use"
        return crateError(rc);
    }
    m->slot = slot;
    m->opened = 1;
    m->running = 0;
    // A new open drops any earlier configuration, so QMB58_SetADC must run again before
    // QMB58_Start.
    m->configured = 0;
    return 0;
}

int QMB58_GetConfig(QMB58HANDLE* m) {
    int rc = openCheck(m);
    if (rc) return rc;
    if (m->running) return QMB58_E_BUSY;
    // One INFO answer and eight SERIAL answers, two characters each, for the 16-character serial.
    std::vector<uint32_t> answers(1 + QMB58_SERIAL_LEN / 2);
    if ((rc = exchange(m, {cmd(m, QMB58_CMD_GET_INFO)}, answers))) return rc;
    // A slot of another model does not speak this protocol: its answer (if any) is not ours.
    if (qmb58_word_code(answers[0]) != QMB58_REPLY_INFO) return QMB58_E_NOT_QMB58;
    char text[QMB58_SERIAL_LEN + 1] = {0};
    for (int k = 0; k < QMB58_SERIAL_LEN / 2; ++k) {
        uint32_t a = answers[static_cast<size_t>(k) + 1];
        if ((rc = checkAnswer(a, QMB58_REPLY_SERIAL))) return rc;
        // Data bits 0-7 give the even character and bits 8-15 the following one.
        text[2 * k] = static_cast<char>(qmb58_word_data(a) & 0xFF);
        text[2 * k + 1] = static_cast<char>(qmb58_word_data(a) >> 8);
    }
    uint32_t info = qmb58_word_data(answers[0]);
    m->firmwareVersion = static_cast<uint8_t>(info & 0xFF);
    // The data's high byte (word bits 24-31) is the modification flag; any non-zero value counts
    // as the second modification.
    m->modification = (info >> 8) ? 1 : 0;
    std::memset(m->serial, 0, sizeof m->serial);
    // Copies up to the first NUL and at most 15 characters, so the field always ends in NUL.
    std::memcpy(m->serial, text, strnlen(text, sizeof m->serial - 1));
    return 0;
}

int QMB58_IsOpened(QMB58HANDLE* m) {
    if (!m) return QMB58_E_PARAM;
    if (!m->opened || QMB_IsOpened(&m->crate) != 0) return QMB58_E_NOT_OPEN;
    return 0;
}

int QMB58_Close(QMB58HANDLE* m) {
    if (!m) return QMB58_E_PARAM;
    int rc = 0;
    // Stop is tried only while running; the crate channel is closed whatever it returns.
    if (m->opened && m->running) rc = QMB58_Stop(m);
    QMB_Close(&m->crate);
    m->opened = 0;
    m->running = 0;
    // A connection already lost leaves nothing to stop.
    return rc == QMB_E_DISCONNECTED ? 0 : rc;
}

int QMB58_SetADC(QMB58HANDLE* m) {
    int rc = openCheck(m);
    if (rc) return rc;
    if (m->running) return QMB58_E_BUSY;
    // A record whose size is not 320 was not prepared by QMB58_Init and is refused before anything
    // is sent.
    if (m->size != QMB58_RECORD_SIZE || m->freqCode >= QMB58_FREQ_CODES || m->dataFormat > 1 ||
        m->currentSource > 1)
        return QMB58_E_CONFIG;
    // Six words in order: CONFIG, one CONFIG_CH per channel 0-3, then APPLY; answers are collected
    // for all six.
    std::vector<uint32_t> commands{
        cmd(m, QMB58_CMD_CONFIG,
            qmb58_config_common(m->freqCode, m->dataFormat, m->currentSource, m->testModes))};
    for (int k = 0; k < QMB58_CHANNELS; ++k) {
        const QMB58CHANNEL& c = m->ch[k];
        // A bad range aborts while the list is built, before any word reaches the module.
        if (c.rangeCode > 1) return QMB58_E_CONFIG;
        commands.push_back(
            cmd(m, QMB58_CMD_CONFIG_CH,
                qmb58_config_channel(k, c.enabled, c.rangeCode, c.acCoupling, c.icpMode)));
    }
    commands.push_back(cmd(m, QMB58_CMD_APPLY));
    std::vector<uint32_t> answers(commands.size());
    if ((rc = exchange(m, commands, answers))) return rc;
    // Each answer must echo its own command in order; an ERROR on APPLY gives, for example,
    // QMB58_E_CHANNEL_LIMIT.
    for (size_t k = 0; k < commands.size(); ++k)
        if ((rc = checkAnswer(answers[k], qmb58_word_code(commands[k])))) return rc;
    // The configured copies change only after all six echoes, and QMB58_ProcessData reads only
    // these copies.
    for (QMB58CHANNEL& c : m->ch) {
        c.configuredEnabled = c.enabled ? 1 : 0;
        c.configuredRange = c.rangeCode;
        c.configuredIcp = c.icpMode ? 1 : 0;
    }
    m->configuredFormat = m->dataFormat;
    // For example, frequency code 3 sets 39062.5 samples per second per channel.
    m->adcRate = qmb58_rate_hz(m->freqCode);
    m->configured = 1;
    return 0;
}

int QMB58_Start(QMB58HANDLE* m) {
    int rc = openCheck(m);
    if (rc) return rc;
    if (m->running) return QMB58_E_BUSY;
    if (!m->configured) return QMB58_E_NOT_CONFIGURED;
    std::vector<uint32_t> answers(1);
    if ((rc = exchange(m, {cmd(m, QMB58_CMD_START)}, answers))) return rc;
    if ((rc = checkAnswer(answers[0], QMB58_CMD_START))) return rc;
    m->running = 1;
    return 0;
}

// Does not test the run flag, so it also works on a record whose flag was already cleared.
int QMB58_Stop(QMB58HANDLE* m) {
    int rc = openCheck(m);
    if (rc) return rc;
    // The module drops its queued data before the echo; data already received here is dropped by
    // the filter while looking for the echo.
    uint32_t stop = cmd(m, QMB58_CMD_STOP);
    int sent = QMB_Send(&m->crate, &stop, 1, QMB58_REPLY_TIMEOUT_MS);
    if (sent < 0) return crateError(sent);
    if (sent != 1) return QMB58_E_NO_ANSWER;
    // One deadline spans the whole loop, so repeated unrelated answers cannot stretch the wait
    // past the reply timeout.
    const base::Deadline deadline = base::Deadline::afterMs(QMB58_REPLY_TIMEOUT_MS);
    for (;;) {
        if (deadline.expired()) return QMB58_E_NO_ANSWER;
        uint32_t answer = 0;
        int n = QMB_RecvMatching(&m->crate, &answer, 1, QMB58_TAG_MASK, QMB58_ANSWER_TAG,
                                 deadline.remainingMs());
        if (n < 0) return crateError(n);
        if (n == 0) return QMB58_E_NO_ANSWER;
        // Answers other than the STOP echo are skipped.
        if (qmb58_word_code(answer) == QMB58_CMD_STOP) break;
    }
    m->running = 0;
    // Purge after the echo drops anything still buffered, so a later exchange starts clean.
    QMB_Purge(&m->crate);
    return 0;
}

int QMB58_Recv(QMB58HANDLE* m, uint32_t* words, uint32_t* timeMarks, int count, int timeoutMs) {
    int rc = openCheck(m);
    if (rc) return rc;
    if (!words || count < 0 || timeoutMs < 0) return QMB58_E_PARAM;
    int n = QMB_Recv(&m->crate, words, timeMarks, count, timeoutMs);
    return n < 0 ? crateError(n) : n;
}

int QMB58_ProcessData(const QMB58HANDLE* m, const uint32_t* words, double* values, int* count,
                      unsigned flags, uint32_t* marks) {
    if (!m || !words || !values || !count || *count < 0) return QMB58_E_PARAM;
    if ((flags & QMB58_PD_MARKS) && !marks) return QMB58_E_PARAM;
    const int e = enabledCount(m);
    // Without a configuration or any enabled channel nothing converts and *count becomes 0.
    if (!m->configured || e == 0) {
        *count = 0;
        return QMB58_E_NOT_CONFIGURED;
    }
    int order[QMB58_CHANNELS];
    // Enabled channels in ascending order; with channels 0 and 2 enabled, order is {0, 2} and e is
    // 2.
    for (int k = 0, p = 0; k < QMB58_CHANNELS; ++k)
        if (m->ch[k].configuredEnabled) order[p++] = k;
    const int format = m->configuredFormat;
    const int perSample = qmb58_words_per_sample(format);
    // A trailing half sample is ignored: five 24-bit words give two samples.
    const int samples = *count / perSample;
    for (int s = 0; s < samples; ++s) {
        int32_t code = 0;
        int channel = 0, overload = 0;
        const uint32_t* w = words + static_cast<ptrdiff_t>(s) * perSample;
        int bad = format == QMB58_FORMAT_24BIT
                      ? qmb58_decode_24(w[0], w[1], &code, &channel, &overload)
                      : qmb58_decode_20(w[0], &code, &channel, &overload);
        if (bad) {
            *count = s;
            return QMB58_E_DATA;
        }
        // The expected channel is order[s % e], which holds only when the words begin at the first
        // word of a set.
        if ((flags & QMB58_PD_CHECK) && channel != order[s % e]) {
            *count = s;
            return QMB58_E_SEQUENCE;
        }
        // The decoded channel chooses the range even without QMB58_PD_CHECK.
        const QMB58CHANNEL& c = m->ch[channel];
        // Volts are code × full scale / 2^(bits-1): 24-bit code 4194304 on range 1 without ICP
        // gives 4194304 × 10 / 8388608 = 5.0 V.
        values[s] = (flags & QMB58_PD_VOLTS)
                        ? qmb58_code_volts(code, format, c.configuredRange, c.configuredIcp)
                        : static_cast<double>(code);
        if (flags & QMB58_PD_MARKS) marks[s] = overload ? 1u : 0u;
    }
    *count = samples;
    return 0;
}

const char* QMB58_GetErrorString(int code) {
    switch (code) {
    case QMB58_OK: return "Ok";
    case QMB58_E_PARAM: return "QMB58: invalid argument, record or configuration size";
    case QMB58_E_NOT_OPEN: return "QMB58: module is not open";
    case QMB58_E_NOT_QMB58: return "QMB58: the slot holds no QMB58 module";
    case QMB58_E_NO_ANSWER: return "QMB58: no answer from the module";
    case QMB58_E_ANSWER: return "QMB58: the module's answer does not match the command";
    case QMB58_E_MODULE: return "QMB58: the module reported an error";
    case QMB58_E_BUSY: return "QMB58: module busy, acquisition is running";
    case QMB58_E_CONFIG: return "QMB58: configuration field out of range";
    case QMB58_E_CHANNEL_LIMIT:
        return "QMB58: too many channels for the 24-bit format at this rate";
    case QMB58_E_NO_ICP: return "QMB58: this modification has no ICP inputs";
    case QMB58_E_NO_CHANNEL: return "QMB58: no channel enabled";
    case QMB58_E_NOT_CONFIGURED: return "QMB58: acquisition not configured";
    case QMB58_E_REFUSED: return "QMB58: the module refused the configuration";
    case QMB58_E_DATA: return "QMB58: malformed data word";
    case QMB58_E_SEQUENCE: return "QMB58: data words out of channel order";
    // Codes above -1000 get the crate API's texts, such as -18 for an unsupported operation.
    default: return code > -1000 ? QMB_GetErrorString(code) : "QMB58: unknown error";
    }
}

}  // extern "C"
