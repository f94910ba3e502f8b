// Instrument model of the simulated GS-08: configuration, data record, memory space and the
// physics behind the meters. Every public call takes the one state lock; the probe is called
// without it.
#include "gs08sim/gs08sim.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <set>

namespace gs08sim {

namespace {

constexpr double METER_FULL_CODE = 16777215.0;  // 24-bit meters
constexpr double DAC_FULL_CODE = 65535.0;       // 16-bit sources

std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t get24(const std::uint8_t* p) { return p[0] | p[1] << 8 | static_cast<std::uint32_t>(p[2]) << 16; }
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Voltmeter range codes 5..10 alias 0..4 the way the driver reads them; anything else is range 0.
int voltmeterRangeIndex(int code) {
    if (code >= 0 && code <= 4) return code;
    if (code == 5) return 0;
    if (code >= 6 && code <= 10) return code - 6;
    return 0;
}

double clampCode(double code, double full) { return std::min(std::max(code, 0.0), full); }

// A module EEPROM image with a serial number and valid checksums.
std::vector<std::uint16_t> moduleImage(std::size_t words, std::uint8_t prefix, std::uint32_t serial) {
    std::vector<std::uint8_t> bytes(words * 2, 0);
    bytes[0] = prefix;
    bytes[1] = 0x4E;
    put32(&bytes[2], serial);
    for (std::size_t i = 6; i < 31; ++i) bytes[i] = static_cast<std::uint8_t>(i * 3 + prefix);
    bytes[31] = checksum8(bytes.data(), 31);
    for (std::size_t i = 32; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i ^ prefix);
    if (words == A_MODULE_WORDS) {
        bytes[33] = checksum8(&bytes[32], 1);
        bytes[511] = checksum8(&bytes[34], 221);
    }
    std::vector<std::uint16_t> out(words);
    for (std::size_t i = 0; i < words; ++i) out[i] = get16(&bytes[2 * i]);
    return out;
}

}  // namespace

TrueCoefficients TrueCoefficients::ideal() {
    TrueCoefficients t;
    t.dividerRatio = 10.0;
    t.uadcGain.fill(1.0);
    t.iadcGain.fill(1.0);
    for (auto& g : t.sdacGain) g.fill(1.0);
    for (auto& g : t.fdacGain) g.fill(1.0);
    return t;
}

TrueCoefficients TrueCoefficients::typical() {
    TrueCoefficients t = ideal();
    t.dividerRatio = 9.9871;
    for (int r = 0; r < 5; ++r) {
        t.uadcGain[r] = 1.0 + ((r % 2) ? -1.0 : 1.0) * 0.0007 * (r + 1);
        t.uadcOffset[r] = ((r % 2) ? 1.0 : -1.0) * (180.0 + 23.0 * r);
    }
    for (int r = 0; r < 8; ++r) {
        t.iadcGain[r] = 1.0 + ((r % 2) ? 0.0011 : -0.0009) * (1 + r % 3);
        t.iadcOffset[r] = ((r % 2) ? -1.0 : 1.0) * (350.0 + 41.0 * r);
    }
    for (int o = 0; o < 2; ++o)
        for (int r = 0; r < 4; ++r) {
            t.sdacGain[o][r] = 1.0 + ((r + o) % 2 ? -0.0015 : 0.0012) * (1 + r);
            t.sdacOffset[o][r] = ((r + o) % 2 ? 1.0 : -1.0) * (11.0 + 4.0 * r + 3.0 * o);
        }
    for (int s = 0; s < 2; ++s)
        for (int r = 0; r < 9; ++r) {
            t.fdacGain[s][r] = 1.0 + ((r + s) % 2 ? 0.0021 : -0.0017) * (1 + r % 4);
            t.fdacOffset[s][r] = ((r + s) % 2 ? -1.0 : 1.0) * (17.0 + 2.0 * r + 5.0 * s);
        }
    return t;
}

struct Instrument::State {
    mutable std::mutex mutex;

