/*
 * Simulates one QMB136. Command words arriving through onWords pass via the link to handle, and
 * the link sends the answers. START begins a paced stream whose callback, on the pacer's thread,
 * builds frames from a snapshot of the inputs and the applied configuration and sends them as
 * data. m_ guards the state shared by the admin commands, the command handlers and that thread.
 * The destructor and detach stop the stream.
 */
#include "qmb136_sim.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "qmb136_protocol.h"
#include "qmb136_settings.h"

namespace qmbd {

namespace {
constexpr size_t MAX_FRAMES_PER_BATCH = 4096;
}  // namespace

// link_ is built from context_ after the move; this works because the header declares context_
// before link_. The noise generator and physics_ are both seeded from the serial. noiseVolts_
// turns the bench's microvolts into volts.
Qmb136Sim::Qmb136Sim(const BenchModule& desc, std::shared_ptr<SimContext> context)
    : serial_(desc.serial),
      slot_(desc.slot),
      context_(std::move(context)),
      link_(context_),
      physics_(desc.serial),
      noiseVolts_(qmb136NoiseUv(desc) * 1e-6),
      inputs_(qmb136Inputs(desc)),
      noise_(static_cast<uint32_t>(std::hash<std::string>{}(desc.serial))) {}

Qmb136Sim::~Qmb136Sim() { stopStream(); }

// Each lambda checks its argument count and ranges before it touches the module, and echoes the
// arguments back as they were typed.
std::vector<ModelCommand> Qmb136Sim::adminCommands() {
    return {
        {"calibrations", "",
         [this](const AdminWords& args) {
             if (!args.empty()) return AdminReply::refused("calibrations CRATE SLOT");
             return AdminReply::accepted(std::to_string(selfCalibrations()));
         }},
        {"input", "K(1-16) VOLTS",
         [this](const AdminWords& args) {
             long k = 0;
             double v = 0;
             if (args.size() != 2 || !adminInteger(args[0], 1, qmb136::INPUTS, &k) ||
                 !adminReal(args[1], -100.0, 100.0, &v))
                 return AdminReply::refused("input CRATE SLOT K(1-16) VOLTS");
             setInputVolts(static_cast<int>(k), v);
             return AdminReply::accepted("input " + args[0] + " " + args[1]);
         }},
        {"resistor", "K(1-8) OHMS",
         [this](const AdminWords& args) {
             long k = 0;
             double r = 0;
             if (args.size() != 2 || !adminInteger(args[0], 1, qmb136::RES_INPUTS, &k) ||
                 !adminReal(args[1], 0.0, 1e7, &r))
                 return AdminReply::refused("resistor CRATE SLOT K(1-8) OHMS");
             setResistor(static_cast<int>(k), r);
             return AdminReply::accepted("resistor " + args[0] + " " + args[1]);
         }},
        faults_.adminCommand(),
        stall_.adminCommand(),
    };
}

qmb136::Inputs Qmb136Sim::inputs() const {
    std::lock_guard<std::mutex> g(m_);
    return inputs_;
}

void Qmb136Sim::setInputVolts(int input, double volts) {
    std::lock_guard<std::mutex> g(m_);
    inputs_.volts[static_cast<size_t>(input - 1)] = volts;
}

void Qmb136Sim::setResistor(int input, double ohms) {
    std::lock_guard<std::mutex> g(m_);
    inputs_.ohms[static_cast<size_t>(input - 1)] = ohms;
}

void Qmb136Sim::attach(std::shared_ptr<WordSink> sink) { link_.attach(std::move(sink)); }

// Stops the stream first, then releases the sink.
void Qmb136Sim::detach() {
    stopStream();
    link_.detach();
}

uint32_t Qmb136Sim::answer(uint32_t code, uint32_t data) const {
    return qmb136_command(code, slot_, data);
}

void Qmb136Sim::onWords(const uint32_t* words, size_t count) {
    link_.answerWords(words, count, [this](uint32_t word, std::vector<uint32_t>& answers) {
        handle(word, answers);
    });
}

// Indices come in pairs per range: an even index gives the gain (or the forward current), an odd
// one the offset (or the reverse current). For example, index 5 is range 2's offset. Any set other
// than current or factory reads self_, which gives gain and offset codes of 0 until the first
// CALIBRATE.
uint32_t Qmb136Sim::coefficient(uint32_t set, uint32_t index) const {
    const int g = static_cast<int>(index / 2);
    const bool second = index % 2 != 0;
    int32_t code = 0;
    if (set == QMB136_SET_CURRENT) {
        code =
            qmb136::currentCode(second ? physics_.currentReverse(g) : physics_.currentForward(g));
    } else {
        qmb136::GainOffset c =
            set == QMB136_SET_FACTORY ? physics_.factory(g) : self_[static_cast<size_t>(g)];
        code = second ? qmb136::offsetCode(c.offset) : qmb136::gainCode(c.gain);
    }
    return static_cast<uint32_t>(code);
}

void Qmb136Sim::startStream() {
    // Called with m_ held: the stream copies what it needs now.
    if (stream_.running()) return;
    // Frames per second is the conversion rate divided by the frame length. With 3 entries a frame
    // holds 4 words, so a rate R gives R/4 frames per second before the speed factor.
    const double framesPerSecond = qmb136_conversion_rate(static_cast<uint32_t>(applied_.divider)) /
                                   static_cast<double>(applied_.entries.size() + 1);
    frameCounter_ = 0;
    streaming_ = true;
    // The buffer is shared with the callback and cleared at the start of each batch, so it is
    // reused across batches.
    auto out = std::make_shared<std::vector<uint32_t>>();
    stream_.start(framesPerSecond * context_->speed(), MAX_FRAMES_PER_BATCH,
                  [this, out](size_t frames) {
                      out->clear();
                      produceFrames(frames, *out);
                      link_.sendData(out->data(), out->size());
                  });
}

void Qmb136Sim::stopStream() {
    stream_.stop();
    streaming_ = false;
}

// Copies the inputs and configuration under m_ and then builds frames without the lock, so an
// admin change takes effect at the next batch. A stalled frame still advances frameCounter_, so
// the next mark shows the gap. The sigma of 1 only keeps the distribution valid; it is never
// sampled when noiseVolts_ is 0.
void Qmb136Sim::produceFrames(size_t frames, std::vector<uint32_t>& out) {
    qmb136::Inputs in;
    Config config;
    {
        std::lock_guard<std::mutex> g(m_);
        in = inputs_;
        config = applied_;
    }
    std::normal_distribution<double> noise(0.0, noiseVolts_ > 0 ? noiseVolts_ : 1.0);
    const int n = static_cast<int>(config.entries.size());
    for (size_t f = 0; f < frames; ++f) {
        if (!stall_.sendsFrame()) {
            ++frameCounter_;  // its clock runs on
            continue;
        }
        out.push_back(qmb136_frame_mark(frameCounter_++, n));
        for (int k = 0; k < n; ++k) {
            const Entry& e = config.entries[static_cast<size_t>(k)];
            const double extra = noiseVolts_ > 0 ? noise(noise_) : 0.0;
            out.push_back(qmb136_data_word(
                physics_.code(in, e.channel, e.measure, e.range, config.divider, extra), k));
        }
    }
}

}  // namespace qmbd
