// Simulated GS-08 calibrator: an instrument model that speaks the real byte stream, and a host
// that serves it on the master side of a pseudo-terminal.
//
//   gs08sim::PtyHost host;                        // owns an Instrument
//   std::string error;
//   if (!host.start(&error)) ...;                 // openpty + service thread
//   host.slavePath();                             // e.g. "/dev/pts/7", what the driver opens
//   host.instrument().sdacOutputVolts();          // voltage at the slow-DAC source terminals
//   host.instrument().setProbe([] { return std::optional<double>(5.0); });
//   host.stop();
//
// The instrument is thread-safe: the service thread, the embedding host (a crate simulator
// wiring module inputs to the source) and test code may call it at the same time.
//
// Measurement model. Every meter and output has true correction coefficients (TrueCoefficients);
// raw codes are produced by inverting them, so a driver that corrects with the true numbers sees
// the exact input, and a correct calibration recovers them. What the voltmeter sees per input:
//   0 the terminals (bench wiring, see Bench)     1 the bench source through the divider
//   2 fast DAC level A                            3, 4 slow DAC outputs 0 and 1
//   5, 6, 7 the ammeter shunt voltage             11 the internal scale reference (-6100 mV)
//   8, 9, 10, 12, 13 internal zeros
// Ammeter modes: 0 no current; 1, 2 the bench current (setBenchCurrentMa); 3 the internal
// calibration current: on ranges 0..2 the shunt gets 0.75 x slow DAC output 0, on ranges 3..7 a
// fixed 0.6 x full-scale current flows. A fresh instrument has TrueCoefficients::typical(), a valid
// coefficient store holding them, the bench on Source and noise of 0.5 codes.
//
// A calibration test at the bench switches the wiring from its progress callback:
//   inst.setBenchSignalMv(SCALE_REFERENCE_MV);    // what "apply a signal" will mean
//   callback: if (auto b = gs08sim::benchAskedFor(text)) inst.setBench(*b);
// The voltmeter scale calibration at the terminals expects SCALE_REFERENCE_MV as the signal; the
// one by internal means on range 1 expects trueCoefficients().rawFullScaleMv(1) as its reference.
// Offsets come back only as exact as the procedure allows: its relative gain error times the zero
// code (about 8.4 million), e.g. some tens of codes for the ammeter ranges 0..2.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gs08sim/protocol.h"

