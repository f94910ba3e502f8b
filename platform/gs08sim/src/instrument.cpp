// Instrument model of the simulated GS-08: configuration, data record, memory space and the
// physics behind the meters, behind one state lock. The probe is called without that lock, so
// it may call back into the instrument.
#include "gs08sim/gs08sim.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "base/little_endian.h"
#include "memory_space.h"
#include "meter_model.h"
#include "sample_stream.h"

namespace gs08sim {

namespace {

constexpr double DEFAULT_NOISE_CODES = 0.5;  // a fresh instrument is as noisy as a real one
// Bytes put in front of a reply by Fault::GarbageBefore.
constexpr std::uint8_t GARBAGE[] = {0x13, 0x55, 0xAA, 0x00, 0xFF};

}  // namespace

// The mutex guards every field except probeMutex and probe. The probe has its own lock so it can
// be copied out and called while mutex is not held.
struct Instrument::State {
    mutable std::mutex mutex;

    std::array<std::uint8_t, cfg::SIZE> config{};
    std::uint16_t lastMask = 0;
    // The host cannot change these. They are written back into config after each configuration
    // write (command 2, setConfigImage, setModuleIds).
    std::uint8_t mid = 1, bid = 1;
    std::array<std::uint8_t, 128> test{};
    std::array<std::uint8_t, 176> block3{};

    SampleStream samples;
    MemorySpace memory;

    std::deque<FaultSpec> faults;
    int delayMs = 0;
    std::deque<int> log;  // the newest REQUEST_LOG_LIMIT codes
    std::uint64_t requests = 0;

    BenchWiring wiring;
    TrueCoefficients truth = TrueCoefficients::typical();

    std::mutex probeMutex;
    std::function<std::optional<double>()> probe;

    // Builds a fresh model from the current config, truth and wiring on each call, so every
    // reading reflects the state at that moment.
    MeterModel model() const { return MeterModel(config, truth, wiring); }

    // Reads little-endian byte pairs from bytes, so bytes must hold at least 2 * SYSTEM_AREA_WORDS
    // bytes.
    void storeImage(const std::vector<std::uint8_t>& bytes) {
        for (std::uint32_t i = 0; i < SYSTEM_AREA_WORDS; ++i)
            memory.poke(SYSTEM_AREA_BASE + i, base::unpackLe16(&bytes[2 * i]));
    }
    // Valid stores the CRC-correct image of truth. Empty overwrites every byte with 0xFF. BadCrc
    // flips one bit, so the stored CRC no longer matches and fromStoreImage returns nullopt for
    // it.
    void storeCoefficients(CoeffStorePreset preset) {
        std::vector<std::uint8_t> bytes = truth.storeImage();
        if (preset == CoeffStorePreset::Empty)
            std::fill(bytes.begin(), bytes.end(), 0xFF);  // erased EEPROM
        if (preset == CoeffStorePreset::BadCrc)
            bytes[8] ^= 0x01;  // one bit of the first voltmeter gain
        storeImage(bytes);
    }
    // Inverse of storeImage: packs the system-area words back into little-endian bytes.
    std::vector<std::uint8_t> storeBytes() const {
        std::vector<std::uint8_t> bytes(COEFF_STORE_BYTES);
        for (std::uint32_t i = 0; i < SYSTEM_AREA_WORDS; ++i)
            base::packLe16(&bytes[2 * i], memory.peek(SYSTEM_AREA_BASE + i));
        return bytes;
    }

    // The first fault queued for this command that is due now, counted down.
    std::optional<FaultSpec> takeFault(int code) {
        // Faults are scanned in queue order, and a negative command matches every code. A matching
        // fault with after > 0 is counted down and skipped. For example, after = 2 fires on the
        // third matching request. A fault with a positive count is erased when it reaches zero; a
        // negative count never reaches zero, so that fault fires on every match. The loop returns
        // on the first fault that fires, so faults behind it are not counted down for this
        // request.
        for (auto it = faults.begin(); it != faults.end(); ++it) {
            if (it->command >= 0 && it->command != code) continue;
            if (it->after > 0) {
                --it->after;
                continue;
            }
            const FaultSpec fault = *it;
            if (it->count > 0 && --it->count == 0) faults.erase(it);
            return fault;
        }
        return std::nullopt;
    }

