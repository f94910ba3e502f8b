// QMB46 module library: commands are short word exchanges with the module through the crate API
// (word protocol in qmb46_protocol.h); data words are received by the caller and checked here.
#include "QMB46API.h"

#include "modapi/modapi_common.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Registered into the crate API's single text table, so QMB_GetErrorString resolves these codes as
// well.
const QMBERRORTEXT QMB46_ERROR_TEXTS[] = {
    {QMB46_E_PARAM, "QMB46: invalid argument or module record"},
    {QMB46_E_NOT_OPEN, "QMB46: module is not open"},
    {QMB46_E_MODULE, "QMB46: the module reported an error"},
    {QMB46_E_ANSWER, "QMB46: the module's answer does not match the command"},
    {QMB46_E_NO_ANSWER, "QMB46: no answer from the module"},
    {QMB46_E_BUSY, "QMB46: module busy, acquisition is running"},
    {QMB46_E_CONFIG, "QMB46: acquisition configuration refused"},
    {QMB46_E_NOT_CONFIGURED, "QMB46: acquisition not configured"},
    {QMB46_E_TAG, "QMB46: data word out of its place in the channel table"},
    {QMB46_E_FREQ, "QMB46: no ADC clock setting gives the requested rate"},
    {QMB46_E_NOT_QMB46, "QMB46: the slot holds no QMB46 module"},
    {QMB46_E_FAULT, "QMB46: the module failed the command"},
};

// The namespace-scope initialiser runs the registration once, when this unit's statics are
// initialised.
const int ERROR_TEXTS_REGISTERED = QMB_RegisterErrorTexts(
    QMB46_ERROR_TEXTS, static_cast<int>(sizeof QMB46_ERROR_TEXTS / sizeof QMB46_ERROR_TEXTS[0]));

// UNKNOWN, SLOT and any unlisted reason all become QMB46_E_MODULE.
int ModuleError(uint32_t reason) {
    switch (reason) {
    case QMB46_ERR_BUSY: return QMB46_E_BUSY;
    case QMB46_ERR_CONFIG: return QMB46_E_CONFIG;
    case QMB46_ERR_NOT_CONFIGURED: return QMB46_E_NOT_CONFIGURED;
    case QMB46_ERR_FAULT: return QMB46_E_FAULT;
    default: return QMB46_E_MODULE;
    }
}

// 0 when `answer` is the answer to `command`, else the error it stands for.
int CheckAnswer(uint32_t answer, uint32_t command) {
    // An ERROR answer carries the failed command in data bits 8-15 and the reason in bits 0-7.
    // Only the reason is used.
    if (qmb46_word_code(answer) == QMB46_REPLY_ERROR)
        return ModuleError(qmb46_word_data(answer) & 0xFFu);
    // Only the command code is compared, not the data, so READ_ID and READ_INPUTS echoes carrying
    // their values still match.
    return qmb46_word_code(answer) == qmb46_word_code(command) ? 0 : QMB46_E_ANSWER;
}

// Sends `commands` and collects one answer per command (more for multi-answer ones); data
// words arriving meanwhile are dropped.
int Exchange(QMB46HANDLE* m, const std::vector<uint32_t>& commands,
             std::vector<uint32_t>& answers) {
    // The mask and mark let answers (0x8 in bits 28-31) be told apart from data words, whose tag
    // puts 0xC or 0xD there.
    return modapi::exchange(&m->crate, commands, answers, QMB46_MARK_MASK, QMB46_WORD_MARK,
                            QMB46_REPLY_TIMEOUT_MS, QMB46_E_NO_ANSWER);
}

// One command per answer, each answer checked against its command.
int Commands(QMB46HANDLE* m, const std::vector<uint32_t>& commands,
             std::vector<uint32_t>* out = nullptr) {
    // The answer vector is sized to one answer per command. Answer i is checked against command i,
    // and the first failure ends the call.
    std::vector<uint32_t> answers(commands.size());
    int rc = Exchange(m, commands, answers);
    if (rc) return rc;
    for (size_t i = 0; i < commands.size(); ++i)
        if ((rc = CheckAnswer(answers[i], commands[i]))) return rc;
    // out is written only when every answer matched.
    if (out) *out = answers;
    return 0;
}

int OpenCheck(QMB46HANDLE* m) {
    if (!m) return QMB46_E_PARAM;
    return m->opened ? 0 : QMB46_E_NOT_OPEN;
}

// The slot comes from the record, so command words are only correct after QMB46_Open has set
// m->slot.
uint32_t Cmd(const QMB46HANDLE* m, uint32_t code, uint32_t data = 0) {
    return qmb46_command(code, m->slot, data);
}