namespace gs08sim {

// Full scales of the instrument's ranges, millivolts (ammeter: milliamperes).
constexpr std::array<double, 4> SDAC_FULL_SCALE_MV = {10000.0, 4096.0, 250.0, 0.0};
constexpr std::array<double, 9> FDAC_FULL_SCALE_MV = {10000.0, 5000.0, 2000.0, 1000.0, 500.0,
                                                      250.0,   200.0,  100.0,  0.0};
constexpr std::array<double, 5> UADC_FULL_SCALE_MV = {12200.0, 6100.0, 625.0, 156.25, 39.0625};
constexpr std::array<double, 8> IADC_FULL_SCALE_MA = {0.7972,  1.5944,  3.1888,  6.3776,
                                                      12.5502, 25.1004, 50.2008, 625.0};
constexpr std::array<double, 8> IADC_SHUNT_OHM = {392, 392, 392, 392, 49.8, 49.8, 49.8, 2};

// Word regions of the instrument memory space (the wire format's memory map).
using gs08proto::A_MODULE_BASE;
using gs08proto::A_MODULE_WORDS;
using gs08proto::BLOCK_WORDS;
using gs08proto::EEPROM_BASE;
using gs08proto::EEPROM_WORDS;
using gs08proto::I_MODULE_BASE;
using gs08proto::M_MODULE_BASE;
using gs08proto::MODULE_PROTECTED_WORDS;
using gs08proto::RAM_BASE;
using gs08proto::RAM_WORDS;
using gs08proto::SMALL_MODULE_WORDS;
using gs08proto::SYSTEM_AREA_BASE;
using gs08proto::SYSTEM_AREA_WORDS;
using gs08proto::U_MODULE_BASE;
constexpr std::size_t REQUEST_LOG_LIMIT = 1 << 20;
using gs08proto::SERVICE_TOKEN;  // 18 characters, sent without terminator

// Status bits the instrument can raise in a reply.
constexpr std::uint16_t STATUS_U_ERROR = 0x04;
constexpr std::uint16_t STATUS_I_ERROR = 0x08;
constexpr std::uint16_t STATUS_E_ERROR = 0x10;
constexpr std::uint16_t STATUS_WRITE_PROTECTED = 0x01;  // a protected word was left unchanged
constexpr std::uint16_t STATUS_BAD_ADDRESS = 0x02;      // block outside every region

// The coefficient store: the system area as bytes (the wire format's layout).
using gs08proto::COEFF_STORE_BYTES;
using gs08proto::COEFF_STORE_DOUBLES;
// Voltmeter inputs with a fixed meaning inside the instrument.
constexpr int UADC_INPUT_TERMINALS = 0, UADC_INPUT_DIVIDER = 1, UADC_INPUT_FDAC = 2;
constexpr int UADC_INPUT_SDAC0 = 3, UADC_INPUT_SDAC1 = 4, UADC_INPUT_SCALE_REFERENCE = 11;
// The internal scale reference on input 11, and the signal the scale calibration at the terminals
// expects the operator to apply: minus the full scale of voltmeter range 1.
constexpr double SCALE_REFERENCE_MV = -6100.0;
// What open voltmeter terminals pick up (Bench::Open).
constexpr double OPEN_TERMINALS_MV = 37.5;

// Byte offsets inside the 39-byte configuration image.
namespace cfg {
constexpr int FDAC_POINTS = 0, FDAC_STEP = 2, FDAC_CLOCK = 4, FDAC_RANGE = 5, FDAC_FILTER = 6;
constexpr int FDAC_CODE_A = 7, FDAC_CODE_B = 9, SDAC_RANGE = 11, SDAC_CODE = 12;
constexpr int UADC_RANGE = 14, UADC_RATE = 15, UADC_INPUT = 17;
constexpr int IADC_RANGE = 18, IADC_RATE = 19, IADC_MODE = 21;
constexpr int MID = 22, BID = 23, A_MODULE_CONTROL = 24;
constexpr int SIZE = 39;
}  // namespace cfg

// Ways to make the next replies go wrong.
enum class Fault {
    NoReply,        // swallow the request
    ShortReply,     // all but the last byte of the reply
    BadChecksum,    // last byte of the reply inverted
    GarbageBefore,  // a few junk bytes, then the whole reply
    StatusBits,     // a good reply whose status word carries `statusBits`
    HangUp,         // close the pseudo-terminal master instead of replying
};

struct FaultSpec {
    Fault kind = Fault::NoReply;
    int command = -1;  // only requests of this code (-1: any)
    int count = 1;     // how many matching replies it spoils (-1: until cleared)
    std::uint16_t statusBits = 0;
    int after = 0;  // matching replies left alone before the first spoilt one
};

// What the operator has connected to the voltmeter terminals (input 0) and to the ammeter.
enum class Bench {
    Source,   // terminals on the slow-DAC output (the normal QMB229 bench wiring)
    Shorted,  // terminals U and U# shorted
    Signal,   // an external signal of benchSignalMv() on the terminals
    Divider,  // slow-DAC output through the external divider onto the terminals
    Open,     // nothing connected: the terminals float at OPEN_TERMINALS_MV
};
using BenchConnection = Bench;

// What an operator prompt asks for at the bench, as a progress callback sees it: prompts begin
// with "!". Shorting the terminals gives Shorted, applying a signal Signal, the source through the
// divider Divider, the source straight onto the terminals Source; any other text gives nothing.
std::optional<Bench> benchAskedFor(const std::string& prompt);

// The correction coefficients that make this particular instrument exact: a meter's raw code,
// multiplied by gain and added to offset, is the ideal code of the true input; a DAC driven with
// gain x ideal code + offset puts out exactly the ideal code's voltage. A correct calibration
// recovers these numbers.
struct TrueCoefficients {
    double dividerRatio = 10.0;
    std::array<double, 5> uadcGain{}, uadcOffset{};
    std::array<double, 8> iadcGain{}, iadcOffset{};
    std::array<std::array<double, 4>, 2> sdacGain{}, sdacOffset{};  // [output][range]
    std::array<std::array<double, 9>, 2> fdacGain{},
        fdacOffset{};  // [set][range]; set 1: filters 1..3