    std::array<std::uint8_t, cfg::SIZE> config{};
    std::uint16_t lastMask = 0;
    std::uint8_t mid = 1, bid = 1;
    std::array<std::uint8_t, 128> test{};
    std::array<std::uint8_t, 176> block3{};

    std::uint32_t uCounter = 0, iCounter = 0, uCode = 0x800000, iCode = 0x800000;
    double uShown = 0x800000, iShown = 0x800000;  // codes the meters show, for settling
    int settleLeft = 0;
    std::uint64_t polls = 0;
    double drift = 0.0;
    std::mt19937 rng{12345};
    std::normal_distribution<double> gauss{0.0, 1.0};

    std::vector<std::uint16_t> ram, eeprom, mModule, uModule, iModule, aModule;
    bool armed = false;
    std::vector<StuckBits> stuck;
    std::set<std::uint32_t> unwritable;
    int refuseCountdown = 0;

    std::deque<FaultSpec> faults;
    int delayMs = 0;
    std::vector<int> log;
    std::uint64_t requests = 0;

    Bench bench = Bench::Source;
    double signalMv = 0.0, benchCurrentMa = 0.0;
    TrueCoefficients truth = TrueCoefficients::typical();
    Pacing pacing;

    std::mutex probeMutex;
    std::function<std::optional<double>()> probe;

    // ---- configuration fields -------------------------------------------------------------
    int u8(int off) const { return config[off]; }
    int u16(int off) const { return get16(&config[off]); }

    // ---- memory ------------------------------------------------------------------------
    std::uint16_t* word(std::uint32_t a) {
        a &= 0xFFFFFF;
        if (a < RAM_BASE + RAM_WORDS) return &ram[a - RAM_BASE];
        if (a >= EEPROM_BASE && a < EEPROM_BASE + EEPROM_WORDS) return &eeprom[a - EEPROM_BASE];
        if (a >= M_MODULE_BASE && a < M_MODULE_BASE + SMALL_MODULE_WORDS) return &mModule[a - M_MODULE_BASE];
        if (a >= U_MODULE_BASE && a < U_MODULE_BASE + SMALL_MODULE_WORDS) return &uModule[a - U_MODULE_BASE];
        if (a >= I_MODULE_BASE && a < I_MODULE_BASE + SMALL_MODULE_WORDS) return &iModule[a - I_MODULE_BASE];
        if (a >= A_MODULE_BASE && a < A_MODULE_BASE + A_MODULE_WORDS) return &aModule[a - A_MODULE_BASE];
        return nullptr;
    }
    static bool isProtected(std::uint32_t a) {
        a &= 0xFFFFFF;
        if (a >= SYSTEM_AREA_BASE && a < SYSTEM_AREA_BASE + SYSTEM_AREA_WORDS) return true;
        return a >= M_MODULE_BASE && (a & 0xFFFFF) < MODULE_PROTECTED_WORDS;
    }
    bool readWord(std::uint32_t a, std::uint16_t* out) {
        std::uint16_t* w = word(a);
        if (!w) {
            *out = 0xFFFF;
            return false;
        }
        std::uint16_t v = *w;
        for (const StuckBits& s : stuck)
            if (s.address == (a & 0xFFFFFF)) v = static_cast<std::uint16_t>((v & ~s.mask) | (s.value & s.mask));
        *out = v;
        return true;
    }
    // Writes one word through the instrument's rules; returns status bits for the reply.
    std::uint16_t writeWordChecked(std::uint32_t a, std::uint16_t v) {
        std::uint16_t* w = word(a);
        if (!w) return STATUS_BAD_ADDRESS;
        if (isProtected(a) && !armed) return STATUS_WRITE_PROTECTED;
        if (unwritable.count(a & 0xFFFFFF)) return 0;  // silently keeps its old content
        *w = v;
        return 0;
    }

