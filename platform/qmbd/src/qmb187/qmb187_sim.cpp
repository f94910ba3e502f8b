/*
 * Simulates a QMB187 on a link: onWords passes each command word to handle, which answers
 * identify, serial, FPGA-load, configuration and zero-measure commands under the mutex m_. START
 * launches a stream thread that produces sample frames until STOP, detach or the destructor calls
 * stopStream. Configuration words collect in pending_ and become applied_ only on CFG_APPLY, and
 * START copies applied_, the inputs, the faults and a seed into a Plan, so admin changes made
 * during a run reach only the next one. The command side and the thread share streaming_,
 * frameRequests_ and framesBegun_, and cv_ wakes the thread on stop, on software frame starts and
 * while it waits for room on the link.
 */
#include "qmb187_sim.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

#include "qmbd/stream_pacer.h"

namespace qmbd {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t PLD_VERSION = 7;
// Sample sets are converted in chunks of at most this many, which is the size of the volts and
// words buffers.
constexpr size_t CHUNK_SETS = 65536;  // sample sets produced at a time
// The module's memory: the frame being filled and the one held add up to no more than this many
// words waiting for the client (one frame at the cap, with its start event).
constexpr size_t BUFFER_WORDS = QMB187_FRAME_CAP + 1;
// This is also the threshold beyond which a wait for room counts as a stall that restarts the
// pacer.
constexpr auto ROOM_POLL = std::chrono::milliseconds(1);

}  // namespace

Qmb187Sim::Qmb187Sim(const BenchModule& desc, std::shared_ptr<SimContext> context)
    : spec_(desc), context_(context), link_(context) {
    const qmb187::Qmb187Settings settings = qmb187::qmb187Settings(desc);
    inputs_ = settings.inputs;
    fpgaLoaded_ = settings.fpgaLoaded;
    // An FPGA loaded from the bench reports the same version as the fpga admin command sets.
    if (fpgaLoaded_) fpgaVersion_ = 0x0213;
}

// The stream thread is joined before any member it uses is destroyed.
Qmb187Sim::~Qmb187Sim() { stopStream(); }

qmb187::InputSignal Qmb187Sim::input(int channel) const {
    std::lock_guard<std::mutex> g(m_);
    // at() throws std::out_of_range for a channel other than 0 or 1.
    return inputs_.at(channel);
}

void Qmb187Sim::setInput(int channel, const qmb187::InputSignal& signal) {
    std::lock_guard<std::mutex> g(m_);
    inputs_.at(channel) = signal;
}

void Qmb187Sim::setFaults(const Faults& faults) {
    std::lock_guard<std::mutex> g(m_);
    faults_ = faults;
}

void Qmb187Sim::setUnpaced(bool unpaced) {
    std::lock_guard<std::mutex> g(m_);
    unpaced_ = unpaced;
}

bool Qmb187Sim::fpgaLoaded() const {
    std::lock_guard<std::mutex> g(m_);
    return fpgaLoaded_;
}

bool Qmb187Sim::running() const {
    std::lock_guard<std::mutex> g(m_);
    return streaming_;
}

uint32_t Qmb187Sim::framesBegun() const {
    std::lock_guard<std::mutex> g(m_);
    return framesBegun_;
}

void Qmb187Sim::attach(std::shared_ptr<WordSink> sink) { link_.attach(std::move(sink)); }

// Stops the stream first, then drops any partial FPGA load so the next client starts its load
// over, and only then detaches the link.
void Qmb187Sim::detach() {
    stopStream();
    {
        std::lock_guard<std::mutex> g(m_);
        load_ = Load{};
    }
    link_.detach();
}

uint32_t Qmb187Sim::answer(uint32_t code, uint32_t data) const {
    return qmb187_command(code, spec_.slot, data);
}

uint32_t Qmb187Sim::error(uint32_t code, uint32_t err) const {
    (void)code;
    // Error replies carry the error number under QMB187_REPLY_ERROR; the failing command's code is
    // not echoed.
    return qmb187_command(QMB187_REPLY_ERROR, spec_.slot, err);
}

void Qmb187Sim::onWords(const uint32_t* words, size_t count) {
    link_.answerWords(words, count, [this](uint32_t word, std::vector<uint32_t>& answers) {
        handle(word, answers);
    });
}

