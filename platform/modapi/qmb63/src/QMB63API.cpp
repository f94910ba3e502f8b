// QMB63 module library: command exchanges with the carrier through the crate API (word protocol
// in qmb63_protocol.h), and the conversion of its frames into board values.
#include "QMB63API.h"

#include <cstring>
#include <vector>

#include "modapi/modapi_common.h"
#include "qmb63_protocol.h"

namespace {

// Answers are told apart by bits 12-15 holding 0x8. Data words carry no mark, so this test holds
// only while the carrier does not stream.
constexpr uint32_t ANSWER_MASK = QMB63_TAG_MASK;
constexpr uint32_t ANSWER_VALUE = QMB63_WORD_MARK;

// The library's rows of the one error table that the crate API keeps for every library.
const QMBERRORTEXT QMB63_ERROR_TEXTS[] = {
    {QMB63_E_PARAM, "QMB63: invalid argument or module record"},
    {QMB63_E_NOT_OPEN, "QMB63: module is not open"},
    {QMB63_E_MODULE, "QMB63: the module reported an error"},
    {QMB63_E_ANSWER, "QMB63: the module's answer does not match the command"},
    {QMB63_E_NO_ANSWER, "QMB63: no answer from the module"},
    {QMB63_E_BUSY, "QMB63: module busy, acquisition is running"},
    {QMB63_E_NOT_QMB63, "QMB63: the slot holds no QMB63 module"},
};

// The rows are registered during static initialisation, before any library call, so the shared
// table knows them when QMB63_GetErrorString asks.
const int ERROR_TEXTS_REGISTERED = QMB_RegisterErrorTexts(
    QMB63_ERROR_TEXTS, static_cast<int>(sizeof QMB63_ERROR_TEXTS / sizeof QMB63_ERROR_TEXTS[0]));

// An ERROR reply gives QMB63_E_MODULE whatever was asked. Any other code than the command's gives
// QMB63_E_ANSWER, for example a READ_DESCR answer to READ_CONFIG.
int checkAnswer(uint32_t answer, uint32_t code) {
    uint32_t got = qmb63_word_code(answer);
    if (got == QMB63_REPLY_ERROR) return QMB63_E_MODULE;
    return got == code ? 0 : QMB63_E_ANSWER;
}

// The size check refuses records that never went through QMB63_Init.
int openCheck(QMB63HANDLE* m) {
    if (!m || m->size != QMB63_RECORD_SIZE) return QMB63_E_PARAM;
    return m->opened ? 0 : QMB63_E_NOT_OPEN;
}

// The slot is the one stored by QMB63_Open; data defaults to 0, and qmb63_command keeps only its
// low 16 bits.
uint32_t cmd(const QMB63HANDLE* m, uint32_t code, uint32_t data = 0) {
    return qmb63_command(code, m->slot, data);
}

// One command and `count` answers with its code.
int ask(QMB63HANDLE* m, uint32_t command, std::vector<uint32_t>& answers) {
    // Callers size `answers` to the number the command yields: 2, 8, QMB63_DESCR_ANSWERS or 1. The
    // loop below returns the first answer whose code does not match.
    int rc = modapi::exchange(&m->crate, {command}, answers, ANSWER_MASK, ANSWER_VALUE,
                              QMB63_REPLY_TIMEOUT_MS, QMB63_E_NO_ANSWER);
    if (rc) return rc;
    for (uint32_t a : answers)
        if ((rc = checkAnswer(a, qmb63_word_code(command)))) return rc;
    return 0;
}

// An empty position, or one whose description is still all zero, has full scale 0, so its scaled
// values are 0. memcpy reads the double at byte 72 whatever its alignment.
double boardFullScale(const QMB63HANDLE* m, int board) {
    const uint8_t* d = m->descriptions[board];
    if (d[QMB63_DESCR_ACTIVE] == 0) return 0.0;
    double fs;
    std::memcpy(&fs, d + QMB63_DESCR_FULL_SCALE, sizeof fs);
    return fs;
}

// Word b belongs to position b + 1: its low half goes to out[2b] and its high half to out[2b + 1].
// With sw2, code 16384 on a 10 V board reads 16384 * 10 / 32767 ≈ 5.0002. sw1 then applies the
// block's gain and offset, which stay zero after QMB63_Init until the caller copies them.
void frameValues(const QMB63HANDLE* m, const uint32_t* frame, double* out, int sw1, int sw2) {
    for (int b = 0; b < QMB63_POSITIONS; ++b) {
        const double fs = boardFullScale(m, b);
        for (int c = 0; c < 2; ++c) {
            int16_t code = qmb63_sample(frame[b], c);
            double v = sw2 ? qmb63_code_value(code, fs) : code;
            if (sw1) v = m->config[b].calib[2 * c] * v + m->config[b].calib[2 * c + 1];
            out[2 * b + c] = v;
        }
    }
}

}  // namespace