    static TrueCoefficients ideal();    // gains 1, offsets 0, divider 10
    static TrueCoefficients typical();  // small, known errors per range (the default)
    bool usable() const;  // every number finite, every gain and the divider ratio nonzero

    // Millivolts at which the uncorrected voltmeter on `range` reads the full code 16777215: the
    // reference value an internal-means scale calibration of range 1 needs to recover uadcGain[1].
    double rawFullScaleMv(int range) const;

    // The 2048-byte coefficient store image of these coefficients, CRC included.
    std::vector<std::uint8_t> storeImage() const;
    // Decodes a store image; nullopt when it is not 2048 bytes or its CRC does not match.
    static std::optional<TrueCoefficients> fromStoreImage(const std::vector<std::uint8_t>& image);
};

// How new meter samples appear.
struct Pacing {
    bool frozen = false;      // the sample counters never change
    int pollsPerSample = 1;   // a new sample every n-th data poll
    double noiseCodes = 0.0;  // Gaussian noise (sigma, codes) from a fixed seed
    std::uint32_t noiseSeed = 12345;
    double driftCodesPerSample = 0.0;  // added to every new sample, cumulative
    int settlingSamples = 0;           // after a configuration write or a bench change, samples
                                       // that only halve the way to the new value
    int ammeterPollsPerSample = 0;     // the ammeter's own sample rate (0: with the voltmeter)

    static Pacing quiet();  // a new exact sample per poll: no noise, no drift, no lag
};

enum class CoeffStorePreset { Valid, Empty, BadCrc };

// Memory faults for memory tests: the bits of `mask` read as in `value` whatever was written.
struct StuckBits {
    std::uint32_t address;
    std::uint16_t mask;
    std::uint16_t value;
};

class Instrument {
public:
    Instrument();
    ~Instrument();
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    // ---- Wiring for an embedding host (thread-safe) --------------------------------------
    // Voltage now present at the slow-DAC source output terminals (output 0), in volts:
    // 0 when the source range is off (3), else the output of the current code and range
    // with this instrument's true DAC errors.
    double sdacOutputVolts() const;
    // A probe decides what the voltmeter terminals see: when it returns a value (volts), the
    // voltmeter measures that instead of the bench wiring. Called on the service thread with
    // no simulator lock held, so it may call sdacOutputVolts(). An empty function removes it.
    void setProbe(std::function<std::optional<double>()> probe);

    // ---- Protocol -------------------------------------------------------------------------
    struct Reply {
        std::vector<std::uint8_t> bytes;  // what goes on the wire (may be empty)
        int delayMs = 0;                  // wait before sending
        bool hangUp = false;              // close the line instead of sending
    };
    // Handles one request and returns the reply, faults applied.
    Reply process(const Request& request);
    // Convenience for tests and the fuzzer: feed a whole request frame.
    Reply processFrame(const std::uint8_t* frame, std::size_t size);

    // ---- Fault injection ------------------------------------------------------------------
    void injectFault(const FaultSpec& fault);
    void clearFaults();
    void setReplyDelayMs(int ms);  // a slow instrument: every reply waits this long

    // ---- State for tests and hosts --------------------------------------------------------
    std::array<std::uint8_t, cfg::SIZE> configImage() const;
    void setConfigImage(const std::array<std::uint8_t, cfg::SIZE>& image);
    std::uint16_t lastConfigMask() const;
    void setModuleIds(std::uint8_t mid, std::uint8_t bid);  // what the plug-in slot reports
    std::array<std::uint8_t, 128> testReply() const;