void Qmb187Sim::handle(uint32_t word, Answers& answers) {
    if (!qmb187_is_answer(word)) return;  // the module takes commands only
    const uint32_t code = qmb187_word_code(word);
    const uint32_t data = qmb187_word_data(word);
    if (qmb187_word_slot(word) != spec_.slot) {
        answers.push_back(error(code, QMB187_ERR_SLOT));
        return;
    }
    // STOP and START are handled before taking m_ because stopStream and start lock it themselves,
    // and std::mutex is not recursive. STOP answers 0 even when nothing runs.
    if (code == QMB187_CMD_STOP) {
        stopStream();
        link_.dropQueuedData();
        answers.push_back(answer(code, 0));
        return;
    }
    if (code == QMB187_CMD_START) {
        start(answers);
        return;
    }
    std::lock_guard<std::mutex> g(m_);
    switch (code) {
    case QMB187_CMD_IDENTIFY:
        answers.push_back(answer(code, PLD_VERSION | (fpgaLoaded_ ? 0x100u : 0u)));
        break;
    case QMB187_CMD_READ_SERIAL: {
        char text[16] = {};
        // The serial is cut or zero-padded to 16 bytes and sent as eight words of two characters
        // each, low byte first; "AB" gives a first word of 0x4241.
        std::memcpy(text, spec_.serial.data(), std::min<size_t>(spec_.serial.size(), sizeof text));
        for (int i = 0; i < 8; ++i)
            answers.push_back(answer(code, static_cast<uint8_t>(text[2 * i]) |
                                               static_cast<uint8_t>(text[2 * i + 1]) << 8));
        break;
    }
    case QMB187_CMD_FPGA_VERSION:
        answers.push_back(fpgaLoaded_ ? answer(code, fpgaVersion_)
                                      : error(code, QMB187_ERR_NO_FPGA));
        break;
    case QMB187_CMD_FPGA_BEGIN:
    case QMB187_CMD_FPGA_DATA:
    case QMB187_CMD_FPGA_BLOCK_END:
    case QMB187_CMD_FPGA_END: fpgaWord(code, data, answers); break;
    case QMB187_CMD_CFG_CHANNEL: {
        // Data layout: bit 12 selects the channel, bit 8 enables it, bits 4 to 7 hold the range
        // and bits 0 to 3 the mode. For example, 0x1131 enables channel 1 on range 3 in mode 1.
        const int ch = (data >> 12) & 1;
        pending_.enabled[ch] = (data >> 8) & 1;
        pending_.range[ch] = (data >> 4) & 0xF;
        pending_.mode[ch] = data & 0xF;
        break;
    }
    case QMB187_CMD_CFG_FRAME_LO:
        // Each half replaces only its own 16 bits, so LO and HI can come in either order.
        pending_.frameSize = (pending_.frameSize & 0xFFFF0000u) | data;
        break;
    case QMB187_CMD_CFG_FRAME_HI:
        pending_.frameSize = (pending_.frameSize & 0xFFFFu) | data << 16;
        break;
    case QMB187_CMD_CFG_START:
        pending_.startMode = data & 0xFF;
        pending_.dataFormat = data >> 8;
        break;
    case QMB187_CMD_CFG_DIVIDER: pending_.divider = data; break;
    case QMB187_CMD_CFG_AUX:
        pending_.word90 = data & 0xFF;
        pending_.word94 = data >> 8;
        break;
    case QMB187_CMD_CFG_APPLY: applyConfig(answers); break;
    case QMB187_CMD_FRAME_START:
        if (!streaming_) {
            answers.push_back(error(code, QMB187_ERR_NOT_RUNNING));
        } else {
            // The request is counted and the thread woken; in software start mode, each counted
            // request lets exactly one frame begin.
            ++frameRequests_;
            cv_.notify_all();
            answers.push_back(answer(code, 0));
        }
        break;
    case QMB187_CMD_ZERO_MEASURE: {
        if (streaming_) {
            answers.push_back(error(code, QMB187_ERR_BUSY));
        } else if (!fpgaLoaded_) {
            answers.push_back(error(code, QMB187_ERR_NO_FPGA));
        } else if (faults_.failZero > 0) {
            --faults_.failZero;
            answers.push_back(error(code, QMB187_ERR_ZERO));
        } else {
            // The low nibble is channel 0's range and the next nibble channel 1's. Each offset
            // goes out as a 16-bit two's-complement code; at a step of FS / 2^23, 0.2 % of full
            // scale is about 16777 codes, which fits.
            const int ranges[2] = {static_cast<int>(data & 0xF), static_cast<int>(data >> 4 & 0xF)};
            for (int ch = 0; ch < 2; ++ch) {
                const int32_t c = qmb187::adcCode(
                    qmb187::zeroOffsetVolts(spec_.serial, ch, ranges[ch]), ranges[ch]);
                answers.push_back(answer(code, static_cast<uint16_t>(static_cast<int16_t>(c))));
            }
        }
        break;
    }
    default: answers.push_back(error(code, QMB187_ERR_UNKNOWN));
    }
}

