// The QMB229's command words: one row per command code (handler, and whether the module refuses
// it while it streams), and the handlers.
#include <algorithm>
#include <cstring>

#include "qmb229_protocol.h"
#include "qmb229_sim.h"

namespace qmbd {

namespace {
// An answer code the interface test has no meaning for (its wrong-code fault).
constexpr uint32_t UNKNOWN_TEST_ANSWER = 0xDEu;
}  // namespace

// One row of the command table. `handle` is a pointer to a member function, and it is called on
// `this` with the command code, so a handler shared by several codes can tell them apart.
struct Qmb229Sim::CommandRow {
    uint32_t code;
    bool refusedWhileStreaming;  // answered with QMB229_ERR_BUSY during an acquisition or test
    void (Qmb229Sim::*handle)(uint32_t code, uint32_t data, Answers& answers);
};

// Searches the static table in order and returns nullptr for a code that is not listed; handle
// answers that case with QMB229_ERR_UNKNOWN. START and TEST_START share `start`, and the three
// LOAD codes share `selectLoad`.
const Qmb229Sim::CommandRow* Qmb229Sim::findCommand(uint32_t code) {
    static const CommandRow rows[] = {
        {QMB229_CMD_READ_TYPE, false, &Qmb229Sim::readType},
        {QMB229_CMD_CONFIG, false, &Qmb229Sim::configure},
        {QMB229_CMD_CONFIG_CHANNEL, false, &Qmb229Sim::configureChannel},
        {QMB229_CMD_CONFIG_APPLY, true, &Qmb229Sim::applyConfiguration},
        {QMB229_CMD_START, true, &Qmb229Sim::start},
        {QMB229_CMD_TEST_START, true, &Qmb229Sim::start},
        {QMB229_CMD_STOP, false, &Qmb229Sim::stop},
        {QMB229_TEST_COMMAND, false, &Qmb229Sim::countAnswer},
        {QMB229_CMD_EE_ADDRESS, true, &Qmb229Sim::setEepromAddress},
        {QMB229_CMD_EE_READ, true, &Qmb229Sim::readEeprom},
        {QMB229_CMD_EE_WRITE, false, &Qmb229Sim::bufferEepromByte},
        {QMB229_CMD_EE_COMMIT, true, &Qmb229Sim::commitEeprom},
        {QMB229_CMD_READ_SERIAL, false, &Qmb229Sim::readSerial},
        {QMB229_CMD_SERIAL_UNLOCK, false, &Qmb229Sim::unlockSerial},
        {QMB229_CMD_SERIAL_CHAR, false, &Qmb229Sim::bufferSerialChar},
        {QMB229_CMD_SERIAL_COMMIT, true, &Qmb229Sim::commitSerial},
        {QMB229_CMD_LOAD_RANGE, false, &Qmb229Sim::selectLoad},
        {QMB229_CMD_LOAD_SELECT, false, &Qmb229Sim::selectLoad},
        {QMB229_CMD_LOAD_ADC_MODE, false, &Qmb229Sim::selectLoad},
        {QMB229_CMD_LOAD_VALUE, false, &Qmb229Sim::loadValue},
    };
    for (const auto& row : rows)
        if (row.code == code) return &row;
    return nullptr;
}

void Qmb229Sim::handle(uint32_t word, Answers& answers) {
    // A word that fails qmb229_is_answer gets no answer at all, not even an error.
    if (!qmb229_is_answer(word)) return;  // not a command word: the module ignores it
    // A test command the line corrupted on its way in.
    if (qmb229_word_code(word) == QMB229_TEST_COMMAND && running_ == 2 &&
        interfaceFaults_.take(qmb229::IFK_COMMAND_PARITY))
        word ^= QMB229_PARITY_BIT;
    // The checks run in a fixed order: parity, then slot, then code, then busy. A word with a
    // flipped parity bit is therefore reported as a parity error even if it was also meant for
    // another slot. The injected fault above uses up one armed count only when the word is a test
    // command during an interface test, because `&&` stops at the first false term.
    if (qmb229_check_parity(word)) return answers.push_back(error(QMB229_ERR_PARITY));
    if (qmb229_word_slot(word) != slot_) return answers.push_back(error(QMB229_ERR_SLOT));
    const uint32_t code = qmb229_word_code(word);
    const CommandRow* row = findCommand(code);
    if (!row) return answers.push_back(error(QMB229_ERR_UNKNOWN));
    // During an acquisition or an interface test (running_ ≠ 0), commands marked in the table are
    // answered with BUSY and their handler does not run.
    if (row->refusedWhileStreaming && running_ != 0) {
        // A refused write is over: its buffered bytes or its unlock do not carry over.
        std::lock_guard<std::mutex> g(m_);
        if (code == QMB229_CMD_EE_COMMIT) writeBuffer_.clear();
        if (code == QMB229_CMD_SERIAL_COMMIT) serialUnlocked_ = false;
        return answers.push_back(error(QMB229_ERR_BUSY));
    }
    (this->*row->handle)(code, qmb229_word_data(word), answers);
}

void Qmb229Sim::readType(uint32_t code, uint32_t, Answers& answers) {
    answers.push_back(answer(code, static_cast<uint32_t>(type())));
}

// Each CONFIG starts pending_ from scratch, so channel words from an earlier configuration are
// dropped. The channel count is the 4-bit field at QMB229_CFG_COUNT_SHIFT. Nothing takes effect
// until CONFIG_APPLY.
void Qmb229Sim::configure(uint32_t code, uint32_t data, Answers& answers) {
    std::lock_guard<std::mutex> g(m_);
    pending_ = Config{};
    pending_.mode = static_cast<int>(data & QMB229_CFG_MODE_MASK);
    pending_.factory = (data & QMB229_CFG_FACTORY) != 0;
    pending_.ref5V = (data & QMB229_CFG_REF_5V) != 0;
    pending_.noOffset = (data & QMB229_CFG_NO_OFFSET) != 0;
    pending_.count = static_cast<int>((data >> QMB229_CFG_COUNT_SHIFT) & 0xF);
    answers.push_back(answer(code, data));
}

void Qmb229Sim::configureChannel(uint32_t code, uint32_t data, Answers& answers) {
    std::lock_guard<std::mutex> g(m_);
    // A channel word beyond QMB229_CHANNELS entries is refused. Otherwise it is split into three
    // 4-bit fields, at bits 0, 8 and 4, in the order of Channel's fields.
    if (pending_.channels.size() >= QMB229_CHANNELS)
        return answers.push_back(error(QMB229_ERR_CONFIG));
    pending_.channels.push_back(Channel{static_cast<int>(data & 0xF),
                                        static_cast<int>((data >> 8) & 0xF),
                                        static_cast<int>((data >> 4) & 0xF)});
    answers.push_back(answer(code, data));
}

void Qmb229Sim::applyConfiguration(uint32_t code, uint32_t data, Answers& answers) {
    std::lock_guard<std::mutex> g(m_);
    const Config& p = pending_;
    // Eight channels are allowed only in QMB229_MODE_8CH_HIGH; every other mode allows four. The
    // count must be at least 1, must equal the number of channel words and must fit that limit.
    // For example, mode 0 with count 5 is refused with ERR_CONFIG. When the check fails, applied_
    // stays as it was.
    const int maxChannels = p.mode == QMB229_MODE_8CH_HIGH ? 8 : 4;
    bool ok = p.mode <= 2 && p.count >= 1 && p.count == static_cast<int>(p.channels.size()) &&
              p.count <= maxChannels;
    for (const auto& ch : p.channels)
        ok = ok && ch.index < maxChannels && ch.range < QMB229_RANGES &&
             ch.bridge < QMB229_BRIDGE_MODES;
    if (!ok) return answers.push_back(error(QMB229_ERR_CONFIG));
    // A successful apply discards any coefficients loaded earlier. loadBlock_ goes back to -1, so
    // the next LOAD_RANGE selects block 0, and a value pair that was half received is dropped.
    applied_ = p;
    configured_ = true;
    loaded_ = {};
    loadBlock_ = -1;
    valueHighPending_ = false;
    answers.push_back(answer(code, data));
}

// configured_ is read under m_, and the lock is released before the answer is sent. startStream
// locks m_ itself, and std::mutex is not recursive, so holding it here would deadlock.
void Qmb229Sim::start(uint32_t code, uint32_t data, Answers& answers) {
    bool configured;
    {
        std::lock_guard<std::mutex> g(m_);
        configured = configured_;
    }
    if (!configured) return answers.push_back(error(QMB229_ERR_NOT_CONFIGURED));
    answers.push_back(answer(code, data));
    link_.sendAnswers(answers);  // the echo goes out before the first data word
    // START streams readings (kind 1) and ignores the data word. TEST_START streams test words
    // (kind 2) at `data` thousand words per second; a data word of 0 still gives a rate of 1.
    if (code == QMB229_CMD_START)
        startStream(1, 0);
    else
        startStream(2, std::max<int>(1, static_cast<int>(data)));
}

void Qmb229Sim::stop(uint32_t code, uint32_t data, Answers& answers) {
    // Answers gathered so far are sent first. The stream is then stopped and dropQueuedData is
    // called before the echo of STOP is added.
    link_.sendAnswers(answers);
    stopStream();
    link_.dropQueuedData();
    answers.push_back(answer(code, data));
}

// The counter of a normal answer is answerCounter_, which then advances. Example for LOSE_ANSWER:
// the previous answer was 4 and answerCounter_ is 5 on entry, so counter becomes 5 and then 6. The
// module answers 6, and 5 is never seen. For REPEAT_ANSWER, answerCounter_ is stepped back to 5
// and the answer carries 4 again; the next call answers 5.
void Qmb229Sim::countAnswer(uint32_t code, uint32_t, Answers& answers) {
    using namespace qmb229;
    uint32_t counter = answerCounter_++;
    if (running_ == 2) {
        if (interfaceFaults_.take(IFK_OVERFLOW)) {
            // The answer went down with the words of the overflowing buffer.
            link_.reportLost(1);
            counter = answerCounter_++;
        }
        if (interfaceFaults_.take(IFK_LOSE_ANSWER)) counter = answerCounter_++;
        if (interfaceFaults_.take(IFK_REPEAT_ANSWER)) counter = --answerCounter_ - 1;
        // These two switches replace the answer code. If both are armed, the wrong code is the one
        // sent.
        if (interfaceFaults_.take(IFK_SEND_SEQUENCE)) code = QMB229_TEST_SEQ_ERROR;
        if (interfaceFaults_.take(IFK_WRONG_CODE)) code = UNKNOWN_TEST_ANSWER;
    }
    answers.push_back(answer(code, counter & 0xFFFF));
}

void Qmb229Sim::setEepromAddress(uint32_t code, uint32_t data, Answers& answers) {
    std::lock_guard<std::mutex> g(m_);
    // The address must lie inside the EEPROM. Setting it also empties the write buffer, so bytes
    // buffered for the old address are never written at the new one.
    if (data >= eeprom_.size()) return answers.push_back(error(QMB229_ERR_ADDRESS));
    eeAddress_ = data;
    writeBuffer_.clear();
    answers.push_back(answer(code, data));
}

void Qmb229Sim::readEeprom(uint32_t code, uint32_t data, Answers& answers) {
    std::lock_guard<std::mutex> g(m_);
    // `data` is the number of bytes to read. A count of zero, or one that would run past the end,
    // is refused. Otherwise there is one answer per byte, and eeAddress_ does not move.
    if (data == 0 || eeAddress_ + data > eeprom_.size())
        return answers.push_back(error(QMB229_ERR_ADDRESS));
    for (uint32_t k = 0; k < data; ++k)
        answers.push_back(answer(code, eeprom_.bytes()[eeAddress_ + k]));
}

void Qmb229Sim::bufferEepromByte(uint32_t, uint32_t data, Answers&) {
    std::lock_guard<std::mutex> g(m_);
    // The buffer holds at most QMB229_EEPROM_LARGE bytes; bytes beyond that are dropped. No answer
    // is sent, whether the byte is kept or not.
    if (writeBuffer_.size() < QMB229_EEPROM_LARGE)
        writeBuffer_.push_back(static_cast<uint8_t>(data));
}

void Qmb229Sim::commitEeprom(uint32_t code, uint32_t, Answers& answers) {
    std::lock_guard<std::mutex> g(m_);
    std::vector<uint8_t> bytes;
    // The swap empties writeBuffer_ whatever happens next, so a failed commit does not leave bytes
    // behind for the next write.
    bytes.swap(writeBuffer_);
    if (bytes.empty() || eeAddress_ + bytes.size() > eeprom_.size())
        return answers.push_back(error(QMB229_ERR_ADDRESS));
    // A failed write leaves the content as it was, in the module and in its file.
    if (link_.takeWriteFault() || !eeprom_.write(eeAddress_, bytes.data(), bytes.size(), nullptr))
        return answers.push_back(error(QMB229_ERR_WRITE));
    // A successful commit answers with the number of bytes written.
    answers.push_back(answer(code, static_cast<uint32_t>(bytes.size())));
}

void Qmb229Sim::readSerial(uint32_t code, uint32_t, Answers& answers) {
    std::lock_guard<std::mutex> g(m_);
    // The serial is cut or padded with zeros to QMB229_SERIAL_LEN bytes and sent two characters
    // per answer, low byte first. For example, "AB" is sent as 'A' | 'B' << 8.
    char text[QMB229_SERIAL_LEN] = {0};
    std::memcpy(text, serial_.data(), std::min<size_t>(serial_.size(), QMB229_SERIAL_LEN));
    for (int k = 0; k < QMB229_SERIAL_LEN; k += 2)
        answers.push_back(
            answer(code, static_cast<uint8_t>(text[k]) |
                             static_cast<uint32_t>(static_cast<uint8_t>(text[k + 1])) << 8));
}

void Qmb229Sim::unlockSerial(uint32_t code, uint32_t data, Answers& answers) {
    std::lock_guard<std::mutex> g(m_);
    // Each unlock attempt clears the serial buffer. A wrong code also takes back an earlier
    // unlock.
    serialUnlocked_ = data == QMB229_SERIAL_ACCESS_CODE;
    serialBuffer_.fill(0);
    answers.push_back(serialUnlocked_ ? answer(code, data) : error(QMB229_ERR_ACCESS));
}

void Qmb229Sim::bufferSerialChar(uint32_t, uint32_t data, Answers&) {
    std::lock_guard<std::mutex> g(m_);
    // The bits above the low byte give the position and the low byte gives the character. A
    // position outside the buffer is ignored, and no answer is sent either way.
    const uint32_t index = data >> 8;
    if (index < serialBuffer_.size()) serialBuffer_[index] = static_cast<char>(data & 0xFF);
}

void Qmb229Sim::commitSerial(uint32_t code, uint32_t data, Answers& answers) {
    std::lock_guard<std::mutex> g(m_);
    // Once the module is unlocked, any commit uses up the unlock, even one that fails. The text
    // ends at the first zero byte, so characters after a gap are lost. serial_ changes only after
    // the state file has been written.
    if (!serialUnlocked_) return answers.push_back(error(QMB229_ERR_ACCESS));
    serialUnlocked_ = false;
    std::string text(serialBuffer_.data(), strnlen(serialBuffer_.data(), serialBuffer_.size()));
    if (!qmb229_serial_acceptable(text.data(), text.size()) ||
        !writeStateFile(serialPath_, text.data(), text.size(), nullptr))
        return answers.push_back(error(QMB229_ERR_WRITE));
    serial_ = text;
    answers.push_back(answer(code, data));
}

void Qmb229Sim::selectLoad(uint32_t code, uint32_t data, Answers& answers) {
    std::lock_guard<std::mutex> g(m_);
    // Each LOAD_RANGE moves on to the next block: the first after an apply selects block 0, and
    // the block stops at 7. startStream reads loaded_ by the channel's position in the
    // configuration.
    if (code == QMB229_CMD_LOAD_RANGE) loadBlock_ = std::min(loadBlock_ + 1, 7);
    if (code == QMB229_CMD_LOAD_SELECT) loadRegister_ = static_cast<int>(data);
    valueHighPending_ = false;
    answers.push_back(answer(code, data));
}

void Qmb229Sim::loadValue(uint32_t code, uint32_t data, Answers& answers) {
    std::lock_guard<std::mutex> g(m_);
    // A value comes as two words. The low 8 bits of the first become the high part, and the second
    // word is ORed in below it: 0x12 followed by 0x3456 gives 0x123456. Register 5 stores it as
    // the offset and register 6 as the scale. Any other register, or no block selected yet,
    // discards the value but still answers.
    if (!valueHighPending_) {
        valueHighPending_ = true;
        valueHigh_ = data & 0xFF;
        return;  // the pair answers once, with its second word
    }
    valueHighPending_ = false;
    const uint32_t value = valueHigh_ << 16 | data;
    if (loadBlock_ >= 0) {
        Loaded& l = loaded_[static_cast<size_t>(loadBlock_)];
        if (loadRegister_ == 5) {
            l.offset = value;
            l.hasOffset = true;
        } else if (loadRegister_ == 6) {
            l.scale = value;
            l.hasScale = true;
        }
    }
    answers.push_back(answer(code, data));
}

}  // namespace qmbd
