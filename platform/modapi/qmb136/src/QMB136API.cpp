// QMB136 module library: every operation is a short exchange of command words with the module
// through the crate API (word protocol in qmb136_protocol.h); the readings are corrected here.
#include "QMB136API.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "modapi/modapi_common.h"
#include "qmb136_protocol.h"

namespace {

// Mask and value of the answer filter handed to modapi::exchange. A received word counts as an
// answer when its bits under QMB136_TAG_MASK equal QMB136_WORD_MARK. QMB136_Stop relies on this
// filter to drop data words that arrive after the stop.
constexpr uint32_t ANSWER_MASK = QMB136_TAG_MASK;
constexpr uint32_t ANSWER_VALUE = QMB136_WORD_MARK;

// The library's rows of the one error table that the crate API keeps for every library.
const QMBERRORTEXT QMB136_ERROR_TEXTS[] = {
    {QMB136_E_PARAM, "QMB136: invalid argument or module record"},
    {QMB136_E_NOT_OPEN, "QMB136: module is not open"},
    {QMB136_E_MODULE, "QMB136: the module reported an error"},
    {QMB136_E_ANSWER, "QMB136: the module's answer does not match the command"},
    {QMB136_E_NO_ANSWER, "QMB136: no answer from the module"},
    {QMB136_E_BUSY, "QMB136: module busy, acquisition is running"},
    {QMB136_E_CONFIG, "QMB136: invalid acquisition configuration"},
    {QMB136_E_NOT_CONFIGURED, "QMB136: acquisition not configured"},
    {QMB136_E_FRAME, "QMB136: malformed data frame"},
    {QMB136_E_NOT_QMB136, "QMB136: the slot holds no QMB136 module"},
};

// Initialised at namespace scope so the rows are registered during static initialisation, before
// any API call can ask for a text. The int exists only to run that call.
const int ERROR_TEXTS_REGISTERED = QMB_RegisterErrorTexts(
    QMB136_ERROR_TEXTS, static_cast<int>(sizeof QMB136_ERROR_TEXTS / sizeof QMB136_ERROR_TEXTS[0]));

// Maps the data field of an error reply to a library code. Any value not listed becomes the
// generic QMB136_E_MODULE.
int moduleError(uint32_t data) {
    switch (data) {
    case QMB136_ERR_CONFIG: return QMB136_E_CONFIG;
    case QMB136_ERR_BUSY: return QMB136_E_BUSY;
    case QMB136_ERR_NOT_CONFIGURED: return QMB136_E_NOT_CONFIGURED;
    default: return QMB136_E_MODULE;
    }
}

// An error reply wins over a code mismatch, so the caller gets the module's reason. Otherwise the
// result is 0 only when the answer carries the command's own code.
int checkAnswer(uint32_t answer, uint32_t code) {
    uint32_t got = qmb136_word_code(answer);
    if (got == QMB136_REPLY_ERROR) return moduleError(qmb136_word_data(answer));
    return got == code ? 0 : QMB136_E_ANSWER;
}

// Callers size `answers` to the number of answer words they expect, for instance two per
// coefficient command in readCoeffs.
int exchange(QMB136HANDLE* m, const std::vector<uint32_t>& commands, std::vector<uint32_t>& answers,
             int timeoutMs = QMB136_REPLY_TIMEOUT_MS) {
    return modapi::exchange(&m->crate, commands, answers, ANSWER_MASK, ANSWER_VALUE, timeoutMs,
                            QMB136_E_NO_ANSWER);
}

// Sends the commands and checks that every one is echoed in order.
int echoed(QMB136HANDLE* m, const std::vector<uint32_t>& commands,
           std::vector<uint32_t>* answersOut = nullptr, int timeoutMs = QMB136_REPLY_TIMEOUT_MS) {
    // One answer word per command; the answer at index k is checked against command k.
    std::vector<uint32_t> answers(commands.size());
    int rc = exchange(m, commands, answers, timeoutMs);
    if (rc) return rc;
    // The first bad answer ends the call, and *answersOut is then left untouched.
    for (size_t k = 0; k < commands.size(); ++k)
        if ((rc = checkAnswer(answers[k], qmb136_word_code(commands[k])))) return rc;
    if (answersOut) *answersOut = answers;
    return 0;
}

// The size check rejects records that QMB136_Init never prepared. A prepared but closed record
// gets QMB136_E_NOT_OPEN instead.
int openCheck(QMB136HANDLE* m) {
    if (!m || m->size != QMB136_RECORD_SIZE) return QMB136_E_PARAM;
    return m->opened ? 0 : QMB136_E_NOT_OPEN;
}

// Every command word carries the record's slot; commands without a value send data 0.
uint32_t cmd(const QMB136HANDLE* m, uint32_t code, uint32_t data = 0) {
    return qmb136_command(code, m->slot, data);
}

// One READ_SERIAL command is answered by QMB136_SERIAL_LEN / 2 words. Each must echo the command
// before their data fields are turned into m->serial.
int readSerial(QMB136HANDLE* m) {
    std::vector<uint32_t> answers(QMB136_SERIAL_LEN / 2);
    int rc = exchange(m, {cmd(m, QMB136_CMD_READ_SERIAL)}, answers);
    if (rc) return rc;
    for (uint32_t a : answers)
        if ((rc = checkAnswer(a, QMB136_CMD_READ_SERIAL))) return rc;
    modapi::textFromAnswers(answers, qmb136_word_data, m->serial, sizeof m->serial);
    return 0;
}

// One coefficient set, as codes, converted to its unit.
int readCoeffs(QMB136HANDLE* m, int set, QMB136COEFFS* out) {
    std::vector<uint32_t> commands;
    for (int k = 0; k < QMB136_COEFFS_PER_SET; ++k)
        commands.push_back(cmd(m, QMB136_CMD_READ_COEFF, static_cast<uint32_t>(set << 8 | k)));
    // Each coefficient comes back as two answers, high half first.
    std::vector<uint32_t> answers(2 * commands.size());
    int rc = exchange(m, commands, answers);
    if (rc) return rc;
    for (int k = 0; k < QMB136_COEFFS_PER_SET; ++k) {
        uint32_t hi = answers[2 * k], lo = answers[2 * k + 1];
        if ((rc = checkAnswer(hi, QMB136_CMD_READ_COEFF)) ||
            (rc = checkAnswer(lo, QMB136_CMD_READ_COEFF)))
            return rc;
        // The two halves are joined and reinterpreted as signed 32-bit. For example, hi 0xFFFF and
        // lo 0xFFFE give 0xFFFFFFFE, which is -2.
        int32_t code = static_cast<int32_t>(qmb136_word_data(hi) << 16 | qmb136_word_data(lo));
        double v;
        // In the current set every entry is a current. The other sets alternate gain (even k,
        // stored as a deviation from 1, so code 0 means gain 1.0) and offset (odd k).
        if (set == QMB136_SET_CURRENT)
            v = code / QMB136_CURRENT_CODE_UNIT;
        else if (k % 2 == 0)
            v = 1.0 + code / QMB136_GAIN_CODE_UNIT;
        else
            v = code / QMB136_OFFSET_CODE_UNIT;
        // Written entry by entry, so a bad answer at k leaves the entries before k already
        // replaced.
        out->value[k] = v;
    }
    return 0;
}

// Gain 1 and offset 0 for every range, so correctedVolts returns raw volts until coefficients are
// read.
void identityCoeffs(QMB136COEFFS* c) {
    for (int g = 0; g < QMB136_RANGES; ++g) {
        c->value[2 * g] = 1.0;
        c->value[2 * g + 1] = 0.0;
    }
}

// One logical channel taken from a 3-byte table row: byte 0 is the input, byte 1 the mode, byte 2
// the range.
struct Entry {
    int channel, mode, range;
};
Entry entryOf(const uint8_t bytes[3]) { return {bytes[0], bytes[1], bytes[2]}; }

// The mode must map to a measurement code, and range and input must be in bounds. A nonzero code
// (not DC) is allowed only on the first QMB136_RES_INPUTS inputs.
bool entryValid(const Entry& e) {
    int code = qmb136_measure_code(e.mode);
    if (code < 0 || e.range < 0 || e.range >= QMB136_RANGES || e.channel < 0 ||
        e.channel >= QMB136_INPUTS)
        return false;
    return code == 0 || e.channel < QMB136_RES_INPUTS;
}

// Corrected volts of one data code.
double correctedVolts(const QMB136HANDLE* m, const Entry& e, int32_t code, int correction) {
    // DC entries use their range as the ADC range. Resistance ranges are mapped through
    // qmb136_res_adc_range; the tests use ADC range 2 for resistance range 0. The ADC range also
    // picks the coefficient pair.
    const int adcRange = e.mode == QMB136_MODE_DC ? e.range : qmb136_res_adc_range(e.range);
    // Any correction value other than QMB136_CORR_SELF selects the factory set.
    const QMB136COEFFS& c = correction == QMB136_CORR_SELF ? m->self : m->factory;
    double gain = c.value[2 * adcRange], offset = c.value[2 * adcRange + 1];
    double raw = qmb136_code_to_volts(code, adcRange);
    // Inverts raw = gain·U + offset. With gain 1.002, offset 0.001 and raw 1.5040, the result is
    // 1.5. A zero gain only removes the offset.
    return gain != 0.0 ? (raw - offset) / gain : raw - offset;
}

// Only a forward entry immediately followed by a reverse entry of the same input and range pairs;
// the reverse-then-forward order does not.
bool pairsWith(const Entry& a, const Entry& b) {
    return a.mode == QMB136_MODE_RES_FORWARD && b.mode == QMB136_MODE_RES_REVERSE &&
           a.channel == b.channel && a.range == b.range;
}

// Turns one frame's codes into values; returns how many were written.
int frameValues(const QMB136HANDLE* m, const int32_t* codes, double* out, int correction,
                int flags) {
    // Reads m->configuredTable, so the codes must come from a frame of the configuration applied
    // by QMB136_SetADC.
    const int n = m->configuredCount;
    int written = 0;
    for (int k = 0; k < n; ++k) {
        Entry e = entryOf(m->configuredTable[k]);
        double u = correctedVolts(m, e, codes[k], correction);
        if ((flags & QMB136_PD_MERGE_PAIRS) && k + 1 < n &&
            pairsWith(e, entryOf(m->configuredTable[k + 1]))) {
            double ur =
                correctedVolts(m, entryOf(m->configuredTable[k + 1]), codes[k + 1], correction);
            // The currents are indexed by the resistance range, not the ADC range. The EMF, having
            // the same sign in both voltages, cancels. Example: 250 Ω, forward 1.002 mA, reverse
            // 0.998 mA, EMF 0.3 mV gives 0.2508 and -0.2492 V, so 0.5 / 0.002 = 250 Ω.
            double sum = m->current.value[2 * e.range] + m->current.value[2 * e.range + 1];
            out[written++] = sum != 0.0 ? (u - ur) / sum : 0.0;
            // The reverse entry is consumed by the merged value.
            ++k;
            continue;
        }
        // Unmerged values are volts with QMB136_PD_VOLTS and millivolts without it; merged values
        // are never scaled.
        out[written++] = (flags & QMB136_PD_VOLTS) ? u : u * 1000.0;
    }
    return written;
}

// Decodes the frame that starts at `frame` (frameLength words); false when it is malformed.
bool decodeFrame(const QMB136HANDLE* m, const uint32_t* frame, int32_t* codes) {
    // Reads configuredCount + 1 words from `frame`. The mark's low byte must equal
    // configuredCount, so a frame of another configuration is rejected. Each data word must decode
    // at its own position k.
    if (!qmb136_is_frame_mark(frame[0]) || static_cast<int>(frame[0] & 0xFFu) != m->configuredCount)
        return false;
    for (int k = 0; k < m->configuredCount; ++k)
        if (qmb136_decode_data(frame[1 + k], k, &codes[k]) != 0) return false;
    return true;
}

}  // namespace