    void storeImage(const std::vector<std::uint8_t>& bytes) {
        for (std::uint32_t i = 0; i < SYSTEM_AREA_WORDS; ++i)
            eeprom[SYSTEM_AREA_BASE - EEPROM_BASE + i] = get16(&bytes[2 * i]);
    }
    void storeCoefficients(CoeffStorePreset preset) {
        std::vector<std::uint8_t> bytes = truth.storeImage();
        if (preset == CoeffStorePreset::Empty) std::fill(bytes.begin(), bytes.end(), 0xFF);  // erased EEPROM
        if (preset == CoeffStorePreset::BadCrc) bytes[8] ^= 0x01;  // one bit of the first voltmeter gain
        storeImage(bytes);
    }
    std::vector<std::uint8_t> storeBytes() const {
        std::vector<std::uint8_t> bytes(COEFF_STORE_BYTES);
        for (std::uint32_t i = 0; i < SYSTEM_AREA_WORDS; ++i)
            put16(&bytes[2 * i], eeprom[SYSTEM_AREA_BASE - EEPROM_BASE + i]);
        return bytes;
    }

    // ---- physics ----------------------------------------------------------------------
    double sdacOutputMv(int output) const {
        const int r = u8(cfg::SDAC_RANGE);
        if (r < 0 || r >= 3) return 0.0;
        const double ideal = (u16(cfg::SDAC_CODE) - truth.sdacOffset[output][r]) / truth.sdacGain[output][r];
        return (2.0 * ideal / DAC_FULL_CODE - 1.0) * SDAC_FULL_SCALE_MV[r];
    }
    double fdacOutputMv() const {
        const int r = u8(cfg::FDAC_RANGE);
        if (r < 0 || r >= 8) return 0.0;
        const int set = u8(cfg::FDAC_FILTER) == 0 ? 0 : 1;
        const double ideal = (u16(cfg::FDAC_CODE_A) - truth.fdacOffset[set][r]) / truth.fdacGain[set][r];
        return (2.0 * ideal / DAC_FULL_CODE - 1.0) * FDAC_FULL_SCALE_MV[r];
    }
    int ammeterRange() const {
        const int r = u8(cfg::IADC_RANGE);
        return r < 8 ? r : 0;
    }
    // Voltage over the ammeter shunt: in mode 3 an internal calibration current flows, driven
    // by the slow DAC on the three most sensitive ranges and by an internal source on the others.
    double shuntMv() const {
        const int r = ammeterRange();
        switch (u8(cfg::IADC_MODE)) {
            case 3: return r <= 2 ? 0.75 * sdacOutputMv(0) : 0.6 * IADC_FULL_SCALE_MA[r] * IADC_SHUNT_OHM[r];
            case 1:
            case 2: return benchCurrentMa * IADC_SHUNT_OHM[r];
            default: return 0.0;
        }
    }
    double ammeterCurrentMa() const { return shuntMv() / IADC_SHUNT_OHM[ammeterRange()]; }
    // Source side of the bench wiring (what the divider's input or the terminals get).
    double benchSourceMv(const std::optional<double>& probeVolts) const {
        if (probeVolts) return *probeVolts * 1000.0;
        switch (bench) {
            case Bench::Shorted: return 0.0;
            case Bench::Open: return OPEN_TERMINALS_MV;
            case Bench::Signal: return signalMv;
            case Bench::Source:
            case Bench::Divider: return sdacOutputMv(0);
        }
        return 0.0;
    }
    double terminalsMv(const std::optional<double>& probeVolts) const {
        if (probeVolts) return *probeVolts * 1000.0;
        if (bench == Bench::Divider) return sdacOutputMv(0) / truth.dividerRatio;
        return benchSourceMv(probeVolts);
    }
    double voltmeterInputMv(const std::optional<double>& probeVolts) const {
        switch (u8(cfg::UADC_INPUT)) {
            case 0: return terminalsMv(probeVolts);
            case 1: return benchSourceMv(probeVolts) / truth.dividerRatio;
            case 2: return fdacOutputMv();
            case 3: return sdacOutputMv(0);
            case 4: return sdacOutputMv(1);
            case 5:
            case 6:
            case 7: return shuntMv();
            case 11: return -UADC_FULL_SCALE_MV[1];  // internal scale reference
            default: return 0.0;                     // 8, 9, 10, 12, 13: internal zeros
        }
    }
    double voltmeterRawCode(double mv) const {
        const int r = voltmeterRangeIndex(u8(cfg::UADC_RANGE));
        const double ideal = (mv / UADC_FULL_SCALE_MV[r] + 1.0) * METER_FULL_CODE * 0.5;
        return (ideal - truth.uadcOffset[r]) / truth.uadcGain[r];
    }
    double ammeterRawCode(double ma) const {
        const int r = ammeterRange();
        const double ideal = (ma / IADC_FULL_SCALE_MA[r] + 1.0) * METER_FULL_CODE * 0.5;
        return (ideal - truth.iadcOffset[r]) / truth.iadcGain[r];
    }