void Qmb187Sim::fpgaWord(uint32_t code, uint32_t data, Answers& answers) {
    // During a run, FPGA data words are dropped silently, and the other load words are refused as
    // busy.
    if (streaming_) {
        if (code != QMB187_CMD_FPGA_DATA) answers.push_back(error(code, QMB187_ERR_BUSY));
        return;
    }
    switch (code) {
    case QMB187_CMD_FPGA_BEGIN:
        // A BEGIN unloads the FPGA and the configuration before its count is checked, so even a
        // refused BEGIN leaves the module unloaded.
        fpgaLoaded_ = false;
        fpgaVersion_ = 0;
        configured_ = false;
        load_ = Load{};
        if (data == 0 || data > QMB187_FPGA_MAX_BLOCKS) {
            answers.push_back(error(code, QMB187_ERR_IMAGE));
            return;
        }
        load_.active = true;
        load_.blocks = static_cast<int>(data);
        answers.push_back(answer(code, data));
        return;
    case QMB187_CMD_FPGA_DATA:
        // Collection stops at two bytes past a block, enough for an overlong block to fail the
        // size test at BLOCK_END without the buffer growing without bound.
        if (load_.active && load_.block.size() < QMB187_FPGA_BLOCK_BYTES + 2) {
            load_.block.push_back(static_cast<uint8_t>(data));
            load_.block.push_back(static_cast<uint8_t>(data >> 8));
        }
        return;
    case QMB187_CMD_FPGA_BLOCK_END: {
        const bool whole = load_.block.size() == QMB187_FPGA_BLOCK_BYTES;
        if (!load_.active || !whole || load_.done >= load_.blocks ||
            qmb187_block_sum(load_.block.data(), QMB187_FPGA_BLOCK_BYTES) != data) {
            // Any bad block abandons the whole load, so the next block needs a fresh BEGIN.
            load_ = Load{};
            answers.push_back(error(code, QMB187_ERR_IMAGE));
            return;
        }
        // The first block holds the header: a little-endian magic in bytes 0 to 3, the version in
        // bytes 4 and 5, and the block count in bytes 6 and 7, which must equal BEGIN's. A bad
        // header is noticed only at END.
        if (load_.done == 0) {
            const uint8_t* b = load_.block.data();
            const uint32_t magic =
                b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
            load_.version = static_cast<uint16_t>(b[4] | b[5] << 8);
            load_.headerOk = magic == QMB187_FPGA_MAGIC && (b[6] | b[7] << 8) == load_.blocks;
        }
        ++load_.done;
        load_.block.clear();
        answers.push_back(answer(code, data));
        return;
    }
    case QMB187_CMD_FPGA_END: {
        const bool complete = load_.active && load_.headerOk && load_.done == load_.blocks;
        const uint16_t version = load_.version;
        // The load state is cleared whatever END answers.
        load_ = Load{};
        if (!complete) {
            answers.push_back(error(code, QMB187_ERR_IMAGE));
        } else if (faults_.failFpga > 0) {
            // The fail-fpga fault spends one count per complete image, so an image that fails its
            // own checks does not use it up.
            --faults_.failFpga;
            answers.push_back(error(code, QMB187_ERR_LOAD));
        } else {
            fpgaLoaded_ = true;
            fpgaVersion_ = version;
            answers.push_back(answer(code, version));
        }
        return;
    }
    }
}

