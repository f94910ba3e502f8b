/*
 * Simulates a QMB46 module on a word link. onWords hands each host word to handle, which checks
 * the slot and any injected fault and then answers identity queries, stages settings in pending_,
 * checks and copies them to applied_ on apply, or starts and stops a paced stream. Each batch of
 * the stream calls produceFrames, which turns the input signals into tagged data words through the
 * physics functions and sends them over link_. The signals, pending_, applied_ and configured_ are
 * shared under m_ by the command path, the admin commands and the stream. The admin commands set
 * signals and arm faults: failing commands, stalled frames and corrupted tags.
 */
#include "qmb46_sim.h"

#include <algorithm>
#include <cstring>

#include "qmb46_protocol.h"
#include "qmbd/admin.h"

namespace qmbd::qmb46 {

namespace {

// Largest frame count that one stream_ callback is asked for.
constexpr size_t MAX_FRAMES_PER_BATCH = 4096;

// Command names of the fail-command switch.
struct NamedCommand {
    const char* name;
    uint32_t code;
};
// The only names fail-command accepts; for any other name it replies with this list.
const NamedCommand COMMAND_NAMES[] = {
    {"read-id", QMB46_CMD_READ_ID},
    {"read-serial", QMB46_CMD_READ_SERIAL},
    {"read-inputs", QMB46_CMD_READ_INPUTS},
    {"set-prescaler", QMB46_CMD_SET_PRESCALER},
    {"set-divider", QMB46_CMD_SET_DIVIDER},
    {"set-start-mode", QMB46_CMD_SET_START_MODE},
    {"set-format", QMB46_CMD_SET_FORMAT},
    {"set-frames", QMB46_CMD_SET_FRAMES},
    {"set-count", QMB46_CMD_SET_COUNT},
    {"set-channel", QMB46_CMD_SET_CHANNEL},
    {"apply", QMB46_CMD_APPLY},
    {"start", QMB46_CMD_START},
    {"stop", QMB46_CMD_STOP},
};

}  // namespace

// Noise is seeded from the serial, so two modules with the same serial draw the same noise.
Qmb46Sim::Qmb46Sim(const BenchModule& desc, std::shared_ptr<SimContext> context)
    : context_(context),
      link_(context),
      serial_(desc.serial),
      slot_(desc.slot),
      noise_(noiseSeed(desc.serial)) {
    // Inputs are numbered from 1, so array slot i holds input i + 1.
    for (int i = 0; i < QMB46_INPUTS; ++i) signals_[static_cast<size_t>(i)] = defaultSignal(i + 1);
    // −1 marks a position not yet set; configValid refuses a table with one among its first count
    // entries.
    pending_.table.fill(-1);
}

Qmb46Sim::~Qmb46Sim() { stopStream(); }

// Input numbers start at 1; the admin command bounds them to 1..QMB46_INPUTS.
InputSignal Qmb46Sim::signal(int input) const {
    std::lock_guard<std::mutex> g(m_);
    return signals_[static_cast<size_t>(input - 1)];
}

void Qmb46Sim::setSignal(int input, const InputSignal& s) {
    std::lock_guard<std::mutex> g(m_);
    signals_[static_cast<size_t>(input - 1)] = s;
}

std::vector<ModelCommand> Qmb46Sim::adminCommands() {
    std::vector<ModelCommand> commands;
    commands.push_back({"signal", "INPUT DC_V PEAK_V FREQ_HZ NOISE_V", [this](const AdminWords& a) {
                            long input;
                            InputSignal s;
                            // All five values must parse within their ranges; otherwise the
                            // command refuses with the usage text and leaves the signal unchanged.
                            if (a.size() != 5 || !adminInteger(a[0], 1, QMB46_INPUTS, &input) ||
                                !adminReal(a[1], -100, 100, &s.dcVolts) ||
                                !adminReal(a[2], 0, 100, &s.amplitudeVolts) ||
                                !adminReal(a[3], 0, 1e7, &s.frequencyHz) ||
                                !adminReal(a[4], 0, 100, &s.noiseVolts))
                                return AdminReply::refused(
                                    "usage: signal CRATE SLOT INPUT DC_V PEAK_V FREQ_HZ NOISE_V");
                            setSignal(static_cast<int>(input), s);
                            return AdminReply::accepted("ok");
                        }});
    commands.push_back({"fail-command", "COMMAND N", [this](const AdminWords& a) {
                            long n;
                            // Arms the named command to fail its next N uses, replacing any
                            // earlier count; handle spends the count before the command runs.
                            if (a.size() == 2 && adminInteger(a[1], 0, 1000000, &n))
                                for (const auto& c : COMMAND_NAMES)
                                    if (a[0] == c.name) {
                                        failCommand_[c.code] = static_cast<int>(n);
                                        return AdminReply::accepted("ok");
                                    }
                            std::string names;
                            for (const auto& c : COMMAND_NAMES) names += std::string(" ") + c.name;
                            return AdminReply::refused(
                                "usage: fail-command CRATE SLOT COMMAND N; commands:" + names);
                        }});
    commands.push_back(stall_.adminCommand());
    commands.push_back({"corrupt-tag", "N", [this](const AdminWords& a) {
                            long n;
                            if (a.size() != 1 || !adminInteger(a[0], 0, 1000000, &n))
                                return AdminReply::refused("usage: corrupt-tag CRATE SLOT N");
                            // Count of data words that produceFrames will send with a wrong tag.
                            corruptTags_ = static_cast<int>(n);
                            return AdminReply::accepted("ok");
                        }});
    return commands;
}

void Qmb46Sim::attach(std::shared_ptr<WordSink> sink) { link_.attach(std::move(sink)); }

void Qmb46Sim::detach() {
    stopStream();
    link_.detach();
}

void Qmb46Sim::onWords(const uint32_t* words, size_t count) {
    // Each answer goes before the data its command starts.
    link_.answerWords(
        words, count,
        [this](uint32_t word, std::vector<uint32_t>& answers) { handle(word, answers); }, true);
}

// Stages one setting in pending_ under m_ and returns its echo, or a config refusal that leaves
// pending_ unchanged. Start mode accepts only 0 and format only QMB46_DATA_FORMAT; frames takes
// any value, and startStream reads 0 as no limit.
uint32_t Qmb46Sim::setting(uint32_t code, uint32_t data) {
    const uint32_t echo = qmb46_command(code, slot_, data);
    const uint32_t refused = qmb46_error_answer(code, slot_, QMB46_ERR_CONFIG);
    std::lock_guard<std::mutex> g(m_);
    switch (code) {
    case QMB46_CMD_SET_PRESCALER:
        if (data < 1 || data > QMB46_PRESCALER_MAX) return refused;
        pending_.prescaler = static_cast<int>(data);
        return echo;
    case QMB46_CMD_SET_DIVIDER:
        if (data > QMB46_DIVIDER_MAX) return refused;
        pending_.divider = static_cast<int>(data);
        return echo;
    case QMB46_CMD_SET_START_MODE:
        if (data != 0) return refused;
        pending_.startMode = 0;
        return echo;
    case QMB46_CMD_SET_FORMAT:
        if (data != QMB46_DATA_FORMAT) return refused;
        pending_.format = static_cast<int>(data);
        return echo;
    case QMB46_CMD_SET_FRAMES: pending_.frames = static_cast<int>(data); return echo;
    case QMB46_CMD_SET_COUNT:
        if (data < 1 || data > QMB46_MAX_CHANNELS) return refused;
        pending_.count = static_cast<int>(data);
        // A new count clears the table, so all positions must be sent again after it.
        pending_.table.fill(-1);
        return echo;
    case QMB46_CMD_SET_CHANNEL: {
        // The position lies above bit 8 and the channel byte below it, so data 0x0203 sets
        // position 2 to byte 3. Positions past count are stored but never checked or used.
        const uint32_t position = data >> 8;
        if (position >= QMB46_MAX_CHANNELS) return refused;
        pending_.table[position] = static_cast<int>(data & 0xFFu);
        return echo;
    }
    default: return qmb46_error_answer(code, slot_, QMB46_ERR_UNKNOWN);
    }
}

// Called with m_ held. Only the first count positions are checked: each must be set and lie in
// group 0, 2 or 3, and group 0 cannot mix with groups 2 and 3.
bool Qmb46Sim::configValid(const Config& c) const {
    if (c.count < 1 || c.prescaler < 1 || c.divider < 0) return false;
    // Group 0 alone (16 inputs) or groups 2 and 3 (32 inputs); group 1 addresses nothing.
    bool narrow = false, wide = false;
    for (int i = 0; i < c.count; ++i) {
        const int byte = c.table[static_cast<size_t>(i)];
        if (byte < 0) return false;
        const int group = qmb46_channel_group(static_cast<uint8_t>(byte));
        if (group == 1) return false;
        (group == 0 ? narrow : wide) = true;
    }
    return !(narrow && wide);
}

void Qmb46Sim::handle(uint32_t word, std::vector<uint32_t>& answers) {
    // Checks run in order: a non-command word gets no answer, then a wrong slot and then an armed
    // fault answer with errors. Only after that is the command carried out, so a fault fires
    // before any busy check.
    if (!qmb46_is_answer(word)) return;  // not a command
    const uint32_t code = qmb46_word_code(word), data = qmb46_word_data(word);
    if (qmb46_word_slot(word) != slot_) {
        answers.push_back(qmb46_error_answer(code, slot_, QMB46_ERR_SLOT));
        return;
    }
    if (SimContext::takeOne(failCommand_[code])) {
        answers.push_back(qmb46_error_answer(code, slot_, QMB46_ERR_FAULT));
        return;
    }
    const uint32_t echo = qmb46_command(code, slot_, data);
    switch (code) {
    case QMB46_CMD_READ_ID: answers.push_back(qmb46_command(code, slot_, QMB46_MODULE_ID)); return;
    case QMB46_CMD_READ_INPUTS: answers.push_back(qmb46_command(code, slot_, QMB46_INPUTS)); return;
    case QMB46_CMD_READ_SERIAL: {
        char text[QMB46_SERIAL_LEN] = {0};
        // Zero-pads the serial to QMB46_SERIAL_LEN characters and sends them two per answer, the
        // first in the low byte.
        std::memcpy(text, serial_.data(), std::min(serial_.size(), sizeof text));
        for (int k = 0; k < QMB46_SERIAL_LEN / 2; ++k) {
            const uint32_t pair = static_cast<uint8_t>(text[2 * k]) |
                                  static_cast<uint32_t>(static_cast<uint8_t>(text[2 * k + 1])) << 8;
            answers.push_back(qmb46_command(code, slot_, pair));
        }
        return;
    }
    case QMB46_CMD_SET_PRESCALER:
    case QMB46_CMD_SET_DIVIDER:
    case QMB46_CMD_SET_START_MODE:
    case QMB46_CMD_SET_FORMAT:
    case QMB46_CMD_SET_FRAMES:
    case QMB46_CMD_SET_COUNT:
    case QMB46_CMD_SET_CHANNEL:
    case QMB46_CMD_APPLY:
        // Settings and apply are refused while streaming, so the running stream's configuration
        // never changes underneath it.
        if (running_) {
            answers.push_back(qmb46_error_answer(code, slot_, QMB46_ERR_BUSY));
            return;
        }
        if (code != QMB46_CMD_APPLY) {
            answers.push_back(setting(code, data));
            return;
        }
        {
            std::lock_guard<std::mutex> g(m_);
            if (!configValid(pending_)) {
                answers.push_back(qmb46_error_answer(code, slot_, QMB46_ERR_CONFIG));
                return;
            }
            // Copies pending_ whole; pending_ is kept, so later settings adjust it rather than
            // start over.
            applied_ = pending_;
            configured_ = true;
        }
        answers.push_back(echo);
        return;
    case QMB46_CMD_START: {
        // START has no busy check: while streaming it echoes again, and startStream leaves the
        // running stream as it is.
        bool ready;
        {
            std::lock_guard<std::mutex> g(m_);
            ready = configured_;
        }
        if (!ready) {
            answers.push_back(qmb46_error_answer(code, slot_, QMB46_ERR_NOT_CONFIGURED));
            return;
        }
        answers.push_back(echo);
        link_.sendAnswers(answers);  // the echo goes out before the first data word
        startStream();
        return;
    }
    case QMB46_CMD_STOP:
        // The stream stops before its queued data is dropped and the echo is added.
        stopStream();
        link_.dropQueuedData();
        answers.push_back(echo);
        return;
    default: answers.push_back(qmb46_error_answer(code, slot_, QMB46_ERR_UNKNOWN)); return;
    }
}

void Qmb46Sim::startStream() {
    if (stream_.running()) return;
    Config config;
    {
        std::lock_guard<std::mutex> g(m_);
        config = applied_;
    }
    const double wordsPerSecond = qmb46_rate(config.prescaler, config.divider);
    // Frame rate is the word rate over the channel count, so 32000 words per second with 16
    // channels gives 2000 frames per second.
    frameRate_ = wordsPerSecond / config.count;
    frame_ = 0;
    running_ = true;
    auto out = std::make_shared<std::vector<uint32_t>>();
    // The callback holds its own copy of the configuration, and stream_ runs at the frame rate
    // times the context speed.
    auto plan = std::make_shared<Config>(config);
    stream_.start(frameRate_ * context_->speed(), MAX_FRAMES_PER_BATCH,
                  [this, plan, out](size_t frames) {
                      // With a frame limit, each batch is cut to the frames left: a limit of 100
                      // at frame 95 turns a request for 10 into 5, and later batches produce none.
                      if (plan->frames > 0)
                          frames = std::min<size_t>(
                              frames, plan->frames - std::min<uint64_t>(frame_, plan->frames));
                      out->clear();
                      produceFrames(*plan, frames, *out);
                      link_.sendData(out->data(), out->size());
                  });
}

void Qmb46Sim::stopStream() {
    stream_.stop();
    running_ = false;
}

void Qmb46Sim::produceFrames(const Config& c, size_t frames, std::vector<uint32_t>& out) {
    std::array<InputSignal, QMB46_INPUTS> signals;
    {
        std::lock_guard<std::mutex> g(m_);
        // Signals are copied under m_, so an admin change takes effect from the next batch.
        signals = signals_;
    }
    out.reserve(out.size() + frames * static_cast<size_t>(c.count));
    for (size_t f = 0; f < frames; ++f, ++frame_) {
        if (!stall_.sendsFrame()) continue;  // its clock runs on
        // Signal time comes from the frame index and the unscaled rate, not the wall clock, so
        // readings do not depend on pacing or speed.
        const double t = static_cast<double>(frame_) / frameRate_;
        for (int pos = 0; pos < c.count; ++pos) {
            const uint8_t byte = static_cast<uint8_t>(c.table[static_cast<size_t>(pos)]);
            const InputSignal& s = signals[static_cast<size_t>(qmb46_channel_input(byte) - 1)];
            // Noise-free inputs draw no sample, so the set of configured inputs changes the noise
            // sequence that the noisy ones see.
            const double sample = s.noiseVolts > 0 ? normal_(noise_) : 0.0;
            const int32_t code = adcCode(inputVolts(s, t, sample), qmb46_channel_range(byte));
            // A corrupted tag claims the next position, as a word lost on the way would.
            const int tag =
                SimContext::takeOne(corruptTags_) ? (pos + 1) % QMB46_MAX_CHANNELS : pos;
            out.push_back(qmb46_data_word(tag, code));
        }
    }
}

}  // namespace qmbd::qmb46