    void takeSample(const std::optional<double>& probeVolts) {
        const double uTarget = voltmeterRawCode(voltmeterInputMv(probeVolts));
        const double iTarget = ammeterRawCode(ammeterCurrentMa());
        if (settleLeft > 0) {
            uShown += (uTarget - uShown) * 0.5;
            iShown += (iTarget - iShown) * 0.5;
            --settleLeft;
        } else {
            uShown = uTarget;
            iShown = iTarget;
        }
        drift += pacing.driftCodesPerSample;
        double u = uShown + drift, i = iShown + drift;
        if (pacing.noiseCodes > 0) {
            u += pacing.noiseCodes * gauss(rng);
            i += pacing.noiseCodes * gauss(rng);
        }
        uCode = static_cast<std::uint32_t>(std::lround(clampCode(u, METER_FULL_CODE)));
        iCode = static_cast<std::uint32_t>(std::lround(clampCode(i, METER_FULL_CODE)));
        ++uCounter;
        ++iCounter;
    }

    // ---- commands ---------------------------------------------------------------------
    // Executes one request; returns the reply payload and ORs status bits into *status.
    std::vector<std::uint8_t> execute(const Request& req, const std::optional<double>& probeVolts,
                                      std::uint16_t* status, bool* refused) {
        std::vector<std::uint8_t> out;
        switch (req.code) {
            case 0: return std::vector<std::uint8_t>(test.begin(), test.end());
            case 1: {
                out.assign(config.begin(), config.end());
                out[cfg::MID] = mid;
                out[cfg::BID] = bid;
                return out;
            }
            case 2: {
                lastMask = get16(req.payload.data());
                std::copy_n(req.payload.begin() + 2, cfg::SIZE, config.begin());
                config[cfg::MID] = mid;  // the plug-in slot reports these; the host cannot set them
                config[cfg::BID] = bid;
                settleLeft = pacing.settlingSamples;
                return out;
            }
            case 3: return std::vector<std::uint8_t>(block3.begin(), block3.end());
            case 4: std::copy_n(req.payload.begin(), block3.size(), block3.begin()); return out;
            case 5: {
                ++polls;
                const int every = std::max(1, pacing.pollsPerSample);
                if (!pacing.frozen && polls % static_cast<std::uint64_t>(every) == 0) takeSample(probeVolts);
                out.resize(16);
                put32(&out[0], uCounter);
                put32(&out[4], uCode);
                put32(&out[8], iCounter);
                put32(&out[12], iCode);
                return out;
            }
            case 6: {
                const std::uint32_t a = get24(req.payload.data());
                out.resize(BLOCK_WORDS * 2);
                bool any = false;
                for (std::uint32_t k = 0; k < BLOCK_WORDS; ++k) {
                    std::uint16_t v = 0;
                    any |= readWord(a + k, &v);
                    put16(&out[2 * k], v);
                }
                if (!any) *status |= STATUS_BAD_ADDRESS;
                return out;
            }
            case 7: {
                if (refuseCountdown > 0 && --refuseCountdown == 0) {
                    *refused = true;
                    armed = false;
                    return out;
                }
                const std::uint32_t a = get24(req.payload.data());
                for (std::uint32_t k = 0; k < BLOCK_WORDS; ++k)
                    *status |= writeWordChecked(a + k, get16(&req.payload[3 + 2 * k]));
                armed = false;  // the token covers one block write
                return out;
            }
            case 8: {
                const std::uint32_t src = get24(&req.payload[0]);
                const std::uint32_t dst = get24(&req.payload[3]);
                const std::uint32_t count = get16(&req.payload[6]);
                std::vector<std::uint16_t> words(count);
                for (std::uint32_t k = 0; k < count; ++k) readWord(src + k, &words[k]);
                for (std::uint32_t k = 0; k < count; ++k) *status |= writeWordChecked(dst + k, words[k]);
                armed = false;
                return out;
            }
            case 15: {
                armed = std::equal(req.payload.begin(), req.payload.end(), SERVICE_TOKEN);
                if (!armed) *status |= STATUS_WRITE_PROTECTED;
                return out;
            }
            default: return out;
        }
    }
};

Instrument::Instrument() : s_(std::make_unique<State>()) {
    State& s = *s_;
    auto& c = s.config;
    put16(&c[cfg::FDAC_POINTS], 20000);
    put16(&c[cfg::FDAC_STEP], 0);
    c[cfg::FDAC_CLOCK] = 4;
    c[cfg::FDAC_RANGE] = 8;
    c[cfg::FDAC_FILTER] = 3;
    put16(&c[cfg::FDAC_CODE_A], 32768);
    put16(&c[cfg::FDAC_CODE_B], 32768);
    c[cfg::SDAC_RANGE] = 3;
    put16(&c[cfg::SDAC_CODE], 32768);
    c[cfg::UADC_RANGE] = 0;
    put16(&c[cfg::UADC_RATE], 1920);
    c[cfg::UADC_INPUT] = 0;
    c[cfg::IADC_RANGE] = 0;
    put16(&c[cfg::IADC_RATE], 1920);
    c[cfg::IADC_MODE] = 0;
    c[cfg::MID] = s.mid;
    c[cfg::BID] = s.bid;

    const char id[] = "GS-08 simulator";
    for (std::size_t i = 0; i < s.test.size(); ++i)
        s.test[i] = i < sizeof id ? static_cast<std::uint8_t>(id[i]) : static_cast<std::uint8_t>(i * 7 + 3);
    for (std::size_t i = 0; i < s.block3.size(); ++i) s.block3[i] = static_cast<std::uint8_t>(0xA0 ^ i);

    s.pacing.noiseCodes = 0.5;
    s.rng.seed(s.pacing.noiseSeed);

    s.ram.assign(RAM_WORDS, 0);
    s.eeprom.assign(EEPROM_WORDS, 0xFFFF);
    // A 20000-point sine kept at the start of the EEPROM, as a bench loads it into RAM.
    for (int k = 0; k < 20000; ++k)
        s.eeprom[k] = static_cast<std::uint16_t>(32768 + std::lround(30000.0 * std::sin(2 * M_PI * k / 20000.0)));
    for (std::uint32_t k = 0; k < RAM_WORDS; ++k) s.ram[k] = static_cast<std::uint16_t>(k * 2654435761u >> 16);
    s.mModule = moduleImage(SMALL_MODULE_WORDS, 21, 1001);
    s.uModule = moduleImage(SMALL_MODULE_WORDS, 22, 1002);
    s.iModule = moduleImage(SMALL_MODULE_WORDS, 23, 1003);
    s.aModule = moduleImage(A_MODULE_WORDS, 63, 123456);
    s.storeCoefficients(CoeffStorePreset::Valid);
}

Instrument::~Instrument() = default;

double Instrument::sdacOutputVolts() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->sdacOutputMv(0) / 1000.0;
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
    ++s.requests;
    s.log.push_back(request.code);