// READ_SERIAL answers with 8 words of two characters each. The vector's size makes the exchange
// collect all 8, and each must echo READ_SERIAL.
int ReadSerial(QMB46HANDLE* m) {
    const uint32_t command = Cmd(m, QMB46_CMD_READ_SERIAL);
    std::vector<uint32_t> answers(QMB46_SERIAL_LEN / 2);
    int rc = Exchange(m, {command}, answers);
    if (rc) return rc;
    for (uint32_t answer : answers)
        if ((rc = CheckAnswer(answer, command))) return rc;
    // The limit of 16 + 1 bytes leaves room for a NUL after the 16 characters.
    modapi::textFromAnswers(answers, qmb46_word_data, m->serial, QMB46_SERIAL_LEN + 1);
    return 0;
}

}  // namespace

extern "C" {

int QMB46_Init(QMB46HANDLE* m) {
    if (!m) return QMB46_E_PARAM;
    // An initialised record that still holds a connection is closed before zeroing, so
    // re-initialising does not leave it behind.
    if (m->crate.magic == QMB_HANDLE_MAGIC && m->crate.connection != 0) QMB_Close(&m->crate);
    std::memset(m, 0, sizeof *m);
    m->size = QMB46_RECORD_SIZE;
    // 2 is the only format SET_FORMAT accepts.
    m->formatCode = QMB46_DATA_FORMAT;
    return QMB_Init(&m->crate);
}

int QMB46_Open(QMB46HANDLE* m, uint32_t serverAddress, uint16_t serverPort, const char* crateSerial,
               int slot) {
    if (!m || !crateSerial || slot < 1 || slot > QMB_SLOTS) return QMB46_E_PARAM;
    // QMB46_Init must come first, which gives the crate record its magic.
    if (m->crate.magic != QMB_HANDLE_MAGIC) return QMB46_E_PARAM;
    modapi::releaseBeforeOpen(m, QMB46_Close);
    modapi::addressModule(&m->crate, serverAddress, serverPort, crateSerial, slot);
    int rc = modapi::resolveEmptySerial(&m->crate);
    if (rc) return rc;
    rc = modapi::slotHolds(m->crate, slot, QMB46_MODULE_ID, QMB46_E_NOT_QMB46);
    if (rc) return rc;
    rc = modapi::openChannel(&m->crate);
    if (rc) return rc;
    // slot and opened are set before ReadSerial because the command words and the exchange need
    // them. On failure the channel is closed and the record is left not open.
    m->slot = slot;
    m->opened = 1;
    m->running = 0;
    rc = ReadSerial(m);
    if (rc) {
        QMB_Close(&m->crate);
        m->opened = 0;
    }
    return rc;
}

int QMB46_GetConfig(QMB46HANDLE* m) {
    int rc = OpenCheck(m);
    if (rc) return rc;
    std::vector<uint32_t> answers;
    // Both commands go in one exchange: answers[0] carries the identifier and answers[1] the input
    // count.
    rc = Commands(m, {Cmd(m, QMB46_CMD_READ_ID), Cmd(m, QMB46_CMD_READ_INPUTS)}, &answers);
    if (rc) return rc;
    if (qmb46_word_data(answers[0]) != QMB46_MODULE_ID) return QMB46_E_NOT_QMB46;
    m->inputs = static_cast<int32_t>(qmb46_word_data(answers[1]));
    return 0;
}

int QMB46_Close(QMB46HANDLE* m) {
    if (!m) return QMB46_E_PARAM;
    // The result of Stop is ignored, and Close returns 0 for any non-null record.
    if (m->opened && m->running) QMB46_Stop(m);
    if (m->crate.magic == QMB_HANDLE_MAGIC) QMB_Close(&m->crate);
    m->opened = 0;
    m->running = 0;
    return 0;
}

int QMB46_FindAdcFreqParams(QMB46HANDLE* m, double rate, int32_t* prescaler, int32_t* divider,
                            double* result) {
    if (!m || !prescaler || !divider) return QMB46_E_PARAM;
    *prescaler = 0;
    // Written as !(rate > 0.0) so that NaN is rejected too.
    if (!(rate > 0.0) || rate > QMB46_CLOCK_HZ) return QMB46_E_FREQ;
    // The largest clock division whose rate is not below the request, split so the prescaler
    // stays as small as the divider's range allows.
    long best = 0;
    int bestPrescaler = 0;
    // For each p, d = floor(clock / (rate * p)) capped at 256 keeps clock / (p * d) at or above
    // rate. The strict > keeps the smallest p on ties. For 20000: clock / rate = 750, p = 2 gives
    // 512 (capped) and p = 3 gives 250, product 750, so the result is prescaler 3, divider 249.
    for (int p = 1; p <= QMB46_PRESCALER_MAX; ++p) {
        long d = static_cast<long>(std::floor(QMB46_CLOCK_HZ / (rate * p)));
        if (d > QMB46_DIVIDER_MAX + 1) d = QMB46_DIVIDER_MAX + 1;
        if (d < 1) break;
        if (p * d > best) {
            best = p * d;
            bestPrescaler = p;
        }
    }
    if (bestPrescaler == 0) return QMB46_E_FREQ;
    *prescaler = bestPrescaler;
    *divider = static_cast<int32_t>(best / bestPrescaler - 1);
    // For 400000, p = 1 gives d = 37, the largest product, so the divider is 36. qmb46_rate then
    // reports the trimmed 400000 rather than 405405.
    if (result) *result = qmb46_rate(*prescaler, *divider);
    return 0;
}

int QMB46_SetADC(QMB46HANDLE* m) {
    int rc = OpenCheck(m);
    if (rc) return rc;
    const int n = m->channelCount;
    // Only the numeric ranges are checked here. Start mode, format and channel bytes are left to
    // the module, which answers ERROR (CONFIG).
    if (n < 1 || n > QMB46_MAX_CHANNELS || m->prescaler < 1 || m->prescaler > QMB46_PRESCALER_MAX ||
        m->divider < 0 || m->divider > QMB46_DIVIDER_MAX || m->frameLimit < 0 ||
        m->frameLimit > 0xFFFF)
        return QMB46_E_PARAM;
    // The settings and the count go before the channel entries, and APPLY comes last to check the
    // whole set. Each data field is cut to 16 bits.
    std::vector<uint32_t> commands = {
        Cmd(m, QMB46_CMD_SET_PRESCALER, static_cast<uint32_t>(m->prescaler)),
        Cmd(m, QMB46_CMD_SET_DIVIDER, static_cast<uint32_t>(m->divider)),
        Cmd(m, QMB46_CMD_SET_START_MODE, static_cast<uint32_t>(m->startMode)),
        Cmd(m, QMB46_CMD_SET_FORMAT, static_cast<uint32_t>(m->formatCode)),
        Cmd(m, QMB46_CMD_SET_FRAMES, static_cast<uint32_t>(m->frameLimit)),
        Cmd(m, QMB46_CMD_SET_COUNT, static_cast<uint32_t>(n))};
    for (int i = 0; i < n; ++i)
        commands.push_back(
            Cmd(m, QMB46_CMD_SET_CHANNEL, static_cast<uint32_t>(i << 8 | m->channelTable[i])));
    commands.push_back(Cmd(m, QMB46_CMD_APPLY));
    if ((rc = Commands(m, commands))) return rc;
    // The table is copied only after APPLY is accepted, so ProcessData keeps the last accepted
    // table even if channelTable is edited afterwards.
    m->configuredCount = n;
    std::memcpy(m->configuredTable, m->channelTable, sizeof m->configuredTable);
    return 0;
}

int QMB46_Start(QMB46HANDLE* m) {
    int rc = OpenCheck(m);
    if (rc) return rc;
    if (m->configuredCount < 1) return QMB46_E_NOT_CONFIGURED;
    // The purge comes before START, so words left from an earlier run cannot be taken as this
    // run's data.
    QMB_Purge(&m->crate);
    if ((rc = Commands(m, {Cmd(m, QMB46_CMD_START)}))) return rc;
    m->running = 1;
    // The first frame begins at table position 0.
    m->nextPosition = 0;
    return 0;
}

int QMB46_Stop(QMB46HANDLE* m) {
    int rc = OpenCheck(m);
    if (rc) return rc;
    // running is cleared before the exchange, so Close does not stop again even when STOP fails.
    m->running = 0;
    rc = Commands(m, {Cmd(m, QMB46_CMD_STOP)});
    QMB_Purge(&m->crate);  // what was still on its way belongs to the stopped acquisition
    return rc;
}

int QMB46_ProcessData(QMB46HANDLE* m, const uint32_t* words, double* values, int* count, int,
                      int volts) {
    // Zero words are allowed with null pointers.
    if (!m || !count || *count < 0 || (*count > 0 && (!words || !values))) return QMB46_E_PARAM;
    const int n = m->configuredCount;
    if (n < 1) {
        *count = 0;
        return QMB46_E_NOT_CONFIGURED;
    }
    const int total = *count;
    for (int i = 0; i < total; ++i) {
        const uint32_t w = words[i];
        // On a bad tag or an unexpected position, *count keeps the values already written.
        // nextPosition stays at the position that was expected, ready for the next call.
        if (!qmb46_is_data(w) || qmb46_data_position(w) != m->nextPosition) {
            *count = i;
            return QMB46_E_TAG;
        }
        const int32_t code = qmb46_data_code(w);
        const uint8_t lchan = m->configuredTable[m->nextPosition];
        // For example, range 1 (±2.5 V) with code 4194304 gives 2.5 * 4194304 / 8388608 = 1.25 V.
        values[i] =
            volts ? code * qmb46_range_volts(qmb46_channel_range(lchan)) / QMB46_CODE_FULL_SCALE
                  : static_cast<double>(code);
        // Wrapping modulo n carries the expected position across frames and calls.
        m->nextPosition = (m->nextPosition + 1) % n;
    }
    return 0;
}

// The module texts are in this table because they were registered above.
const char* QMB46_GetErrorString(int code) { return QMB_GetErrorString(code); }

}  // extern "C"