    // Executes one request; returns the reply payload and its status bits.
    std::vector<std::uint8_t> execute(const Request& req, MemorySpace::Outcome* outcome) {
        // process has already checked the payload length against the command row, so the fixed
        // offsets read from p stay inside the payload. Only the memory commands 6, 7, 8 and 15 set
        // outcome; the other codes leave process's default outcome in place.
        std::vector<std::uint8_t> out;
        const std::uint8_t* p = req.payload.data();
        switch (req.code) {
        case 0: return std::vector<std::uint8_t>(test.begin(), test.end());
        case 1: return std::vector<std::uint8_t>(config.begin(), config.end());
        case 2:
            // The mask is only recorded for lastConfigMask. The whole image after it is copied
            // regardless of the mask.
            lastMask = base::unpackLe16(p);
            std::copy_n(p + 2, cfg::SIZE, config.begin());
            config[cfg::MID] = mid;  // the plug-in slot reports these; the host cannot set them
            config[cfg::BID] = bid;
            // A new configuration restarts settling, as a bench rewiring does.
            samples.startSettling();
            return out;
        case 3: return std::vector<std::uint8_t>(block3.begin(), block3.end());
        case 4: std::copy_n(p, block3.size(), block3.begin()); return out;
        case 5: {
            const MeterModel m = model();
            // Advances the sample stream with the model's current raw codes, then writes the
            // 16-byte data record.
            samples.poll(m.voltmeterRawCode(), m.ammeterRawCode());
            out.resize(16);
            samples.record(out.data());
            return out;
        }
        case 6:
            out.resize(BLOCK_WORDS * 2);
            *outcome = memory.readBlock(base::unpackLe24(p), out.data());
            return out;
        case 7: *outcome = memory.writeBlock(base::unpackLe24(p), p + 3); return out;
        case 8:
            *outcome =
                memory.copy(base::unpackLe24(p), base::unpackLe24(p + 3), base::unpackLe16(p + 6));
            return out;
        case 15: *outcome = memory.enableWrite(p, req.payload.size()); return out;
        // An unknown code replies with an empty payload, which process then pads to the row's
        // reply size.
        default: return out;
        }
    }
};

// Sets the power-on configuration, then fills the test and block-3 replies with recognisable
// patterns.
Instrument::Instrument() : s_(std::make_unique<State>()) {
    State& s = *s_;
    auto& c = s.config;
    base::packLe16(&c[cfg::FDAC_POINTS], 20000);
    base::packLe16(&c[cfg::FDAC_STEP], 0);
    c[cfg::FDAC_CLOCK] = 4;
    c[cfg::FDAC_RANGE] = 8;
    c[cfg::FDAC_FILTER] = 3;
    base::packLe16(&c[cfg::FDAC_CODE_A], 32768);
    base::packLe16(&c[cfg::FDAC_CODE_B], 32768);
    c[cfg::SDAC_RANGE] = 3;
    base::packLe16(&c[cfg::SDAC_CODE], 32768);
    c[cfg::UADC_RANGE] = 0;
    base::packLe16(&c[cfg::UADC_RATE], 1920);
    c[cfg::UADC_INPUT] = 0;
    c[cfg::IADC_RANGE] = 0;
    base::packLe16(&c[cfg::IADC_RATE], 1920);
    c[cfg::IADC_MODE] = 0;
    c[cfg::MID] = s.mid;
    c[cfg::BID] = s.bid;

    const char id[] = "GS-08 simulator";
    for (std::size_t i = 0; i < s.test.size(); ++i)
        s.test[i] =
            i < sizeof id ? static_cast<std::uint8_t>(id[i]) : static_cast<std::uint8_t>(i * 7 + 3);
    for (std::size_t i = 0; i < s.block3.size(); ++i)
        s.block3[i] = static_cast<std::uint8_t>(0xA0 ^ i);

    Pacing pacing;
    pacing.noiseCodes = DEFAULT_NOISE_CODES;
    s.samples.setPacing(pacing);
    // Fills the store from typical coefficients, so a fresh instrument holds a store whose CRC
    // checks.
    s.storeCoefficients(CoeffStorePreset::Valid);
}

Instrument::~Instrument() = default;

double Instrument::sdacOutputVolts() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->model().sdacOutputMv(0) / 1000.0;
}

void Instrument::setProbe(std::function<std::optional<double>()> probe) {
    std::lock_guard<std::mutex> lock(s_->probeMutex);
    s_->probe = std::move(probe);
}