    Reply reply;
    reply.delayMs = s.delayMs;

    std::optional<FaultSpec> fault;
    for (auto it = s.faults.begin(); it != s.faults.end(); ++it) {
        if (it->command >= 0 && it->command != request.code) continue;
        fault = *it;
        if (it->count > 0 && --it->count == 0) s.faults.erase(it);
        break;
    }
    if (fault && fault->kind == Fault::HangUp) {
        reply.hangUp = true;
        return reply;
    }
    if (fault && fault->kind == Fault::NoReply) return reply;

    std::uint16_t status = 0;
    bool refused = false;
    std::vector<std::uint8_t> payload = s.execute(request, probeVolts, &status, &refused);
    payload.resize(row.rx >= 3 ? row.rx - 3u : 0u, 0);
    if (fault && fault->kind == Fault::StatusBits) status |= fault->statusBits;
    reply.bytes = buildReply(status, payload.data(), payload.size());
    if (refused) reply.bytes.back() ^= 0xFF;  // the k-th block write answers with a corrupt frame
    if (fault) {
        switch (fault->kind) {
            case Fault::ShortReply: reply.bytes.pop_back(); break;
            case Fault::BadChecksum: reply.bytes.back() ^= 0xFF; break;
            case Fault::GarbageBefore: reply.bytes.insert(reply.bytes.begin(), {0x13, 0x55, 0xAA, 0x00, 0xFF}); break;
            default: break;
        }
    }
    return reply;
}