extern "C" {

// A crate channel still open in the record is closed before the record is zeroed, so calling Init
// again does not leave it open.
int QMB136_Init(QMB136HANDLE* m) {
    if (!m) return QMB136_E_PARAM;
    if (m->crate.magic == QMB_HANDLE_MAGIC && m->crate.connection != 0) QMB_Close(&m->crate);
    std::memset(m, 0, sizeof *m);
    m->size = QMB136_RECORD_SIZE;
    identityCoeffs(&m->factory);
    identityCoeffs(&m->self);
    // Forward and reverse currents start at the nominal value until QMB136_GetConfig reads the
    // measured ones.
    for (int g = 0; g < QMB136_RANGES; ++g)
        m->current.value[2 * g] = m->current.value[2 * g + 1] = QMB136_NOMINAL_CURRENT;
    m->divider = 2;
    m->correction = QMB136_CFG_FACTORY;
    m->config732 = 1;
    return QMB_Init(&m->crate);
}

int QMB136_Open(QMB136HANDLE* m, uint32_t serverAddress, uint16_t serverPort,
                const char* crateSerial, int slot) {
    if (!m || m->size != QMB136_RECORD_SIZE || !crateSerial || slot < 1 || slot > QMB_SLOTS)
        return QMB136_E_PARAM;
    // The crate part must already carry QMB_HANDLE_MAGIC; a zeroed record that skipped QMB136_Init
    // fails here.
    if (m->crate.magic != QMB_HANDLE_MAGIC) return QMB136_E_PARAM;
    modapi::releaseBeforeOpen(m, QMB136_Close);
    modapi::addressModule(&m->crate, serverAddress, serverPort, crateSerial, slot);
    int rc = modapi::resolveEmptySerial(&m->crate);
    if (rc) return rc;
    // The slot must report QMB136_MODULE_ID before the channel is opened.
    rc = modapi::slotHolds(m->crate, slot, QMB136_MODULE_ID, QMB136_E_NOT_QMB136);
    if (rc) return rc;
    int result = QMB_Open(&m->crate);
    if (result == QMB_E_IN_USE) {
        // The module was held elsewhere: take it over, and still tell the caller it was in use.
        QMB_Close(&m->crate);
        rc = QMB_Open(&m->crate);
    } else {
        rc = result;
    }
    // If either open attempt fails, the channel is closed again and the record stays closed.
    if (rc) {
        QMB_Close(&m->crate);
        return result;
    }
    // On success the record is open even when `result` is QMB_E_IN_USE, so callers must treat that
    // code as opened.
    m->slot = slot;
    m->opened = 1;
    m->running = 0;
    m->configuredCount = 0;
    m->carryCount = 0;
    return result;
}

// Stops a running acquisition first. The crate channel is closed and the flags cleared whatever
// the stop returned; a stop failing with QMB_E_DISCONNECTED counts as success.
int QMB136_Close(QMB136HANDLE* m) {
    if (!m || m->size != QMB136_RECORD_SIZE) return QMB136_E_PARAM;
    int rc = 0;
    if (m->opened && m->running) rc = QMB136_Stop(m);
    QMB_Close(&m->crate);
    m->opened = 0;
    m->running = 0;
    return rc == QMB_E_DISCONNECTED ? 0 : rc;
}

// Reads serial, factory set and current set in that order and stops at the first failure, keeping
// what was already read.
int QMB136_GetConfig(QMB136HANDLE* m) {
    int rc = openCheck(m);
    if (rc) return rc;
    if (m->running) return QMB136_E_BUSY;
    if ((rc = readSerial(m))) return rc;
    if ((rc = readCoeffs(m, QMB136_SET_FACTORY, &m->factory))) return rc;
    return readCoeffs(m, QMB136_SET_CURRENT, &m->current);
}

// Packs input, mode and range into bytes 0, 1 and 2: resistance forward (32) on input index 1
// gives 0x2001. An invalid entry gives QMB136_E_PARAM.
int32_t QMB136_CreateLChannel(int mode, int channel, int range) {
    Entry e{channel, mode, range};
    if (!entryValid(e)) return QMB136_E_PARAM;
    return channel | mode << 8 | range << 16;
}

int QMB136_SetADC(QMB136HANDLE* m) {
    int rc = openCheck(m);
    if (rc) return rc;
    if (m->running) return QMB136_E_BUSY;
    // The divider has to fit the 16-bit data of its command.
    if (m->channelCount < 1 || m->channelCount > QMB136_MAX_ENTRIES || m->divider < 1 ||
        m->divider > 0xFFFF)
        return QMB136_E_CONFIG;
    // Only the QMB136_CFG_FACTORY bit of `correction` and the low four bits of config731 and
    // config732 are sent.
    uint32_t flags = (m->correction & QMB136_CFG_FACTORY) |
                     (uint32_t)(m->config731 & 0xF) << QMB136_CFG_SHIFT_731 |
                     (uint32_t)(m->config732 & 0xF) << QMB136_CFG_SHIFT_732;
    std::vector<uint32_t> commands{
        cmd(m, QMB136_CMD_CONFIG, flags),
        cmd(m, QMB136_CMD_CONFIG_DIVIDER, static_cast<uint32_t>(m->divider)),
        cmd(m, QMB136_CMD_CONFIG_INTERVAL, m->interval)};
    for (int k = 0; k < m->channelCount; ++k) {
        Entry e = entryOf(m->channelTable[k]);
        // An invalid row aborts before any word is sent.
        if (!entryValid(e)) return QMB136_E_CONFIG;
        commands.push_back(
            cmd(m, QMB136_CMD_CONFIG_CHANNEL,
                qmb136_config_channel(e.channel, qmb136_measure_code(e.mode), e.range)));
    }
    commands.push_back(cmd(m, QMB136_CMD_CONFIG_APPLY));
    std::vector<uint32_t> answers;
    if ((rc = echoed(m, commands, &answers))) return rc;
    // The echo of the final APPLY command carries the frame length.
    m->frameLength = static_cast<int32_t>(qmb136_word_data(answers.back()));
    // The configured copy changes only after every echo matched, so a refused configuration keeps
    // the previous one for QMB136_ProcessData. A carried partial frame of the old layout is
    // dropped.
    m->configuredCount = m->channelCount;
    std::memcpy(m->configuredTable, m->channelTable, sizeof m->configuredTable);
    m->carryCount = 0;
    return 0;
}

int QMB136_Calibrate(QMB136HANDLE* m) {
    int rc = openCheck(m);
    if (rc) return rc;
    if (m->running) return QMB136_E_BUSY;
    if (m->configuredCount < 1) return QMB136_E_NOT_CONFIGURED;
    std::vector<uint32_t> answers;
    // Calibration gets its own, longer time-out. Its echo carries the count of self-calibrations,
    // and the resulting self set is then read back.
    if ((rc = echoed(m, {cmd(m, QMB136_CMD_CALIBRATE)}, &answers, QMB136_CALIBRATE_TIMEOUT_MS)))
        return rc;
    m->selfCalibrations = static_cast<int32_t>(qmb136_word_data(answers[0]));
    return readCoeffs(m, QMB136_SET_SELF, &m->self);
}

int QMB136_Start(QMB136HANDLE* m) {
    int rc = openCheck(m);
    if (rc) return rc;
    if (m->running) return QMB136_E_BUSY;
    if (m->configuredCount < 1) return QMB136_E_NOT_CONFIGURED;
    // Purging first keeps words left from an earlier run out of this run's data.
    QMB_Purge(&m->crate);
    if ((rc = echoed(m, {cmd(m, QMB136_CMD_START)}))) return rc;
    m->carryCount = 0;
    m->running = 1;
    return 0;
}

// Does not require a running acquisition. `running` is cleared only after the STOP echo, so a
// failed stop leaves it set.
int QMB136_Stop(QMB136HANDLE* m) {
    int rc = openCheck(m);
    if (rc) return rc;
    // The module drops its queued data before the echo; the data already on its way is dropped
    // by the answer filter.
    if ((rc = echoed(m, {cmd(m, QMB136_CMD_STOP)}))) return rc;
    m->running = 0;
    m->carryCount = 0;
    return 0;
}

// Walks the table the same way frameValues does, so the result equals the values one frame yields:
// DC, forward, reverse gives 2 with merging and 3 without.
int QMB136_ValuesPerFrame(const QMB136HANDLE* m, int flags) {
    if (!m || m->configuredCount < 1) return 0;
    int values = 0;
    for (int k = 0; k < m->configuredCount; ++k, ++values) {
        if ((flags & QMB136_PD_MERGE_PAIRS) && k + 1 < m->configuredCount &&
            pairsWith(entryOf(m->configuredTable[k]), entryOf(m->configuredTable[k + 1])))
            ++k;
    }
    return values;
}

// *count is the number of words in and the number of values out. A frame cut at the end of one
// call is kept in m->carry and completed by the next call.
int QMB136_ProcessData(QMB136HANDLE* m, const uint32_t* words, double* values, int* count,
                       int correction, int flags) {
    if (!m || m->size != QMB136_RECORD_SIZE || !words || !values || !count || *count < 0)
        return QMB136_E_PARAM;
    if (m->configuredCount < 1) {
        *count = 0;
        return QMB136_E_NOT_CONFIGURED;
    }
    const int frameWords = m->configuredCount + 1;
    const int in = *count;
    int written = 0;
    // Large enough because QMB136_SetADC limits configuredCount to QMB136_MAX_ENTRIES.
    int32_t codes[QMB136_MAX_ENTRIES];
    int pos = 0;
    // A frame cut by the previous receive is completed first.
    if (m->carryCount > 0) {
        int need = frameWords - m->carryCount;
        int take = need < in ? need : in;
        std::memcpy(m->carry + m->carryCount, words, static_cast<size_t>(take) * sizeof(uint32_t));
        m->carryCount += take;
        pos = take;
        // Still short of a whole frame: no values, and the carry waits for the next call.
        if (m->carryCount < frameWords) {
            *count = 0;
            return 0;
        }
        // The carry is emptied before decoding, so a malformed carried frame is dropped, not
        // retried.
        m->carryCount = 0;
        if (!decodeFrame(m, m->carry, codes)) {
            *count = 0;
            return QMB136_E_FRAME;
        }
        written += frameValues(m, codes, values + written, correction, flags);
    }
    // Words before the first frame mark belong to a frame begun before the start: skipped.
    while (written == 0 && pos < in && !qmb136_is_frame_mark(words[pos])) ++pos;
    for (; pos + frameWords <= in; pos += frameWords) {
        // A bad frame ends the call. *count keeps the earlier frames' values, and the remaining
        // words are not carried.
        if (!decodeFrame(m, words + pos, codes)) {
            *count = written;
            return QMB136_E_FRAME;
        }
        written += frameValues(m, codes, values + written, correction, flags);
    }
    // Fewer than frameWords words remain; they start the next call's frame.
    if (pos < in) {
        m->carryCount = in - pos;
        std::memcpy(m->carry, words + pos, static_cast<size_t>(m->carryCount) * sizeof(uint32_t));
    }
    *count = written;
    return 0;
}

// Library codes and crate API codes share one table, so the crate API's lookup serves both.
const char* QMB136_GetErrorString(int code) { return QMB_GetErrorString(code); }

}  // extern "C"
