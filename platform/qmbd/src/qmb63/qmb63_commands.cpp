// The QMB63 carrier's command words: one row per command code (handler, and whether the carrier
// ignores it while it streams, its data words leaving no room for answers), and the handlers.
#include "base/little_endian.h"
#include "qmb63_protocol.h"
#include "qmb63_sim.h"

namespace qmbd {

namespace {
// Returned as the second answer of read-config.
constexpr uint32_t FIRMWARE = 0x0102;  // 1.2
}  // namespace

// A row's position in commandRows is also its fault index: handle passes it to faults_.take, and
// commandNames lists names in that same order.
struct Qmb63Sim::CommandRow {
    const char* name;  // in the fail-command switch
    uint32_t code;
    bool ignoredWhileStreaming;
    void (Qmb63Sim::*handle)(uint32_t code, uint32_t data, Answers& answers);
};

// Built once on first use; only stop is still served while streaming.
const std::vector<Qmb63Sim::CommandRow>& Qmb63Sim::commandRows() {
    static const std::vector<CommandRow> rows = {
        {"read-config", QMB63_CMD_READ_CONFIG, true, &Qmb63Sim::readConfig},
        {"read-description", QMB63_CMD_READ_DESCR, true, &Qmb63Sim::readDescription},
        {"set-rate", QMB63_CMD_SET_RATE, true, &Qmb63Sim::setRate},
        {"start", QMB63_CMD_START, true, &Qmb63Sim::start},
        {"stop", QMB63_CMD_STOP, false, &Qmb63Sim::stop},
    };
    return rows;
}

std::vector<std::string> Qmb63Sim::commandNames() { return CommandFaults::namesOf(commandRows()); }

// The slot field, bits 8 to 11, holds slot - 1; the carrier in slot 7 takes words whose field is
// 6. Words with another tag or slot get no answer.
void Qmb63Sim::handle(uint32_t word, Answers& answers) {
    if ((word & QMB63_TAG_MASK) != QMB63_WORD_MARK ||
        static_cast<int>((word >> 8) & 0xF) + 1 != slot_)
        return;
    const uint32_t code = qmb63_word_code(word);
    const std::vector<CommandRow>& rows = commandRows();
    size_t index = 0;
    while (index < rows.size() && rows[index].code != code) ++index;
    const CommandRow* row = index < rows.size() ? &rows[index] : nullptr;
    // While streaming, unknown codes and flagged rows are dropped silently, since there is no room
    // for answers among the data words.
    if (streaming_ && (!row || row->ignoredWhileStreaming)) return;
    if (!row) return answers.push_back(answer(QMB63_REPLY_ERROR, QMB63_ERR_UNKNOWN));
    // An armed fault answers as for an unknown code instead of running the handler.
    if (faults_.take(index)) return answers.push_back(answer(QMB63_REPLY_ERROR, QMB63_ERR_UNKNOWN));
    (this->*row->handle)(code, qmb63_word_data(word), answers);
}

// Bit p marks a mounted board at position p + 1; the default carrier, with position 5 empty, gives
// 0xEF. The mask is answered first, then the firmware.
void Qmb63Sim::readConfig(uint32_t code, uint32_t, Answers& answers) {
    uint32_t mask = 0;
    const qmb63::Boards b = boards();
    for (int p = 0; p < qmb63::POSITIONS; ++p)
        if (b[static_cast<size_t>(p)].mounted) mask |= 1u << p;
    answers.push_back(answer(code, mask));
    answers.push_back(answer(code, FIRMWARE));
}

// Data 0 gives the carrier serial, cut or zero-padded to QMB63_SERIAL_LEN. Data 1 to 8 gives that
// position's image, and any other value gives an error.
void Qmb63Sim::readDescription(uint32_t code, uint32_t data, Answers& answers) {
    std::vector<uint8_t> bytes;
    if (data == 0) {
        bytes.assign(QMB63_SERIAL_LEN, 0);
        for (size_t i = 0; i < serial_.size() && i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(serial_[i]);
    } else if (data <= qmb63::POSITIONS) {
        bytes = qmb63::descriptionImage(boards()[data - 1]);
    } else {
        return answers.push_back(answer(QMB63_REPLY_ERROR, QMB63_ERR_UNKNOWN));
    }
    // Two bytes per answer, little-endian; an odd final byte is not sent. A 324-byte image gives
    // 162 answers.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        answers.push_back(answer(code, base::unpackLe16(&bytes[i])));
}

void Qmb63Sim::setRate(uint32_t code, uint32_t data, Answers& answers) {
    // An out-of-range divider leaves divider_ unchanged.
    if (data > QMB63_RATE_DIVIDER_MAX)
        return answers.push_back(answer(QMB63_REPLY_ERROR, QMB63_ERR_RATE));
    divider_ = static_cast<int>(data);
    answers.push_back(answer(code, data));
}

void Qmb63Sim::start(uint32_t code, uint32_t data, Answers& answers) {
    answers.push_back(answer(code, data));
    link_.sendAnswers(answers);  // the echo goes out before the first frame
    startStream();
}

void Qmb63Sim::stop(uint32_t code, uint32_t, Answers& answers) {
    // Answers queued earlier go out first. The stream is stopped before queued data is dropped, so
    // no new frame lands behind the drop, and the magic answer follows the data already sent.
    link_.sendAnswers(answers);
    stopStream();
    link_.dropQueuedData();
    answers.push_back(answer(code, QMB63_STOP_MAGIC));
}

}  // namespace qmbd