Instrument::Reply Instrument::processFrame(const std::uint8_t* frame, std::size_t size) {
    Request request;
    if (!parseRequest(frame, size, &request)) return Reply{};
    return process(request);
}

void Instrument::injectFault(const FaultSpec& fault) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    if (fault.count != 0) s_->faults.push_back(fault);
}

void Instrument::clearFaults() {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->faults.clear();
    s_->delayMs = 0;
}

void Instrument::setReplyDelayMs(int ms) {
    std::lock_guard<std::mutex> lock(s_->mutex);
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
    return s_->log;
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
    s_->bench = bench;
}

Bench Instrument::bench() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->bench;
}

void Instrument::setBenchSignalMv(double mv) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->signalMv = mv;
}

double Instrument::benchSignalMv() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->signalMv;
}

void Instrument::setBenchCurrentMa(double ma) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->benchCurrentMa = ma;
}

void Instrument::setTrueCoefficients(const TrueCoefficients& coefficients) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->truth = coefficients;
}

TrueCoefficients Instrument::trueCoefficients() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->truth;
}

void Instrument::setPacing(const Pacing& pacing) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->pacing = pacing;
    s_->rng.seed(pacing.noiseSeed);
    s_->gauss.reset();
    s_->drift = 0.0;
    s_->polls = 0;
}

Pacing Instrument::pacing() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->pacing;
}

double Instrument::voltmeterInputMv() const {
    std::function<std::optional<double>()> probe;
    {
        std::lock_guard<std::mutex> lock(s_->probeMutex);
        probe = s_->probe;
    }
    const std::optional<double> probeVolts = probe ? probe() : std::nullopt;
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->voltmeterInputMv(probeVolts);
}

std::uint16_t Instrument::readWord(std::uint32_t address) const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    std::uint16_t v = 0xFFFF;
    s_->readWord(address, &v);
    return v;
}

void Instrument::writeWord(std::uint32_t address, std::uint16_t value) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    if (std::uint16_t* w = s_->word(address)) *w = value;
}

void Instrument::presetCoefficientStore(CoeffStorePreset preset) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->storeCoefficients(preset);
}

bool Instrument::systemAreaArmed() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->armed;
}

void Instrument::addStuckBits(const StuckBits& stuck) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->stuck.push_back({stuck.address & 0xFFFFFF, stuck.mask, stuck.value});
}

void Instrument::addUnwritableWord(std::uint32_t address) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->unwritable.insert(address & 0xFFFFFF);
}

void Instrument::refuseBlockWrite(int k) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->refuseCountdown = std::max(0, k);
}

void Instrument::clearMemoryFaults() {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->stuck.clear();
    s_->unwritable.clear();
    s_->refuseCountdown = 0;
}

}  // namespace gs08sim