Instrument::Reply Instrument::process(const Request& request) {
    const CommandRow row = commandRow(request.code);
    // A request that does not fit its command row never comes off the wire; ignore it.
    if (row.tx < 2 || request.payload.size() != (row.tx > 2 ? row.tx - 3u : 0u)) return Reply{};

    // Ask the probe first, outside the state lock: it may call back into sdacOutputVolts().
    std::optional<double> probeVolts;
    // Only the data-record command (code 5) consults the probe. The probe is copied under
    // probeMutex and called with no lock held.
    if (request.code == 5) {
        std::function<std::optional<double>()> probe;
        {
            std::lock_guard<std::mutex> lock(s_->probeMutex);
            probe = s_->probe;
        }
        if (probe) probeVolts = probe();
    }

    std::lock_guard<std::mutex> lock(s_->mutex);
    State& s = *s_;
    // Counting and logging happen before any fault is taken, so requests that a fault swallows are
    // still recorded.
    ++s.requests;
    s.log.push_back(request.code);
    if (s.log.size() > REQUEST_LOG_LIMIT) s.log.pop_front();  // a long-running host must not grow
    // The probe reading is placed in the live wiring only so that execute's model sees it.
    s.wiring.probeVolts = probeVolts;

    Reply reply;
    reply.delayMs = s.delayMs;
    const std::optional<FaultSpec> fault = s.takeFault(request.code);
    // HangUp and NoReply return before execute, so the command has no effect on the configuration,
    // memory or samples.
    if (fault && fault->kind == Fault::HangUp) {
        reply.hangUp = true;
        return reply;
    }
    if (fault && fault->kind == Fault::NoReply) return reply;

    MemorySpace::Outcome outcome;
    std::vector<std::uint8_t> payload = s.execute(request, &outcome);
    // Cleared after execute, so later model() calls from other methods do not reuse this request's
    // probe value.
    s.wiring.probeVolts.reset();
    // Pads or truncates the payload to row.rx - 3 bytes. When rx is below 3 the payload is empty.
    payload.resize(row.rx >= 3 ? row.rx - 3u : 0u, 0);
    std::uint16_t status = outcome.status;
    if (fault && fault->kind == Fault::StatusBits) status |= fault->statusBits;
    reply.bytes = buildReply(status, payload.data(), payload.size());
    if (outcome.refused)
        reply.bytes.back() ^= 0xFF;  // a refused block answers with a corrupt frame
    if (fault) {
        switch (fault->kind) {
        // Drops the frame's last byte.
        case Fault::ShortReply: reply.bytes.pop_back(); break;
        case Fault::BadChecksum: reply.bytes.back() ^= 0xFF; break;
        case Fault::GarbageBefore:
            reply.bytes.insert(reply.bytes.begin(), std::begin(GARBAGE), std::end(GARBAGE));
            break;
        default: break;
        }
    }
    return reply;
}

Instrument::Reply Instrument::processFrame(const std::uint8_t* frame, std::size_t size) {
    Request request;
    // A frame that does not parse gets an empty Reply, the same as a silent instrument.
    if (!parseRequest(frame, size, &request)) return Reply{};
    return process(request);
}

void Instrument::injectFault(const FaultSpec& fault) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    // A fault with count 0 would never fire, so it is not queued.
    if (fault.count != 0) s_->faults.push_back(fault);
}

void Instrument::clearFaults() {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->faults.clear();
    // Clears the reply delay as well as the queued faults.
    s_->delayMs = 0;
}

void Instrument::setReplyDelayMs(int ms) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    // Negative delays clamp to zero.
    s_->delayMs = std::max(0, ms);
}

std::array<std::uint8_t, cfg::SIZE> Instrument::configImage() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->config;
}

void Instrument::setConfigImage(const std::array<std::uint8_t, cfg::SIZE>& image) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->config = image;
    s_->config[cfg::MID] = s_->mid;
    s_->config[cfg::BID] = s_->bid;
}

std::uint16_t Instrument::lastConfigMask() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->lastMask;
}

// Updates both the remembered ids and the live configuration, so later configuration writes keep
// them.
void Instrument::setModuleIds(std::uint8_t mid, std::uint8_t bid) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->mid = mid;
    s_->bid = bid;
    s_->config[cfg::MID] = mid;
    s_->config[cfg::BID] = bid;
}

