// The QMB136's command words: one row per command code (handler, and whether the module refuses
// it while it streams), and the handlers.
#include "qmb136_protocol.h"
#include "qmb136_sim.h"

namespace qmbd {

// The row's position in commandRows() is the index that handle passes to faults_.take.
// commandNames is built from the same table, so the fault names and the indices stay matched.
struct Qmb136Sim::CommandRow {
    const char* name;  // in the fail-command switch
    uint32_t code;
    bool refusedWhileStreaming;  // answered with QMB136_ERR_BUSY during an acquisition
    void (Qmb136Sim::*handle)(uint32_t code, uint32_t data, Answers& answers);
};

// The table is built once, on first use. Stop is the only row allowed while the module streams.
const std::vector<Qmb136Sim::CommandRow>& Qmb136Sim::commandRows() {
    static const std::vector<CommandRow> rows = {
        {"read-serial", QMB136_CMD_READ_SERIAL, true, &Qmb136Sim::readSerial},
        {"read-coeff", QMB136_CMD_READ_COEFF, true, &Qmb136Sim::readCoefficient},
        {"config", QMB136_CMD_CONFIG, true, &Qmb136Sim::configure},
        {"config-divider", QMB136_CMD_CONFIG_DIVIDER, true, &Qmb136Sim::configureDivider},
        {"config-interval", QMB136_CMD_CONFIG_INTERVAL, true, &Qmb136Sim::configureInterval},
        {"config-channel", QMB136_CMD_CONFIG_CHANNEL, true, &Qmb136Sim::configureChannel},
        {"config-apply", QMB136_CMD_CONFIG_APPLY, true, &Qmb136Sim::applyConfiguration},
        {"calibrate", QMB136_CMD_CALIBRATE, true, &Qmb136Sim::calibrate},
        {"start", QMB136_CMD_START, true, &Qmb136Sim::start},
        {"stop", QMB136_CMD_STOP, false, &Qmb136Sim::stop},
    };
    return rows;
}

std::vector<std::string> Qmb136Sim::commandNames() { return CommandFaults::namesOf(commandRows()); }

// Ignores words that qmb136_is_answer rejects and words addressed to another slot. It then finds
// the row by linear search and checks, in order, for an unknown code, a busy refusal and an
// injected fault; each of these adds exactly one error answer. Every handler except stop runs
// under m_. Stop runs without m_ because it stops the stream, and the stream callback locks m_ in
// produceFrames.
void Qmb136Sim::handle(uint32_t word, Answers& answers) {
    if (!qmb136_is_answer(word) || qmb136_word_slot(word) != slot_) return;
    const uint32_t code = qmb136_word_code(word);
    const std::vector<CommandRow>& rows = commandRows();
    size_t index = 0;
    while (index < rows.size() && rows[index].code != code) ++index;
    if (index == rows.size())
        return answers.push_back(answer(QMB136_REPLY_ERROR, QMB136_ERR_UNKNOWN));
    const CommandRow& row = rows[index];
    if (row.refusedWhileStreaming && streaming_)
        return answers.push_back(answer(QMB136_REPLY_ERROR, QMB136_ERR_BUSY));
    if (faults_.take(index))
        return answers.push_back(answer(QMB136_REPLY_ERROR, QMB136_ERR_UNKNOWN));
    if (code == QMB136_CMD_STOP) return stop(code, qmb136_word_data(word), answers);
    std::lock_guard<std::mutex> g(m_);
    (this->*row.handle)(code, qmb136_word_data(word), answers);
}

// Packs the serial two bytes per answer, low byte first, and positions past its end read as 0. For
// example, "136-T" gives '1'|'3'<<8, then '6'|'-'<<8, then 'T'|0<<8, followed by zero words up to
// QMB136_SERIAL_LEN/2 answers.
void Qmb136Sim::readSerial(uint32_t code, uint32_t, Answers& answers) {
    auto at = [&](size_t i) { return i < serial_.size() ? static_cast<uint8_t>(serial_[i]) : 0u; };
    for (size_t k = 0; k < QMB136_SERIAL_LEN / 2; ++k)
        answers.push_back(answer(code, at(2 * k) | at(2 * k + 1) << 8));
}

// data holds the set above bit 8 and the index in the low byte, e.g. QMB136_SET_CURRENT << 8 | 6.
// The 32-bit coefficient goes out as two answers, high 16 bits first.
void Qmb136Sim::readCoefficient(uint32_t code, uint32_t data, Answers& answers) {
    const uint32_t set = data >> 8, index = data & 0xFF;
    if (set > QMB136_SET_CURRENT || index >= QMB136_COEFFS_PER_SET)
        return answers.push_back(answer(QMB136_REPLY_ERROR, QMB136_ERR_CONFIG));
    const uint32_t c = coefficient(set, index);
    answers.push_back(answer(code, c >> 16));
    answers.push_back(answer(code, c & 0xFFFF));
}

// Starts a fresh pending configuration, which clears the bad flag, divider and entries left from
// earlier words. applied_ is not touched until CONFIG_APPLY.
void Qmb136Sim::configure(uint32_t code, uint32_t data, Answers& answers) {
    pending_ = Config();
    pending_.flags = data;
    answers.push_back(answer(code, data));
}

// A zero divider is still echoed, but it marks pending_ bad, so the refusal comes only at
// CONFIG_APPLY.
void Qmb136Sim::configureDivider(uint32_t code, uint32_t data, Answers& answers) {
    if (data == 0) pending_.bad = true;
    pending_.divider = static_cast<int>(data);
    answers.push_back(answer(code, data));
}

void Qmb136Sim::configureInterval(uint32_t code, uint32_t data, Answers& answers) {
    pending_.interval = static_cast<int>(data);
    answers.push_back(answer(code, data));
}

// If qmb136_parse_channel rejects the word, pending_ is marked bad, a config error is answered and
// no entry is added.
void Qmb136Sim::configureChannel(uint32_t code, uint32_t data, Answers& answers) {
    Entry e;
    if (qmb136_parse_channel(data, &e.channel, &e.measure, &e.range) != 0) {
        pending_.bad = true;
        return answers.push_back(answer(QMB136_REPLY_ERROR, QMB136_ERR_CONFIG));
    }
    pending_.entries.push_back(e);
    answers.push_back(answer(code, data));
}

// Copies pending_ into applied_ only if it is not bad, its divider is at least 1 and it has 1 to
// QMB136_MAX_ENTRIES entries. The answer is the frame length: one entry gives 2, which is the mark
// word plus one data word per entry, as produceFrames writes them.
void Qmb136Sim::applyConfiguration(uint32_t code, uint32_t, Answers& answers) {
    if (pending_.bad || pending_.divider < 1 || pending_.entries.empty() ||
        pending_.entries.size() > QMB136_MAX_ENTRIES)
        return answers.push_back(answer(QMB136_REPLY_ERROR, QMB136_ERR_CONFIG));
    applied_ = pending_;
    configured_ = true;
    answers.push_back(answer(code, static_cast<uint32_t>(applied_.entries.size() + 1)));
}

// Stores the whole error of each ADC range at the applied divider as the self-calibration
// coefficients that READ_COEFF later returns. The echo is the running count, cut to 16 bits.
void Qmb136Sim::calibrate(uint32_t code, uint32_t, Answers& answers) {
    if (!configured_)
        return answers.push_back(answer(QMB136_REPLY_ERROR, QMB136_ERR_NOT_CONFIGURED));
    for (int r = 0; r < qmb136::RANGES; ++r)
        self_[static_cast<size_t>(r)] = physics_.error(r, applied_.divider);
    answers.push_back(answer(code, static_cast<uint32_t>(++calibrations_ & 0xFFFF)));
}

// The echo, and any answers gathered before it, are sent at once so they come before the first
// data frame. sendAnswers clears answers, so nothing is sent twice.
void Qmb136Sim::start(uint32_t code, uint32_t data, Answers& answers) {
    if (!configured_)
        return answers.push_back(answer(QMB136_REPLY_ERROR, QMB136_ERR_NOT_CONFIGURED));
    answers.push_back(answer(code, data));
    link_.sendAnswers(answers);  // the echo goes out before the first frame
    startStream();
}

// Flushes answers gathered earlier, stops the stream, then discards data the sink still holds. The
// stop echo, appended last, therefore follows no stale frames.
void Qmb136Sim::stop(uint32_t code, uint32_t data, Answers& answers) {
    link_.sendAnswers(answers);
    stopStream();
    link_.dropQueuedData();
    answers.push_back(answer(code, data));
}

}  // namespace qmbd