void Qmb187Sim::applyConfig(Answers& answers) {
    const uint32_t code = QMB187_CMD_CFG_APPLY;
    if (streaming_) {
        answers.push_back(error(code, QMB187_ERR_BUSY));
    } else if (!fpgaLoaded_) {
        answers.push_back(error(code, QMB187_ERR_NO_FPGA));
    } else if (faults_.failSetAdc > 0) {
        --faults_.failSetAdc;
        answers.push_back(error(code, QMB187_ERR_CONFIG));
    } else if (const uint32_t e = qmb187_config_check(&pending_)) {
        answers.push_back(error(code, e));
    } else {
        // pending_ is kept, so later CFG words change it on top of what was just applied.
        applied_ = pending_;
        configured_ = true;
        answers.push_back(answer(code, 0));
    }
}

void Qmb187Sim::start(Answers& answers) {
    const uint32_t code = QMB187_CMD_START;
    Plan plan;
    {
        std::lock_guard<std::mutex> g(m_);
        if (streaming_) {
            answers.push_back(error(code, QMB187_ERR_BUSY));
            return;
        }
        if (!fpgaLoaded_) {
            answers.push_back(error(code, QMB187_ERR_NO_FPGA));
            return;
        }
        if (!configured_) {
            answers.push_back(error(code, QMB187_ERR_NOT_CONFIGURED));
            return;
        }
        if (faults_.failStart > 0) {
            --faults_.failStart;
            answers.push_back(error(code, QMB187_ERR_START));
            return;
        }
        plan.config = applied_;
        plan.inputs = inputs_;
        // The paced rate is the sampling frequency at the applied divider times the context's
        // speed.
        plan.rate = unpaced_ ? StreamPacer::UNPACED
                             : qmb187_frequency(applied_.divider) * context_->speed();
        plan.faults = faults_;
        // runs_ gives each run a new seed that still follows from the serial and the run number
        // alone, so a sequence of runs repeats.
        plan.seed = qmb187::serialSeed(spec_.serial) + runs_++;
        frameRequests_ = 0;
        framesBegun_ = 0;
        streaming_ = true;
    }
    // The echo goes out before the first frame, so the client finds it ahead of the data.
    answers.push_back(answer(code, 0));
    link_.sendAnswers(answers);
    // stream_ is set under m_ so that stopStream, which moves it out under the same lock, finds
    // the thread.
    std::lock_guard<std::mutex> g(m_);
    stream_ = std::thread([this, plan] { streamLoop(plan); });
}

// The thread is taken out under the lock but joined outside it, because the stream loop locks m_
// to finish and a join under the lock would deadlock.
void Qmb187Sim::stopStream() {
    std::thread t;
    {
        std::lock_guard<std::mutex> g(m_);
        streaming_ = false;
        cv_.notify_all();
        t = std::move(stream_);
    }
    if (t.joinable()) t.join();
}

// Waits until no more than `queued` data words are waiting and the link has room for `send`; false
// means the run was stopped.
bool Qmb187Sim::waitForRoom(size_t queued, size_t send) {
    std::unique_lock<std::mutex> lock(m_);
    // The connection's own bound may be below the module's memory: the module then holds its
    // samples back rather than have the connection drop them.
    while (streaming_ && (link_.queuedData() > queued || link_.dataRoom() < send))
        cv_.wait_for(lock, ROOM_POLL);
    return streaming_;
}

bool Qmb187Sim::sleepUntil(Clock::time_point until) {
    std::unique_lock<std::mutex> lock(m_);
    // Returns early when the run stops, with false, so the loop can leave at once.
    cv_.wait_until(lock, until, [this] { return !streaming_; });
    return streaming_;
}