extern "C" {

int QMB63_Init(QMB63HANDLE* m) {
    if (!m) return QMB63_E_PARAM;
    // An open crate channel is closed first, since the memset would lose it.
    if (m->crate.magic == QMB_HANDLE_MAGIC && m->crate.connection != 0) QMB_Close(&m->crate);
    std::memset(m, 0, sizeof *m);
    m->size = QMB63_RECORD_SIZE;
    return QMB_Init(&m->crate);
}

int QMB63_Open(QMB63HANDLE* m, uint32_t serverAddress, uint16_t serverPort, const char* crateSerial,
               int slot) {
    // The size and, below, the crate magic together require QMB63_Init to have run first.
    if (!m || m->size != QMB63_RECORD_SIZE || !crateSerial || slot < 1 || slot > QMB_SLOTS)
        return QMB63_E_PARAM;
    if (m->crate.magic != QMB_HANDLE_MAGIC) return QMB63_E_PARAM;
    modapi::releaseBeforeOpen(m, QMB63_Close);
    modapi::addressModule(&m->crate, serverAddress, serverPort, crateSerial, slot);
    int rc = modapi::resolveEmptySerial(&m->crate);
    if (rc) return rc;
    // The slot must hold the QMB63 module id before a channel is opened.
    rc = modapi::slotHolds(m->crate, slot, QMB63_MODULE_ID, QMB63_E_NOT_QMB63);
    if (rc) return rc;
    if ((rc = modapi::openChannel(&m->crate))) return rc;
    // State is set only once the channel is open. carryCount is cleared so no frame piece from an
    // earlier stream is joined to new frames.
    m->slot = slot;
    m->opened = 1;
    m->running = 0;
    m->carryCount = 0;
    return 0;
}

int QMB63_Close(QMB63HANDLE* m) {
    if (!m || m->size != QMB63_RECORD_SIZE) return QMB63_E_PARAM;
    int rc = 0;
    // A running carrier is stopped first. A QMB_E_DISCONNECTED from that stop is not reported, and
    // the channel is closed and the flags cleared whatever the stop gave.
    if (m->opened && m->running) rc = QMB63_ADCStop(m);
    QMB_Close(&m->crate);
    m->opened = 0;
    m->running = 0;
    return rc == QMB_E_DISCONNECTED ? 0 : rc;
}

int QMB63_GetConfig(QMB63HANDLE* m) {
    int rc = openCheck(m);
    if (rc) return rc;
    // Commands are refused while streaming, because answers could not be told from unmarked data
    // words.
    if (m->running) return QMB63_E_BUSY;
    std::vector<uint32_t> answers(2);
    if ((rc = ask(m, cmd(m, QMB63_CMD_READ_CONFIG), answers))) return rc;
    // Bit p-1 of the first answer is position p. The second answer is major << 8 | minor, for
    // example 0x0203 for 2.3.
    m->boardMask = static_cast<int32_t>(qmb63_word_data(answers[0]) & 0xFFu);
    m->firmwareVersion = qmb63_word_data(answers[1]);
    return 0;
}

int QMB63_GetDescription(QMB63HANDLE* m, int mask) {
    int rc = openCheck(m);
    if (rc) return rc;
    if (m->running) return QMB63_E_BUSY;
    // Eight answers of two characters each make the 16-character serial. Only 16 bytes go into
    // tail, so a full serial is left without a terminator.
    if (mask & 1) {
        std::vector<uint32_t> answers(QMB63_SERIAL_LEN / 2);
        if ((rc = ask(m, cmd(m, QMB63_CMD_READ_DESCR, 0), answers))) return rc;
        char text[QMB63_SERIAL_LEN + 1];
        modapi::textFromAnswers(answers, qmb63_word_data, text, sizeof text);
        std::memcpy(m->config[7].tail, text, sizeof m->config[7].tail);
    }
    for (int p = 1; p <= QMB63_POSITIONS; ++p) {
        // Bit p selects position p: mask 6 reads positions 1 and 2 into descriptions[0] and [1].
        // An error midway leaves the positions already read stored.
        if (!(mask & (1 << p))) continue;
        std::vector<uint32_t> answers(QMB63_DESCR_ANSWERS);
        if ((rc = ask(m, cmd(m, QMB63_CMD_READ_DESCR, static_cast<uint32_t>(p)), answers)))
            return rc;
        uint8_t* d = m->descriptions[p - 1];
        for (int k = 0; k < QMB63_DESCR_ANSWERS; ++k) {
            // Each answer holds two bytes, low byte first: data 0x4241 stores 0x41 and then 0x42,
            // so 162 answers fill the 324 bytes.
            d[2 * k] = static_cast<uint8_t>(qmb63_word_data(answers[k]) & 0xFF);
            d[2 * k + 1] = static_cast<uint8_t>(qmb63_word_data(answers[k]) >> 8);
        }
    }
    return 0;
}

int QMB63_SetConfig(QMB63HANDLE* m) {
    int rc = openCheck(m);
    if (rc) return rc;
    if (m->running) return QMB63_E_BUSY;
    std::vector<uint32_t> answers(1);
    // The divider byte is sent as the data. The carrier then makes 1000 / (divider + 1) frames per
    // second, for example 200 at divider 4.
    return ask(m, cmd(m, QMB63_CMD_SET_RATE, m->divider), answers);
}

int QMB63_ADCStart(QMB63HANDLE* m) {
    int rc = openCheck(m);
    if (rc) return rc;
    if (m->running) return QMB63_E_BUSY;
    // Stale words are purged so they are not taken for the START echo or for frame data.
    QMB_Purge(&m->crate);
    std::vector<uint32_t> answers(1);
    if ((rc = ask(m, cmd(m, QMB63_CMD_START), answers))) return rc;
    // The frame piece is cleared and running is set only after the echo, so a failed start leaves
    // the record idle.
    m->carryCount = 0;
    m->running = 1;
    return 0;
}

int QMB63_ADCStop(QMB63HANDLE* m) {
    int rc = openCheck(m);
    if (rc) return rc;
    // The data in flight is read and dropped up to the echo, which alone carries the magic.
    const uint32_t echo = cmd(m, QMB63_CMD_STOP, QMB63_STOP_MAGIC);
    uint32_t stop = cmd(m, QMB63_CMD_STOP);
    uint32_t answer = 0;
    int n = QMB_ExchangeMatching(&m->crate, &stop, 1, &answer, 1, 0xFFFFFFFFu, echo,
                                 QMB63_STOP_TIMEOUT_MS);
    // carryCount is cleared even when the stop fails, while running is cleared only once the echo
    // arrives.
    m->carryCount = 0;
    if (n < 0) return n;
    if (n == 0) return QMB63_E_NO_ANSWER;
    m->running = 0;
    return 0;
}

int QMB63_Recv(QMB63HANDLE* m, uint32_t* words, uint32_t* timeMarks, int count, int timeoutMs) {
    int rc = openCheck(m);
    if (rc) return rc;
    // A count of 0 is passed on to QMB_Recv.
    if (!words || count < 0) return QMB63_E_PARAM;
    return QMB_Recv(&m->crate, words, timeMarks, count, timeoutMs);
}

int QMB63_ProcessData(QMB63HANDLE* m, const uint32_t* words, double* values, int* count, int sw1,
                      int sw2) {
    if (!m || m->size != QMB63_RECORD_SIZE || !words || !values || !count || *count < 0)
        return QMB63_E_PARAM;
    // With 3 words carried and in = 20, take = 5 completes the carried frame (16 values). The loop
    // then converts words 5-12 (32 values in all), words 13-19 are carried over, and *count
    // becomes 32.
    const int in = *count;
    int pos = 0, written = 0;
    if (m->carryCount > 0) {
        int take = QMB63_FRAME_WORDS - m->carryCount;
        // When the new words cannot complete the carried frame, they are only appended and no
        // value is written.
        if (take > in) take = in;
        std::memcpy(m->carry + m->carryCount, words, static_cast<size_t>(take) * sizeof(uint32_t));
        m->carryCount += take;
        pos = take;
        if (m->carryCount == QMB63_FRAME_WORDS) {
            frameValues(m, m->carry, values, sw1, sw2);
            written = QMB63_CHANNELS;
            m->carryCount = 0;
        }
    }
    for (; pos + QMB63_FRAME_WORDS <= in; pos += QMB63_FRAME_WORDS, written += QMB63_CHANNELS)
        frameValues(m, words + pos, values + written, sw1, sw2);
    // pos is below in here only when the carry was completed or empty, so the remainder, under one
    // frame, is written from the start of carry.
    if (pos < in) {
        m->carryCount = in - pos;
        std::memcpy(m->carry, words + pos, static_cast<size_t>(m->carryCount) * sizeof(uint32_t));
    }
    *count = written;
    return 0;
}

// Every code, the crate API's included, is looked up in the one shared table.
const char* QMB63_GetErrorString(int code) { return QMB_GetErrorString(code); }

}  // extern "C"