    // Log of the codes of every request processed (also those that got a fault).
    // Keeps the newest REQUEST_LOG_LIMIT codes, so an instrument served for days stays small.
    std::vector<int> requestLog() const;
    void clearRequestLog();
    std::uint64_t requestCount() const;

    // Bench wiring and physics.
    void setBench(Bench bench);
    Bench bench() const;
    void setBenchSignalMv(double mv);
    double benchSignalMv() const;
    void setBenchCurrentMa(double ma);  // external current into the ammeter (modes 1, 2)
    // Refused (false, nothing changed) when a number is not finite or a gain or the divider
    // ratio is zero: the model divides by them.
    bool setTrueCoefficients(const TrueCoefficients& coefficients);
    TrueCoefficients trueCoefficients() const;
    void setPacing(const Pacing& pacing);  // also restarts the noise sequence and the drift
    Pacing pacing() const;
    // Voltage the voltmeter input sees now, millivolts (before the meter's own errors).
    double voltmeterInputMv() const;

    // Memory. Over the wire a block write (and a copy) leaves protected words unchanged and
    // answers STATUS_WRITE_PROTECTED unless a service token came before it; the token covers
    // that one write or copy, block reads between them do not use it up. Words of a block beyond
    // a region (the upper half of a 64-word module block) are ignored; a block with no word in
    // any region answers STATUS_BAD_ADDRESS and reads as 0xFFFF.
    std::uint16_t readWord(std::uint32_t address) const;
    void writeWord(std::uint32_t address,
                   std::uint16_t value);  // backdoor: ignores protection and faults
    void presetCoefficientStore(CoeffStorePreset preset);  // Valid holds the true coefficients
    void presetCoefficientStore(const TrueCoefficients& stored);  // a valid store holding `stored`
    // What the coefficient store holds now: its 2048 bytes, and the coefficients when the CRC
    // matches.
    std::vector<std::uint8_t> coefficientStoreBytes() const;
    std::optional<TrueCoefficients> storedCoefficients() const;
    // Backdoor range access (no protection, no faults; stuck bits do show on reads). Words
    // outside every region read as 0xFFFF and are not written.
    std::vector<std::uint16_t> readWords(std::uint32_t address, std::size_t count) const;
    void writeWords(std::uint32_t address, const std::vector<std::uint16_t>& words);
    bool systemAreaArmed() const;  // a token is waiting for its block write
    void addStuckBits(const StuckBits& stuck);
    void addUnwritableWord(std::uint32_t address);  // writes to it are lost without a word
    // The k-th block write from now (1 = the next) answers with a corrupt frame, writes nothing
    // and uses up the token. k <= 0 cancels a pending refusal.
    void refuseBlockWrite(int k);
    // The k-th block read from now answers with a corrupt frame (the data are not affected).
    void refuseBlockRead(int k);
    // Counters since construction, for tests of what reached the memory.
    std::uint64_t blockWriteCount() const;   // block writes that were carried out
    std::uint64_t writeEnableCount() const;  // accepted service tokens
    void clearMemoryFaults();

private:
    struct State;
    std::unique_ptr<State> s_;
};

// Serves an Instrument on a pseudo-terminal: openpty, raw mode on the master at once, its own
// slave descriptor kept open (a driver that closes and re-opens the port never causes a hang-up),
// one service thread that parses requests and writes replies.
class PtyHost {
public:
    explicit PtyHost(std::shared_ptr<Instrument> instrument = nullptr);
    ~PtyHost();
    PtyHost(const PtyHost&) = delete;
    PtyHost& operator=(const PtyHost&) = delete;

    bool start(std::string* error);
    std::string slavePath() const;
    // Creates (or replaces) a symbolic link at `path` pointing at the slave; removed by stop().
    bool linkAt(const std::string& path, std::string* error = nullptr);
    void stop();
    bool running() const;
    bool hungUp() const;  // true after a HangUp fault closed the line

    Instrument& instrument();
    std::shared_ptr<Instrument> instrumentPtr() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace gs08sim
