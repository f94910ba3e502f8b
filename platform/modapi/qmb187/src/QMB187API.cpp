// QMB187 module library: every operation is a short exchange of command words with the module
// through the crate API; acquisition data arrive as sample and event words on the same channel
// (word protocol in qmb187_protocol.h).
#include "QMB187API.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/deadline.h"
#include "base/little_endian.h"
#include "modapi/modapi_common.h"

namespace {

// Size of the image builtinImage makes: 64 blocks of 512 bytes, 32768 bytes; the same count is
// written into that image's header.
constexpr int BUILTIN_FPGA_BLOCKS = 64;
// FPGA version written into the built-in image header at bytes 4-5; the module echoes it on
// FPGA_END, and it then becomes m->fpgaVersion.
constexpr uint16_t BUILTIN_FPGA_VERSION = 0x0213;
// READ_SERIAL yields eight answers of two characters each, which together make the 16-character
// serial.
constexpr int SERIAL_ANSWERS = 8;
// Each FPGA_DATA word carries two image bytes, so a 512-byte block takes 256 words.
constexpr int WORDS_PER_BLOCK = QMB187_FPGA_BLOCK_BYTES / 2;

// The size field tells an initialised record from arbitrary memory, and every entry point checks
// it before reading other fields.
bool recordValid(const QMB187HANDLE* m) { return m != nullptr && m->size == QMB187_RECORD_SIZE; }
// Unlike openedHere, this also asks the crate API whether the connection still stands, so
// QMB187_IsOpened reports a lost connection as not open.
bool isOpen(QMB187HANDLE* m) { return recordValid(m) && m->opened && QMB_IsOpened(&m->crate) == 0; }
// A record opened here. Whether its connection still stands is the crate API's to tell, with
// its reason: the operator learns that the connection was lost, not that no module was opened.
bool openedHere(const QMB187HANDLE* m) { return recordValid(m) && m->opened; }

// Crate API failure codes are negative and are shifted below QMB187_E_CRATE_BASE;
// QMB187_GetErrorString undoes the shift for codes -1..-99.
int crateError(int code) { return QMB187_E_CRATE_BASE + code; }

// Maps the data of an ERROR answer to a library code: IMAGE and LOAD both become E_FPGA_LOAD,
// UNKNOWN and SLOT become E_ANSWER, and START, ZERO or any unlisted code become E_MODULE.
int moduleError(uint32_t data) {
    switch (data) {
    case QMB187_ERR_BUSY: return QMB187_E_BUSY;
    case QMB187_ERR_NO_FPGA: return QMB187_E_NO_FPGA;
    case QMB187_ERR_IMAGE:
    case QMB187_ERR_LOAD: return QMB187_E_FPGA_LOAD;
    case QMB187_ERR_CONFIG: return QMB187_E_CONFIG;
    case QMB187_ERR_NOT_CONFIGURED: return QMB187_E_NOT_CONFIGURED;
    case QMB187_ERR_NOT_RUNNING: return QMB187_E_NOT_RUNNING;
    case QMB187_ERR_UNKNOWN:
    case QMB187_ERR_SLOT: return QMB187_E_ANSWER;
    default: return QMB187_E_MODULE;
    }
}

// 0 when `answer` answers `code`, else the error it stands for.
int checkAnswer(uint32_t answer, uint32_t code) {
    if (!qmb187_is_answer(answer)) return QMB187_E_ANSWER;
    uint32_t got = qmb187_word_code(answer);
    // An ERROR answer carries the module's error code as data, whichever command it answers.
    if (got == QMB187_REPLY_ERROR) return moduleError(qmb187_word_data(answer));
    return got == code ? 0 : QMB187_E_ANSWER;
}

// Sends `words` and takes `answerCount` answers (data words on the way are dropped); every
// answer must answer `code`. An ERROR answer ends the exchange at once: the module sends no more.
int exchange(QMB187HANDLE* m, const uint32_t* words, int count, uint32_t code, uint32_t* answers,
             int answerCount, int timeoutMs) {
    // One deadline covers the whole exchange, so later receives share the time the first one left
    // instead of each getting timeoutMs again.
    const base::Deadline deadline = base::Deadline::afterMs(timeoutMs);
    // Sends all words, then waits for the first command-kind word only; matching on the kind bits
    // lets samples and events in the queue pass by.
    int n = QMB_ExchangeMatching(&m->crate, words, count, answers, 1, QMB187_KIND_MASK,
                                 QMB187_KIND_COMMAND, timeoutMs);
    if (n < 0) return crateError(n);
    // Zero words means the time-out ran out with no answer.
    if (n == 0) return QMB187_E_NO_ANSWER;
    // The first answer is checked before waiting for more, so an ERROR returns at once instead of
    // waiting out the deadline for answers that never come.
    int e = checkAnswer(answers[0], code);
    if (e != 0) return e;
    // got counts the answers already in place; each receive asks only for the rest and may deliver
    // several at once.
    for (int got = 1; got < answerCount;) {
        n = QMB_RecvMatching(&m->crate, answers + got, answerCount - got, QMB187_KIND_MASK,
                             QMB187_KIND_COMMAND, deadline.remainingMs());
        if (n < 0) return crateError(n);
        if (n == 0) return QMB187_E_NO_ANSWER;
        for (int i = got; i < got + n; ++i)
            if ((e = checkAnswer(answers[i], code)) != 0) return e;
        got += n;
    }
    return 0;
}

// One command with one answer; answerData, when given, receives the answer's 16 data bits, for
// example the version for FPGA_VERSION.
int command(QMB187HANDLE* m, uint32_t code, uint32_t data, uint32_t* answerData = nullptr,
            int timeoutMs = QMB187_REPLY_TIMEOUT_MS) {
    uint32_t word = qmb187_command(code, static_cast<int>(m->slot), data);
    uint32_t answer = 0;
    int e = exchange(m, &word, 1, code, &answer, 1, timeoutMs);
    if (e == 0 && answerData) *answerData = qmb187_word_data(answer);
    return e;
}

// The eight answers are stored two characters each, low byte first, so answer i fills serial[2i]
// and serial[2i+1].
int readSerial(QMB187HANDLE* m) {
    uint32_t word = qmb187_command(QMB187_CMD_READ_SERIAL, static_cast<int>(m->slot), 0);
    uint32_t answers[SERIAL_ANSWERS];
    int e = exchange(m, &word, 1, QMB187_CMD_READ_SERIAL, answers, SERIAL_ANSWERS,
                     QMB187_REPLY_TIMEOUT_MS);
    if (e != 0) return e;
    for (int i = 0; i < SERIAL_ANSWERS; ++i) {
        uint32_t d = qmb187_word_data(answers[i]);
        m->serial[2 * i] = static_cast<char>(d & 0xFF);
        m->serial[2 * i + 1] = static_cast<char>(d >> 8);
    }
    return 0;
}

// The data of IDENTIFY holds the PLD version in bits 0-7 and the FPGA-loaded flag in bit 8; the
// version is stored in the record, and the flag is only handed back.
int readIdentity(QMB187HANDLE* m, bool* fpgaLoaded) {
    uint32_t data = 0;
    int e = command(m, QMB187_CMD_IDENTIFY, 0, &data);
    if (e != 0) return e;
    m->pldVersion = static_cast<uint8_t>(data & 0xFF);
    *fpgaLoaded = (data & 0x100u) != 0;
    return 0;
}

// The image the library carries: header, then bytes of a fixed pseudo-random sequence.
std::vector<uint8_t> builtinImage() {
    // Bytes come from an xorshift sequence with a fixed seed, so every call makes the same image
    // and the same block sums; the first 8 bytes are then overwritten with the header.
    std::vector<uint8_t> image(BUILTIN_FPGA_BLOCKS * QMB187_FPGA_BLOCK_BYTES);
    uint32_t state = 0x187187u;
    for (auto& b : image) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<uint8_t>(state);
    }
    const uint32_t magic = QMB187_FPGA_MAGIC;
    // Magic, version and block count are written little-endian, as the module reads the header.
    for (int i = 0; i < 4; ++i) image[i] = static_cast<uint8_t>(magic >> (8 * i));
    image[4] = BUILTIN_FPGA_VERSION & 0xFF;
    image[5] = BUILTIN_FPGA_VERSION >> 8;
    image[6] = BUILTIN_FPGA_BLOCKS & 0xFF;
    image[7] = BUILTIN_FPGA_BLOCKS >> 8;
    return image;
}

