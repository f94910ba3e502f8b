/*
 * Simulates one QMB72 on a word link: onWords passes each command word to handle, which answers
 * from settings_ and faults_ under m_, gathers channel words until APPLY, and on START fixes a
 * Plan and runs a paced stream whose callback calls produce for each batch. The admin setters and
 * the stream thread share settings_ and faults_ through m_, so a source changed mid-run is counted
 * from the next frame. running_ is atomic so that handle can refuse commands while the stream
 * runs; STOP and detach end the stream before anything else.
 */
#include "qmb72_sim.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "qmb72_protocol.h"

namespace qmbd {

namespace {

constexpr size_t MAX_FRAMES_PER_BATCH = 4;
// Unpaced, a frame is made only while the client has fewer words than this still to take, so
// no word is lost however slowly it reads; meanwhile the stream looks again every millisecond.
constexpr size_t UNPACED_ROOM_WORDS = 4 * 3 * QMB72_FRAME_UNIT_WORDS;
constexpr auto UNPACED_POLL = std::chrono::milliseconds(1);

}  // namespace

Qmb72Sim::Qmb72Sim(const BenchModule& desc, std::shared_ptr<SimContext> context)
    : spec_(desc), context_(context), link_(context), settings_(qmb72::settingsOf(desc)) {}

// The stream is stopped first because its callback uses this object's members.
Qmb72Sim::~Qmb72Sim() { stopStream(); }

qmb72::Source Qmb72Sim::source(int channel) const {
    std::lock_guard<std::mutex> g(m_);
    // at() throws std::out_of_range for a channel outside 0-15.
    return settings_.sources.at(static_cast<size_t>(channel));
}

void Qmb72Sim::setSource(int channel, const qmb72::Source& s) {
    std::lock_guard<std::mutex> g(m_);
    settings_.sources.at(static_cast<size_t>(channel)) = s;
}

void Qmb72Sim::setBoard(int position, const qmb72::Board& b) {
    std::lock_guard<std::mutex> g(m_);
    settings_.boards.at(static_cast<size_t>(position)) = b;
}

Qmb72Sim::Faults Qmb72Sim::faults() const {
    std::lock_guard<std::mutex> g(m_);
    return faults_;
}

void Qmb72Sim::setFaults(const Faults& f) {
    std::lock_guard<std::mutex> g(m_);
    faults_ = f;
}

void Qmb72Sim::setUnpaced(bool unpaced) {
    std::lock_guard<std::mutex> g(m_);
    unpaced_ = unpaced;
}

void Qmb72Sim::attach(std::shared_ptr<WordSink> sink) { link_.attach(std::move(sink)); }

// The stream stops before the link detaches, so no frame goes out afterwards; clearing configured_
// makes the next client configure before START.
void Qmb72Sim::detach() {
    stopStream();
    link_.detach();
    std::lock_guard<std::mutex> g(m_);
    configured_ = false;
}

uint32_t Qmb72Sim::answer(uint32_t code, uint32_t data) const {
    return qmb72_command(code, spec_.slot, data);
}

void Qmb72Sim::textAnswers(uint32_t code, const std::string& text,
                           std::vector<uint32_t>& answers) const {
    // The text is zero-padded to QMB72_NAME_CHARS or cut there, two characters per word, low byte
    // first; empty text still gives the full number of zero words.
    char chars[QMB72_NAME_CHARS] = {0};
    std::memcpy(chars, text.data(), std::min(text.size(), sizeof chars));
    for (int k = 0; k < QMB72_NAME_CHARS / 2; ++k)
        answers.push_back(
            answer(code, static_cast<uint8_t>(chars[2 * k]) |
                             static_cast<uint32_t>(static_cast<uint8_t>(chars[2 * k + 1])) << 8));
}

void Qmb72Sim::boardAnswers(uint32_t position, std::vector<uint32_t>& answers) const {
    const qmb72::Board& b = settings_.boards[position];
    // Called with m_ held from handle. A board that is absent or faulted reads as flag 0 with
    // empty name and serial.
    const bool fitted = b.fitted && !faults_.noBoards && !(faults_.missing & (1u << position));
    answers.push_back(answer(QMB72_CMD_READ_MEZZ, fitted ? 1u : 0u));
    textAnswers(QMB72_CMD_READ_MEZZ, fitted ? b.name : "", answers);
    // Boards of the plain modification carry no serial.
    textAnswers(QMB72_CMD_READ_MEZZ, fitted && settings_.modificationM ? b.serial : "", answers);
}

void Qmb72Sim::onWords(const uint32_t* words, size_t count) {
    link_.answerWords(words, count, [this](uint32_t word, std::vector<uint32_t>& answers) {
        handle(word, answers);
    });
}

void Qmb72Sim::handle(uint32_t word, std::vector<uint32_t>& answers) {
    if (!qmb72_is_answer(word)) return;  // not a command word: the module ignores it
    const uint32_t code = qmb72_word_code(word);
    const uint32_t data = qmb72_word_data(word);
    // The slot is checked before everything else, STOP included.
    if (qmb72_word_slot(word) != spec_.slot) {
        answers.push_back(answer(QMB72_REPLY_ERROR, QMB72_ERR_SLOT));
        return;
    }
    // STOP is handled before the busy check so it works while running; queued data words are
    // dropped so none follow the echo.
    if (code == QMB72_CMD_STOP) {
        stopStream();
        link_.dropQueuedData();
        answers.push_back(answer(code, 0));
        return;
    }
    // While running every command but STOP is refused, a second START included.
    if (running_.load()) {
        answers.push_back(answer(QMB72_REPLY_ERROR, QMB72_ERR_BUSY));
        return;
    }
    if (code == QMB72_CMD_START) {
        start(answers);
        return;
    }
    // START is handled above because start takes m_ itself and sends the answers.
    std::lock_guard<std::mutex> g(m_);
    switch (code) {
    case QMB72_CMD_IDENTIFY:
        // Each IDENTIFY uses one failure, so `fail-open 2` fails two and the third answers.
        if (faults_.failOpen > 0) {
            --faults_.failOpen;
            answers.push_back(answer(QMB72_REPLY_ERROR, QMB72_ERR_HARDWARE));
            return;
        }
        answers.push_back(
            answer(code, static_cast<uint32_t>(settings_.firmware & 0xFF) |
                             (settings_.modificationM ? QMB72_IDENT_MODIFICATION : 0u)));
        return;
    case QMB72_CMD_READ_SERIAL: textAnswers(code, spec_.serial, answers); return;
    case QMB72_CMD_READ_MEZZ:
        if (data >= QMB72_POSITIONS) {
            answers.push_back(answer(QMB72_REPLY_ERROR, QMB72_ERR_POSITION));
            return;
        }
        boardAnswers(data, answers);
        return;
    case QMB72_CMD_CFG_BEGIN:
        // applied_ and configured_ stay as they were until an APPLY passes.
        pending_.clear();
        pendingLow_ = 0;
        return;
    case QMB72_CMD_CFG_CHAN_LO: pendingLow_ = data; return;
    case QMB72_CMD_CFG_CHAN_HI:
        // A high half without its low half gives a word without a mode, which APPLY refuses.
        pending_.push_back(pendingLow_ | data << 16);
        pendingLow_ = 0;
        return;
    case QMB72_CMD_CFG_TIME: pendingGate_ = data; return;
    case QMB72_CMD_CFG_APPLY: applyConfig(answers); return;
    default: answers.push_back(answer(QMB72_REPLY_ERROR, QMB72_ERR_UNKNOWN));
    }
}

void Qmb72Sim::applyConfig(std::vector<uint32_t>& answers) {
    const int count = static_cast<int>(pending_.size());
    // On refusal the applied configuration is kept.
    if (qmb72_config_check(pending_.data(), count, pendingGate_) != 0) {
        answers.push_back(answer(QMB72_REPLY_ERROR, QMB72_ERR_CONFIG));
        return;
    }
    applied_ = pending_;
    appliedGate_ = pendingGate_;
    configured_ = true;
    answers.push_back(answer(QMB72_CMD_CFG_APPLY, qmb72_frame_factor(count)));
}

void Qmb72Sim::start(std::vector<uint32_t>& answers) {
    auto plan = std::make_shared<Plan>();
    double rate = 0;
    {
        std::lock_guard<std::mutex> g(m_);
        if (!configured_) {
            answers.push_back(answer(QMB72_REPLY_ERROR, QMB72_ERR_NOT_CONFIGURED));
            return;
        }
        plan->lchannels = applied_;
        // Paced at speed 10 with a 0.1 s gate, the rate is 100 frames a second, one every 10 ms.
        plan->gateSeconds = appliedGate_ * QMB72_GATE_UNIT_MS / 1000.0;
        plan->stallAfterFrames = faults_.stallAfterFrames;
        plan->shortFrame = faults_.shortFrame;
        plan->unpaced = unpaced_;
        rate = unpaced_ ? StreamPacer::UNPACED : context_->speed() / plan->gateSeconds;
    }
    // The echo goes out before the first frame, so the client finds it ahead of the data.
    answers.push_back(answer(QMB72_CMD_START, 0));
    link_.sendAnswers(answers);
    // Reset before the stream starts, as from then on only the stream thread touches frame_.
    frame_ = 0;
    running_.store(true);
    // Shared and cleared on each callback so its capacity is reused.
    auto out = std::make_shared<std::vector<uint32_t>>();
    stream_.start(rate, MAX_FRAMES_PER_BATCH, [this, plan, out](size_t frames) {
        out->clear();
        // Unpaced, one frame is made at a time and only while the link holds fewer queued words
        // than the limit; paced, every frame asked for is made.
        if (!plan->unpaced || link_.queuedData() < UNPACED_ROOM_WORDS)
            produce(*plan, plan->unpaced ? 1 : frames, *out);
        if (!out->empty())
            link_.sendData(out->data(), out->size());
        else if (plan->unpaced)
            std::this_thread::sleep_for(UNPACED_POLL);  // no room, or stalled: no busy loop
    });
}

void Qmb72Sim::stopStream() {
    stream_.stop();
    // running_ is cleared only after stream_.stop returns, so handle answers BUSY until then.
    running_.store(false);
}

void Qmb72Sim::produce(const Plan& plan, size_t frames, std::vector<uint32_t>& out) {
    const int count = static_cast<int>(plan.lchannels.size());
    // Factor times unit: one channel gives 32 words, sixteen give 96.
    const size_t frameWords = qmb72_frame_factor(count) * QMB72_FRAME_UNIT_WORDS;
    std::vector<qmb72_counts> counts(static_cast<size_t>(count));
    for (size_t f = 0; f < frames; ++f, ++frame_) {
        // frame_ counts frames already made this run, so `stall 2` sends frames 0 and 1; returning
        // leaves frame_ unchanged, so the run stays stalled.
        if (plan.stallAfterFrames >= 0 && frame_ >= static_cast<uint64_t>(plan.stallAfterFrames))
            return;
        {
            // m_ is taken per frame, so source, board and fault changes reach the next frame.
            // Inputs 2p and 2p+1 (from 0) share board p: input 8 is ch 7, position 3, the fourth
            // board.
            std::lock_guard<std::mutex> g(m_);
            for (int i = 0; i < count; ++i) {
                const uint32_t w = plan.lchannels[static_cast<size_t>(i)];
                const int ch = qmb72_lchannel_channel(w) - 1;
                const qmb72::Board& board = settings_.boards[static_cast<size_t>(ch / 2)];
                const bool fitted =
                    board.fitted && !faults_.noBoards && !(faults_.missing & (1u << (ch / 2)));
                counts[static_cast<size_t>(i)] =
                    qmb72::channelCounts(settings_.sources[static_cast<size_t>(ch)], fitted, w,
                                         frame_, plan.gateSeconds);
            }
        }
        const size_t at = out.size();
        out.resize(at + frameWords);
        // The frame counter goes into the frame cut to 32 bits.
        qmb72_build_frame(static_cast<uint32_t>(frame_), plan.lchannels.data(), counts.data(),
                          count, out.data() + at);
        // shortFrame counts from 1 and frame_ from 0; pop_back drops the last word of the frame
        // just built.
        if (plan.shortFrame > 0 && frame_ + 1 == static_cast<uint64_t>(plan.shortFrame))
            out.pop_back();
    }
}

}  // namespace qmbd
