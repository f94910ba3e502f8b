/*
 * Qmb229Sim simulates one QMB229. onWords passes each incoming word to handle, and the answers go
 * back through link_. START or TEST_START takes a snapshot of the configuration and calibration
 * codes in a StreamPlan, and stream_ then calls produceSets with batches of sets to send. m_
 * guards the configuration, EEPROM, serial and load state shared by command handling and stream
 * setup. running_ (0 idle, 1 acquisition, 2 interface test) decides busy refusals and where faults
 * apply. The EEPROM and serial persist in state files named after the bench serial.
 */
#include "qmb229_sim.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "qmb229_physics.h"
#include "qmb229_plugs.h"
#include "qmb229_protocol.h"

namespace qmbd {

namespace {

constexpr size_t MAX_SETS_PER_BATCH = 4096;

}  // namespace

// The EEPROM falls back to a preset image of the configured type, and the noise generator is
// seeded from the serial, so noisy readings repeat from run to run.
Qmb229Sim::Qmb229Sim(const BenchModule& desc, std::shared_ptr<SimContext> context)
    : spec_(desc),
      settings_(qmb229Settings(desc)),
      slot_(desc.slot),
      context_(std::move(context)),
      link_(context_),
      eeprom_(stateFilePath(context_->stateDir(), "QMB229", desc.serial, "eeprom"),
              qmb229::presetImage(settings_.type, settings_.preset, desc.serial)),
      serialPath_(stateFilePath(context_->stateDir(), "QMB229", desc.serial, "serial")),
      serial_(desc.serial),
      noise_(qmb229::noiseSeed(desc.serial)) {}

// Stopping the stream first means its callback, which captures `this`, is not left running against
// a destroyed object.
Qmb229Sim::~Qmb229Sim() { stopStream(); }

bool Qmb229Sim::loadState(std::string* error) {
    std::lock_guard<std::mutex> g(m_);
    // A state file that does not fit is reported, never replaced: it may be someone's calibration.
    if (!eeprom_.load(std::string("a type ") + qmb229TypeName(type()) + " module", error))
        return false;
    std::vector<uint8_t> text;
    bool found = false;
    if (!readStateFile(serialPath_, &text, &found, error)) return false;
    // Without a serial file the module keeps the serial from its bench description.
    if (!found) return true;
    // Whatever the module took at its commit, it takes again here.
    if (!qmb229_serial_acceptable(reinterpret_cast<const char*>(text.data()), text.size())) {
        if (error)
            *error = serialPath_ + " is not a serial text of 1-16 bytes without control characters";
        return false;
    }
    serial_.assign(text.begin(), text.end());
    return true;
}

std::vector<ModelCommand> Qmb229Sim::adminCommands() {
    return {
        {"preset", "uncalibrated|calibrated|blank",
         [this](const AdminWords& args) {
             if (args.size() != 1)
                 return AdminReply::refused("preset CRATE SLOT uncalibrated|calibrated|blank");
             std::string error;
             if (!applyPreset(args[0], &error)) return AdminReply::refused(error);
             return AdminReply::accepted("preset " + args[0]);
         }},
        {"errors", "CHANNEL(0-7) RANGE(0-7) REF(0-1)",
         [this](const AdminWords& args) {
             // Checks the channel (0-7), range (0-7) and reference (0-1), then reports this
             // serial's gain and offset error to 12 significant digits.
             long ch = 0, range = 0, ref = 0;
             if (args.size() != 3 || !adminInteger(args[0], 0, 7, &ch) ||
                 !adminInteger(args[1], 0, 7, &range) || !adminInteger(args[2], 0, 1, &ref))
                 return AdminReply::refused("errors CRATE SLOT CHANNEL(0-7) RANGE(0-7) REF(0-1)");
             const int c = static_cast<int>(ch), r = static_cast<int>(range),
                       f = static_cast<int>(ref);
             std::ostringstream out;
             out.precision(12);
             out << "gain " << gainError(c, r, f) << " offset_mv " << offsetError(c, r, f);
             return AdminReply::accepted(out.str());
         }},
        {"plug", "none|Z-1|Z-4-350|Z-4-200",
         [this](const AdminWords& args) {
             const int p = args.size() == 1 ? qmb229::plugOfName(args[0]) : -1;
             if (p < 0) return AdminReply::refused("plug CRATE SLOT none|Z-1|Z-4-350|Z-4-200");
             setPlug(p);
             return AdminReply::accepted(std::string("plug ") + qmb229::plugName(p));
         }},
        {"interface-fault", qmb229::interfaceFaultNames() + " N",
         [this](const AdminWords& args) {
             const int kind = args.size() == 2 ? qmb229::interfaceFaultOfName(args[0]) : -1;
             long n = 0;
             // When there are not exactly two words, kind is -1 and `||` stops before args[1] is
             // read. A count of 0 disarms the switch.
             if (kind < 0 || !adminInteger(args[1], 0, 1000000, &n))
                 return AdminReply::refused("interface-fault CRATE SLOT " +
                                            qmb229::interfaceFaultNames() + " N");
             armInterfaceFault(kind, static_cast<int>(n));
             return AdminReply::accepted("interface-fault " + args[0] + " " + args[1]);
         }},
    };
}

// ---- physics ----

double Qmb229Sim::gainError(int channel, int range, int reference) const {
    return qmb229::gainError(spec_.serial, channel, range, reference);
}

double Qmb229Sim::offsetError(int channel, int range, int reference) const {
    return qmb229::offsetError(spec_.serial, channel, range, reference);
}

double Qmb229Sim::referenceOutputMv(int reference) const {
    return qmb229::referenceOutputMv(spec_.serial, reference);
}

int Qmb229Sim::currentReference() const {
    std::lock_guard<std::mutex> g(m_);
    // A module that has not been configured reports reference 1, the 5.0 V reference.
    return configured_ ? (applied_.ref5V ? 1 : 0) : 1;
}

std::string Qmb229Sim::serial() const {
    std::lock_guard<std::mutex> g(m_);
    return serial_;
}

std::vector<uint8_t> Qmb229Sim::eeprom() const {
    std::lock_guard<std::mutex> g(m_);
    return eeprom_.bytes();
}

bool Qmb229Sim::applyPreset(const std::string& preset, std::string* error) {
    if (!isQmb229Preset(preset)) {
        if (error) *error = "unknown preset " + preset;
        return false;
    }
    std::lock_guard<std::mutex> g(m_);
    return eeprom_.replace(qmb229::presetImage(type(), preset, spec_.serial),
                           error);  // not stored: the module keeps what it had
}

// ---- channel ----

void Qmb229Sim::attach(std::shared_ptr<WordSink> sink) {
    // The new connection must not inherit a half-received value pair, buffered EEPROM bytes or a
    // serial unlock.
    link_.attach(std::move(sink));
    std::lock_guard<std::mutex> g(m_);
    valueHighPending_ = false;
    writeBuffer_.clear();
    serialUnlocked_ = false;
}

void Qmb229Sim::detach() {
    stopStream();
    link_.detach();
}

uint32_t Qmb229Sim::answer(uint32_t code, uint32_t data) {
    // Builds the answer word from code, slot and data, then hands it to withParityFault together
    // with QMB229_PARITY_BIT.
    return link_.withParityFault(qmb229_command(code, slot_, data), QMB229_PARITY_BIT);
}

uint32_t Qmb229Sim::error(uint32_t code) { return answer(QMB229_REPLY_ERROR, code); }

void Qmb229Sim::onWords(const uint32_t* words, size_t count) {
    link_.answerWords(words, count, [this](uint32_t word, std::vector<uint32_t>& answers) {
        handle(word, answers);
    });
}

// ---- streaming ----

void Qmb229Sim::startStream(int kind, int rate) {
    // A start while already streaming does nothing; handle refuses it with BUSY anyway.
    if (stream_.running()) return;
    auto plan = std::make_shared<StreamPlan>();
    plan->kind = kind;
    {
        std::lock_guard<std::mutex> g(m_);
        plan->config = applied_;
        // An M3, or a configuration with the 5 V reference, reads set 1; otherwise set 0 is read,
        // matching the sets presetImage writes. Loaded coefficients override the EEPROM codes of
        // channel k, and noOffset forces the middle code. The plan is a copy, so later changes do
        // not reach a running stream.
        const int set = (type() == QMB229_TYPE_M3 || applied_.ref5V) ? 1 : 0;
        for (size_t k = 0; k < applied_.channels.size(); ++k) {
            const Channel& ch = applied_.channels[k];
            auto [off, scale] = qmb229::recordCodes(eeprom_.bytes(), set, ch.range, ch.index);
            if (loaded_[k].hasOffset) off = loaded_[k].offset;
            if (loaded_[k].hasScale) scale = loaded_[k].scale;
            if (applied_.noOffset) off = QMB229_CODE_MID;
            plan->codes.emplace_back(off, scale);
        }
    }
    double perSecond;
    if (kind == 2) {
        // The interface-test rate counts thousands of words per second: a data word of 3 gives
        // 3000 sets per second, before the context's speed factor.
        perSecond = rate * 1000.0;
    } else {
        const int mode = plan->config.mode;
        perSecond = mode == 0   ? QMB229_RATE_MODE0
                    : mode == 1 ? QMB229_RATE_MODE1
                                : QMB229_RATE_MODE2;
    }
    // Both counters start at 0 at each start, so the first test word and the first reading carry
    // 0.
    running_ = kind;
    sampleCounter_ = 0;
    testCounter_ = 0;
    // One output buffer is shared by all batches of this stream and cleared at the start of each.
    auto out = std::make_shared<std::vector<uint32_t>>();
    stream_.start(perSecond * context_->speed(), MAX_SETS_PER_BATCH,
                  [this, plan, out](size_t sets) {
                      out->clear();
                      produceSets(*plan, sets, *out);
                      link_.sendData(out->data(), out->size());
                  });
}

void Qmb229Sim::stopStream() {
    stream_.stop();
    running_ = 0;
}

double Qmb229Sim::reading(const Channel& ch, int reference, double inputMv) {
    double raw = qmb229::rawReadingMv(spec_.serial, ch.index, ch.range, reference, inputMv);
    if (settings_.noiseUv > 0) {
        // The noise setting is in µV, so dividing by 1000 gives mV. The noisy reading is clamped
        // to the same ±1.25 span as the raw one.
        std::normal_distribution<double> n(0.0, settings_.noiseUv / 1000.0);
        raw = std::clamp(raw + n(noise_), -1.25 * qmb229_range_span_mv(ch.range),
                         1.25 * qmb229_range_span_mv(ch.range));
    }
    return raw;
}

double Qmb229Sim::inputOf(const Channel& ch, double sourceMv) const {
    const int plug = plug_;
    // Without a plug each channel sees the source. An open input returns twice the range span,
    // which rawReadingMv clamps to the 1.25-span saturation.
    if (plug == qmb229::PLUG_NONE) return sourceMv;
    double mv = 0.0;
    if (qmb229::plugInputMv(plug, ch.index, ch.bridge, &mv)) return mv;
    // An open input drifts to the top of the range, where the converter saturates.
    return 2.0 * qmb229_range_span_mv(ch.range);
}

void Qmb229Sim::produceSets(const StreamPlan& plan, size_t sets, std::vector<uint32_t>& out) {
    // A test set is a single word carrying testCounter_. LOSE_DATA skips one value, and
    // REPEAT_DATA sends the current value twice: with the counter at 7, the words are 7, 7, then
    // 8.
    if (plan.kind == 2) {
        for (size_t k = 0; k < sets; ++k) {
            if (interfaceFaults_.take(qmb229::IFK_LOSE_DATA)) ++testCounter_;
            if (interfaceFaults_.take(qmb229::IFK_REPEAT_DATA))
                out.push_back(qmb229_test_word(testCounter_));
            out.push_back(qmb229_test_word(testCounter_++));
        }
        return;
    }
    const Config& cfg = plan.config;
    const double input = context_->inputMillivolts();
    for (size_t k = 0; k < sets; ++k) {
        for (size_t c = 0; c < cfg.channels.size(); ++c) {
            const Channel& ch = cfg.channels[c];
            // Each configured channel gives one pair of words carrying its code, its position c in
            // the configuration and sampleCounter_. The counter advances once per set, so every
            // channel of a set shares it.
            double v = reading(ch, cfg.ref5V ? 1 : 0, inputOf(ch, input));
            if (cfg.factory)
                v = qmb229_apply_codes(v, ch.range, plan.codes[c].first, plan.codes[c].second);
            uint32_t pair[2];
            qmb229_encode_pair(qmb229::readingCode(v, ch.range), static_cast<int>(c),
                               sampleCounter_, pair);
            out.push_back(pair[0]);
            out.push_back(pair[1]);
        }
        ++sampleCounter_;
    }
}

}  // namespace qmbd