void Qmb187Sim::streamLoop(Plan plan) {
    const qmb187_config_words& c = plan.config;
    std::vector<int> channels;
    for (int ch = 0; ch < 2; ++ch)
        if (c.enabled[ch]) channels.push_back(ch);
    const size_t count = channels.size();
    // Only enabled channels produce samples, interleaved; a frame of 1000 sets on both channels is
    // 2000 words.
    const size_t frameWords = c.frameSize * count;
    const double sampleRate = qmb187_frequency(c.divider);
    std::vector<qmb187::SignalSource> sources;
    std::vector<double> zero;
    for (int ch : channels) {
        // seed * 2 + ch keeps the two channels' noise apart within a run and between runs.
        sources.emplace_back(plan.inputs[ch], sampleRate,
                             plan.seed * 2 + static_cast<uint64_t>(ch));
        zero.push_back(qmb187::zeroOffsetVolts(spec_.serial, ch, c.range[ch]));
    }
    std::vector<std::vector<double>> volts(count, std::vector<double>(CHUNK_SETS));
    std::vector<uint32_t> words(CHUNK_SETS * count);
    uint64_t wordsSent = 0;
    uint32_t frame = 0;
    StreamPacer pacer(plan.rate, CHUNK_SETS, Clock::now());
    // START_NONE produces a continuous stream without start-of-frame events.
    const bool frames = c.startMode != QMB187_START_NONE;

    while (true) {
        if (c.startMode == QMB187_START_SOFTWARE) {
            std::unique_lock<std::mutex> lock(m_);
            cv_.wait(lock, [this] { return !streaming_ || frameRequests_ > 0; });
            if (!streaming_) return;
            --frameRequests_;
        }
        // The module holds one frame: the next starts only once the client has room for it.
        const auto before = Clock::now();
        // Waiting until at most one frame is queued models a module that holds a single frame. A
        // wait longer than ROOM_POLL restarts the pacer, so it does not burst to make up for the
        // time spent blocked.
        if (!waitForRoom(frameWords, 1)) return;
        if (Clock::now() - before > ROOM_POLL)
            pacer = StreamPacer(plan.rate, CHUNK_SETS, Clock::now());
        ++frame;
        // Frames count from 1, so invalid-frame 0 never matches, and K marks exactly the K-th
        // frame of the run.
        const bool invalid = plan.faults.invalidFrame == static_cast<long>(frame);
        if (frames && !plan.faults.noSof) {
            const uint32_t sof = qmb187_event(QMB187_EVENT_SOF, frame);
            link_.sendData(&sof, 1);
        }
        {
            std::lock_guard<std::mutex> g(m_);
            // framesBegun_ advances before the frame's first sample goes out.
            framesBegun_ = frame;
        }
        size_t setsLeft = c.frameSize;
        while (setsLeft > 0) {
            const size_t sets = std::min(pacer.due(Clock::now()), setsLeft);
            if (sets == 0) {
                if (!sleepUntil(pacer.nextDue())) return;
                continue;
            }
            for (size_t k = 0; k < count; ++k) {
                const int ch = channels[k];
                sources[k].next(c.mode[ch], volts[k].data(), sets);
                for (size_t j = 0; j < sets; ++j) {
                    const int32_t code = qmb187::adcCode(volts[k][j] + zero[k], c.range[ch]);
                    // Set j of channel slot k lands at j * count + k, so with two channels the
                    // words alternate between channel 0 and channel 1.
                    words[j * count + k] = qmb187_sample(code, ch, frame, invalid);
                }
            }
            size_t send = sets * count;
            if (plan.faults.stallAfterWords >= 0) {
                const uint64_t allowed = static_cast<uint64_t>(plan.faults.stallAfterWords);
                // The batch is cut to what the stall allows: with stall 1000 and 900 words sent, a
                // batch of 200 shrinks to 100, and to 0 from then on.
                send = wordsSent >= allowed ? 0 : std::min<uint64_t>(send, allowed - wordsSent);
            }
            if (send > 0) {
                // Waiting until no more than BUFFER_WORDS - send are queued keeps the queue plus
                // this batch within the module's memory of one capped frame and its event.
                if (!waitForRoom(BUFFER_WORDS - send, send)) return;
                link_.sendData(words.data(), send);
            }
            wordsSent += send;
            // The pacer is credited with every set produced, including those a stall kept back.
            pacer.produced(sets);
            setsLeft -= sets;
            if (plan.faults.stallAfterWords >= 0 &&
                wordsSent >= static_cast<uint64_t>(plan.faults.stallAfterWords)) {
                // Stalled: nothing more until the run ends.
                std::unique_lock<std::mutex> lock(m_);
                // Only a stop ends the stall; frame requests are ignored.
                cv_.wait(lock, [this] { return !streaming_; });
                return;
            }
        }
    }
}

}  // namespace qmbd