// The image of a file, padded to whole blocks with 0xFF; empty when the file cannot be read, is
// too large or has no image header.
std::vector<uint8_t> fileImage(const char* name) {
    std::vector<uint8_t> image;
    FILE* f = std::fopen(name, "rb");
    if (!f) return image;
    // Reading one byte more than QMB187_FPGA_FILE_MAX lets a larger file show up as n > FILE_MAX
    // instead of being cut off unnoticed.
    image.resize(QMB187_FPGA_FILE_MAX + 1);
    size_t n = std::fread(image.data(), 1, image.size(), f);
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    // Under 8 bytes no header fits, so unpackLe32 below always reads bytes of the file.
    if (readError || n < QMB187_FPGA_HEADER_BYTES || n > QMB187_FPGA_FILE_MAX) return {};
    // Rounds up to whole blocks: a 1000-byte file gives (1000 + 511) / 512 = 2 blocks, 1024 bytes,
    // the last 24 of them set to 0xFF.
    image.resize(
        (n + QMB187_FPGA_BLOCK_BYTES - 1) / QMB187_FPGA_BLOCK_BYTES * QMB187_FPGA_BLOCK_BYTES,
        0xFF);
    // Only the magic is checked here; the version and block count of the header are left to the
    // module, which answers ERROR IMAGE on FPGA_END when they don't fit.
    if (base::unpackLe32(image.data()) != QMB187_FPGA_MAGIC) return {};
    return image;
}