std::array<std::uint8_t, 128> Instrument::testReply() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->test;
}

std::vector<int> Instrument::requestLog() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return std::vector<int>(s_->log.begin(), s_->log.end());
}

void Instrument::clearRequestLog() {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->log.clear();
}

std::uint64_t Instrument::requestCount() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->requests;
}

void Instrument::setBench(Bench bench) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    // Only a real change restarts settling. Setting the same bench again leaves the sample stream
    // alone.
    if (s_->wiring.bench != bench) s_->samples.startSettling();  // rewiring is a step on the inputs
    s_->wiring.bench = bench;
}

Bench Instrument::bench() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->wiring.bench;
}

void Instrument::setBenchSignalMv(double mv) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->wiring.signalMv = mv;
}

double Instrument::benchSignalMv() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->wiring.signalMv;
}

void Instrument::setBenchCurrentMa(double ma) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->wiring.currentMa = ma;
}

bool Instrument::setTrueCoefficients(const TrueCoefficients& coefficients) {
    // Rejects unusable coefficients before taking the lock. Only the physics changes; the stored
    // image is untouched, so the store and the truth can differ.
    if (!coefficients.usable()) return false;
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->truth = coefficients;
    return true;
}

TrueCoefficients Instrument::trueCoefficients() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->truth;
}

void Instrument::setPacing(const Pacing& pacing) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->samples.setPacing(pacing);
}

Pacing Instrument::pacing() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->samples.pacing();
}

double Instrument::voltmeterInputMv() const {
    std::function<std::optional<double>()> probe;
    {
        std::lock_guard<std::mutex> lock(s_->probeMutex);
        probe = s_->probe;
    }
    // Uses the same copy-then-call probe pattern as process, but applies the reading to a local
    // copy of the wiring so the shared state is not changed.
    const std::optional<double> probeVolts = probe ? probe() : std::nullopt;
    std::lock_guard<std::mutex> lock(s_->mutex);
    BenchWiring wiring = s_->wiring;
    wiring.probeVolts = probeVolts;
    return MeterModel(s_->config, s_->truth, wiring).voltmeterInputMv();
}

std::uint16_t Instrument::readWord(std::uint32_t address) const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->memory.peek(address);
}

void Instrument::writeWord(std::uint32_t address, std::uint16_t value) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->memory.poke(address, value);
}

std::vector<std::uint16_t> Instrument::readWords(std::uint32_t address, std::size_t count) const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    std::vector<std::uint16_t> words(count);
    for (std::size_t k = 0; k < count; ++k)
        words[k] = s_->memory.peek(static_cast<std::uint32_t>(address + k));
    return words;
}

void Instrument::writeWords(std::uint32_t address, const std::vector<std::uint16_t>& words) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    for (std::size_t k = 0; k < words.size(); ++k)
        s_->memory.poke(static_cast<std::uint32_t>(address + k), words[k]);
}

void Instrument::presetCoefficientStore(CoeffStorePreset preset) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->storeCoefficients(preset);
}

void Instrument::presetCoefficientStore(const TrueCoefficients& stored) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    // Writes these coefficients into the store without changing truth. This lets a test store
    // values that differ from the simulated physics.
    s_->storeImage(stored.storeImage());
}

std::vector<std::uint8_t> Instrument::coefficientStoreBytes() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->storeBytes();
}

std::optional<TrueCoefficients> Instrument::storedCoefficients() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    // Returns nullopt when the stored CRC fails, as it does after the Empty or BadCrc presets.
    return TrueCoefficients::fromStoreImage(s_->storeBytes());
}

bool Instrument::systemAreaArmed() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->memory.armed();
}

void Instrument::addStuckBits(const StuckBits& stuck) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->memory.addStuckBits(stuck);
}

void Instrument::addUnwritableWord(std::uint32_t address) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->memory.addUnwritableWord(address);
}

void Instrument::refuseBlockWrite(int k) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->memory.refuseBlockWrite(k);
}

void Instrument::refuseBlockRead(int k) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->memory.refuseBlockRead(k);
}

std::uint64_t Instrument::blockWriteCount() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->memory.blockWrites();
}

std::uint64_t Instrument::writeEnableCount() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->memory.writeEnables();
}

void Instrument::clearMemoryFaults() {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->memory.clearFaults();
}

}  // namespace gs08sim