int enabledCount(const TQMB187_CONFIG& c) {
    return (c.channel[0].enabled ? 1 : 0) + (c.channel[1].enabled ? 1 : 0);
}

}  // namespace

extern "C" {

// An open record is closed before it is zeroed so its connection is not left behind; a record
// whose size field doesn't match is only cleared, never closed.
int QMB187_Init(QMB187HANDLE* m) {
    if (!m) return QMB187_E_PARAM;
    if (m->size == QMB187_RECORD_SIZE && m->opened) QMB187_Close(m);
    std::memset(m, 0, sizeof *m);
    m->size = QMB187_RECORD_SIZE;
    int e = QMB_Init(&m->crate);
    return e < 0 ? crateError(e) : 0;
}

int QMB187_Open(QMB187HANDLE* m, uint32_t serverAddress, uint16_t serverPort,
                const char* crateSerial, int slot) {
    // Slot numbers start at 1; the slot becomes the crate channel and goes into each command word
    // as slot - 1.
    if (!recordValid(m) || !crateSerial || slot < 1 || slot > QMB_SLOTS) return QMB187_E_PARAM;
    modapi::releaseBeforeOpen(m, QMB187_Close);
    // A zero address or port keeps the value already in the record, as QMB187_Init left it.
    if (serverAddress) m->crate.serverAddress = serverAddress;
    if (serverPort) m->crate.serverPort = serverPort;
    // Zero-fills first, then copies at most the buffer size, so a shorter serial ends in zeros.
    std::memset(m->crate.crateSerial, 0, sizeof m->crate.crateSerial);
    std::memcpy(m->crate.crateSerial, crateSerial,
                strnlen(crateSerial, sizeof m->crate.crateSerial));
    m->crate.channel = static_cast<uint16_t>(slot);
    m->slot = static_cast<uint32_t>(slot);
    int e = modapi::openChannel(&m->crate);
    if (e < 0) return crateError(e);
    // State is reset once the channel opens, so a previous open leaves no running flag,
    // configuration or zero offsets behind.
    m->opened = 1;
    m->running = 0;
    m->configured = 0;
    m->zeroOffset[0] = m->zeroOffset[1] = 0.0;
    bool loaded = false;
    e = readIdentity(m, &loaded);
    if (e == 0) e = readSerial(m);
    m->fpgaVersion = 0;
    // FPGA_VERSION answers ERROR NO_FPGA before a load, so it is asked only when IDENTIFY reported
    // the FPGA loaded; otherwise the version stays 0.
    if (e == 0 && loaded) {
        uint32_t version = 0;
        e = command(m, QMB187_CMD_FPGA_VERSION, 0, &version);
        m->fpgaVersion = static_cast<uint16_t>(version);
    }
    // Any failure during identification closes the channel again, so a failed open leaves the
    // record closed.
    if (e != 0) {
        QMB_Close(&m->crate);
        m->opened = 0;
    }
    return e;
}

int QMB187_Close(QMB187HANDLE* m) {
    if (!recordValid(m)) return QMB187_E_PARAM;
    if (!m->opened) return 0;
    // Acquisition is stopped before closing; a failing STOP does not keep the channel open.
    if (m->running) QMB187_Stop(m);
    int e = QMB_Close(&m->crate);
    m->opened = 0;
    m->running = 0;
    return e < 0 ? crateError(e) : 0;
}

int QMB187_IsOpened(QMB187HANDLE* m) { return isOpen(m) ? 0 : QMB187_E_NOT_OPEN; }

int QMB187_FPGAIsLoaded(QMB187HANDLE* m) {
    if (!openedHere(m)) return QMB187_E_NOT_OPEN;
    bool loaded = false;
    int e = readIdentity(m, &loaded);
    if (e != 0) return e;
    // Returns 0 for loaded, 1 for not loaded, and negative codes for failures.
    return loaded ? 0 : 1;
}

int QMB187_LoadFPGA(QMB187HANDLE* m, const char* fileName, QMB187_PROGRESS progress,
                    void* context) {
    if (!openedHere(m)) return QMB187_E_NOT_OPEN;
    if (m->running) return QMB187_E_BUSY;
    const std::vector<uint8_t> image =
        (fileName && *fileName) ? fileImage(fileName) : builtinImage();
    if (image.empty()) return QMB187_E_FPGA_FILE;
    const int blocks = static_cast<int>(image.size() / QMB187_FPGA_BLOCK_BYTES);
    // The module unloads its FPGA on FPGA_BEGIN, so the version and the configured flag are
    // cleared before anything is sent; after a failed load they stay 0.
    m->fpgaVersion = 0;
    m->configured = 0;
    // The start, with the size, before anything goes out: a caller shows its progress from here.
    if (progress) progress(context, 0, 0, blocks * QMB187_FPGA_BLOCK_BYTES);
    // A failed FPGA_BEGIN skips both the block loop and FPGA_END.
    int e = command(m, QMB187_CMD_FPGA_BEGIN, static_cast<uint32_t>(blocks));
    std::vector<uint32_t> words(WORDS_PER_BLOCK + 1);
    const int slot = static_cast<int>(m->slot);
    // Each block goes out as 256 FPGA_DATA words followed by its FPGA_BLOCK_END, which carries the
    // weighted byte sum, all in one exchange; only BLOCK_END is answered, so an error stops the
    // loop at that block.
    for (int b = 0; e == 0 && b < blocks; ++b) {
        const uint8_t* block = image.data() + static_cast<size_t>(b) * QMB187_FPGA_BLOCK_BYTES;
        for (int i = 0; i < WORDS_PER_BLOCK; ++i)
            words[i] = qmb187_command(QMB187_CMD_FPGA_DATA, slot, base::unpackLe16(block + 2 * i));
        words[WORDS_PER_BLOCK] = qmb187_command(QMB187_CMD_FPGA_BLOCK_END, slot,
                                                qmb187_block_sum(block, QMB187_FPGA_BLOCK_BYTES));
        uint32_t answer = 0;
        e = exchange(m, words.data(), WORDS_PER_BLOCK + 1, QMB187_CMD_FPGA_BLOCK_END, &answer, 1,
                     QMB187_REPLY_TIMEOUT_MS);
        // Progress after block b reports (b + 1) x 512 bytes of the total; with the built-in
        // image, block 63 reports 32768 of 32768.
        if (e == 0 && progress)
            progress(context, b, (b + 1) * QMB187_FPGA_BLOCK_BYTES,
                     blocks * QMB187_FPGA_BLOCK_BYTES);
    }
    uint32_t version = 0;
    // FPGA_END gets the FPGA time-out because the module configures itself before answering; its
    // echo carries the version from the image header.
    if (e == 0) e = command(m, QMB187_CMD_FPGA_END, 0, &version, QMB187_FPGA_TIMEOUT_MS);
    if (e == 0) m->fpgaVersion = static_cast<uint16_t>(version);
    return e;
}

int QMB187_SetADC(QMB187HANDLE* m) {
    if (!openedHere(m)) return QMB187_E_NOT_OPEN;
    const TQMB187_CONFIG& c = m->config;
    // Burst and frame-buffer values share one 16-bit data field, eight bits each, so larger values
    // are refused rather than cut short.
    if (c.burstLog2 > 0xFF || c.frameBuffers > 0xFF) return QMB187_E_CONFIG;
    const int slot = static_cast<int>(m->slot);
    // All eight words go out in one exchange and only the final CFG_APPLY is answered; the module
    // checks the set with qmb187_config_check and keeps its previous configuration on ERROR
    // CONFIG.
    const uint32_t words[] = {
        qmb187_command(
            QMB187_CMD_CFG_CHANNEL, slot,
            qmb187_cfg_channel(0, c.channel[0].enabled, c.channel[0].range, c.channel[0].mode)),
        qmb187_command(
            QMB187_CMD_CFG_CHANNEL, slot,
            qmb187_cfg_channel(1, c.channel[1].enabled, c.channel[1].range, c.channel[1].mode)),
        qmb187_command(QMB187_CMD_CFG_FRAME_LO, slot, c.frameSize & 0xFFFFu),
        qmb187_command(QMB187_CMD_CFG_FRAME_HI, slot, c.frameSize >> 16),
        qmb187_command(QMB187_CMD_CFG_START, slot,
                       c.startMode | static_cast<uint32_t>(c.dataFormat) << 8),
        qmb187_command(QMB187_CMD_CFG_DIVIDER, slot, c.divider),
        qmb187_command(QMB187_CMD_CFG_AUX, slot, c.burstLog2 | c.frameBuffers << 8),
        qmb187_command(QMB187_CMD_CFG_APPLY, slot, 0),
    };
    // Ranges and modes beyond 4 bits would reach the module cut short; refuse them here.
    for (const auto& ch : c.channel)
        if (ch.range > 0xF || ch.mode > 0xF) return QMB187_E_CONFIG;
    uint32_t answer = 0;
    int e = exchange(m, words, static_cast<int>(sizeof words / sizeof words[0]),
                     QMB187_CMD_CFG_APPLY, &answer, 1, QMB187_REPLY_TIMEOUT_MS);
    if (e != 0) return e;
    // Derived values are stored only after the module accepted the set; ProcessData scales with
    // appliedRanges, so later changes to m->config do not affect conversion until the next
    // successful call.
    m->configured = 1;
    // Divider 0 gives 10 MHz, and divider 9 gives 10 MHz / 10 = 1 MHz.
    m->frequency = qmb187_frequency(c.divider);
    // Words per frame over all enabled channels: a frame size of 1000 with both channels enabled
    // gives 2000.
    m->frameWords = c.frameSize * static_cast<uint32_t>(enabledCount(c));
    // Range of channel 1 in bits 0-3 and of channel 2 in bits 4-7, the layout ProcessData unpacks.
    m->appliedRanges = static_cast<uint32_t>(c.channel[0].range | c.channel[1].range << 4);
    m->appliedEnabled[0] = c.channel[0].enabled ? 1 : 0;
    m->appliedEnabled[1] = c.channel[1].enabled ? 1 : 0;
    return 0;
}

int QMB187_Start(QMB187HANDLE* m) {
    if (!openedHere(m)) return QMB187_E_NOT_OPEN;
    // Configuration is not checked here; the module answers ERROR NOT_CONFIGURED, which becomes
    // QMB187_E_NOT_CONFIGURED.
    int e = command(m, QMB187_CMD_START, 0);
    if (e == 0) m->running = 1;
    return e;
}

int QMB187_Stop(QMB187HANDLE* m) {
    if (!openedHere(m)) return QMB187_E_NOT_OPEN;
    int e = command(m, QMB187_CMD_STOP, 0);
    // The purge runs even when STOP failed, dropping received words still queued on the channel;
    // running is cleared only on a good echo.
    QMB_Purge(&m->crate);
    if (e == 0) m->running = 0;
    return e;
}

int QMB187_FrameStart(QMB187HANDLE* m) {
    if (!openedHere(m)) return QMB187_E_NOT_OPEN;
    // The running state is left to the module, which answers ERROR NOT_RUNNING when no acquisition
    // runs.
    return command(m, QMB187_CMD_FRAME_START, 0);
}

int QMB187_WaitEvent(QMB187HANDLE* m, uint32_t* event, int flags, int timeoutMs) {
    if (!event || flags != 0 || timeoutMs < 0) return QMB187_E_PARAM;
    if (!openedHere(m)) return QMB187_E_NOT_OPEN;
    *event = 0;
    uint32_t word = 0;
    // Only event-kind words are taken; a time-out leaves *event at 0 and still returns 0, so
    // callers test the code, for example against QMB187_EVENT_SOF.
    int n = QMB_RecvMatching(&m->crate, &word, 1, QMB187_KIND_MASK, QMB187_KIND_EVENT, timeoutMs);
    if (n < 0) return crateError(n);
    if (n == 1) *event = qmb187_event_code(word);
    return 0;
}

int QMB187_Recv(QMB187HANDLE* m, uint32_t* words, uint32_t* timeMarks, int count, int timeoutMs) {
    // timeMarks must be null, since no time marks are delivered.
    if (!words || timeMarks || count < 0 || timeoutMs < 0) return QMB187_E_PARAM;
    if (!openedHere(m)) return QMB187_E_NOT_OPEN;
    const base::Deadline deadline = base::Deadline::afterMs(timeoutMs);
    int samples = 0;
    while (samples < count) {
        const int wait = deadline.remainingMs();
        // Each pass waits only for the time left and asks only for the words still missing.
        int n = QMB_Recv(&m->crate, words + samples, nullptr, count - samples, wait);
        if (n < 0) return crateError(n);
        // Answers and events have no place among the samples.
        int kept = samples;
        // Compacts in place: kept trails i, so samples keep their order and non-sample words are
        // overwritten by later ones.
        for (int i = samples; i < samples + n; ++i)
            if (qmb187_is_sample(words[i])) words[kept++] = words[i];
        samples = kept;
        // A pass with no time left, or one that brought no words, ends the loop; the result may
        // fall short of count, down to 0.
        if (wait == 0 || n == 0) break;
    }
    return samples;
}

int QMB187_ProcessData(QMB187HANDLE* m, const uint32_t* words, double* values, int* count,
                       uint32_t flags, TQMB187_FRAME_STATUS* status, int reserved) {
    if (!recordValid(m) || !words || !values || !count || *count < 0 || reserved != 0)
        return QMB187_E_PARAM;
    // Volts per code for each channel: range 0 (10 V) gives 10 / 2^23, about 1.19 µV per code.
    const double scale[2] = {
        qmb187_range_volts(static_cast<int>(m->appliedRanges & 0xF)) / QMB187_CODE_FULL_SCALE,
        qmb187_range_volts(static_cast<int>(m->appliedRanges >> 4 & 0xF)) / QMB187_CODE_FULL_SCALE};
    const bool volts = (flags & QMB187_PROC_VOLTS) != 0;
    // The zero offset is subtracted only when output is in volts; with raw codes the flag has no
    // effect.
    const bool zero = volts && (flags & QMB187_PROC_ZERO) != 0;
    const double offset[2] = {zero ? m->zeroOffset[0] : 0.0, zero ? m->zeroOffset[1] : 0.0};
    // One pass, branch-free per word: the checks are folded into masks and looked at once after.
    uint32_t invalid = 0;
    uint32_t frames = 0;
    uint32_t notSample = 0;
    const int n = *count;
    for (int i = 0; i < n; ++i) {
        const uint32_t w = words[i];
        // Bit 24 picks channel 0 or 1 directly and indexes scale and offset.
        const uint32_t ch = (w >> 24) & 1u;
        // Shifting left by 8 and then arithmetically right by 8 sign-extends the 24-bit code:
        // 0x800000 becomes -8388608, which on a 10 V range is -10 V.
        const double code = static_cast<int32_t>(w << 8) >> 8;  // sign-extended 24 bits
        values[i] = volts ? code * scale[ch] - offset[ch] : code;
        // Zero only for sample words, since the XOR clears the kind bits only when they equal 0xA.
        notSample |= (w & QMB187_KIND_MASK) ^ QMB187_KIND_SAMPLE;
        invalid |= w & QMB187_SAMPLE_INVALID;
        // One bit for each 2-bit frame counter seen: counters 1 and 2 give 0x2 | 0x4 = 0x6.
        frames |= 1u << (w >> QMB187_SAMPLE_COUNTER_SHIFT & 3u);
    }
    // values were already filled for every word; on a non-sample word, *count becomes the index of
    // the first one, so values below that index hold converted samples.
    if (notSample != 0) {
        int first = 0;
        while (qmb187_is_sample(words[first])) ++first;
        *count = first;
        return QMB187_E_DATA;
    }
    if (status) {
        std::memset(status, 0, sizeof *status);
        status->frames = static_cast<uint8_t>(frames);
        // Words of two frames in one piece mean words were lost between them.
        const bool mixed = (frames & (frames - 1)) != 0;
        // frames & (frames - 1) clears the lowest bit, so it is nonzero when two or more counters
        // appear, e.g. 0x6 & 0x5 = 0x4; status 2 is set only when the caller asked for checks with
        // QMB187_PROC_CHECK.
        if ((flags & QMB187_PROC_CHECK) && (invalid || mixed)) status->status = 2;
    }
    return 0;
}

int QMB187_MeasAdcZeroOffset(QMB187HANDLE* m, int flags) {
    if (flags != 0) return QMB187_E_PARAM;
    if (!openedHere(m)) return QMB187_E_NOT_OPEN;
    if (m->running) return QMB187_E_BUSY;
    // The ranges come from m->config rather than from the applied configuration, and both must be
    // valid indexes even when a channel is disabled.
    const int r0 = m->config.channel[0].range, r1 = m->config.channel[1].range;
    if (qmb187_range_volts(r0) == 0.0 || qmb187_range_volts(r1) == 0.0) return QMB187_E_CONFIG;
    const int slot = static_cast<int>(m->slot);
    uint32_t word =
        qmb187_command(QMB187_CMD_ZERO_MEASURE, slot, static_cast<uint32_t>(r0 | r1 << 4));
    uint32_t answers[2];
    // Two answers, channel 1 then channel 2, each with the offset as a signed 16-bit code.
    int e = exchange(m, &word, 1, QMB187_CMD_ZERO_MEASURE, answers, 2, QMB187_REPLY_TIMEOUT_MS);
    if (e != 0) return e;
    const int ranges[2] = {r0, r1};
    for (int k = 0; k < 2; ++k) {
        const int16_t code = static_cast<int16_t>(qmb187_word_data(answers[k]));
        // Stored in volts: code -100 on range 1 (5 V) gives -100 x 5 / 2^23, about -59.6 µV, which
        // ProcessData subtracts under QMB187_PROC_ZERO.
        m->zeroOffset[k] = code * qmb187_range_volts(ranges[k]) / QMB187_CODE_FULL_SCALE;
    }
    return 0;
}

const char* QMB187_GetErrorString(int code) {
    // Codes made by crateError lie in this band; code minus the base gives back the crate API's
    // own code for its text.
    if (code <= QMB187_E_CRATE_BASE - 1 && code >= QMB187_E_CRATE_BASE - 99)
        return QMB_GetErrorString(code - QMB187_E_CRATE_BASE);
    switch (code) {
    case QMB187_OK: return "Ok";
    case QMB187_E_PARAM: return "invalid argument or handle record";
    case QMB187_E_NOT_OPEN: return "module is not open";
    case QMB187_E_NO_ANSWER: return "no answer from the module in time";
    case QMB187_E_ANSWER: return "unexpected answer from the module";
    case QMB187_E_CONFIG: return "acquisition configuration refused";
    case QMB187_E_NO_FPGA: return "the module's FPGA is not loaded";
    case QMB187_E_FPGA_FILE: return "FPGA image file missing, unreadable or invalid";
    case QMB187_E_INVALID_FRAME: return "frame marked invalid by the module";
    case QMB187_E_FPGA_LOAD: return "the module refused the FPGA image";
    case QMB187_E_BUSY: return "acquisition running";
    case QMB187_E_NOT_RUNNING: return "acquisition not running";
    case QMB187_E_MODULE: return "the module reported a failure";
    case QMB187_E_NOT_QMB187: return "the slot holds no QMB187";
    case QMB187_E_DATA: return "malformed data word";
    case QMB187_E_NOT_CONFIGURED: return "acquisition not configured";
    case QMB187_E_UNSUPPORTED: return "operation not supported";
    case QMB187_E_NO_SOF: return "no start of frame within the time-out";
    default: return "unknown error";
    }
}

}  // extern "C"
