// Simulated QMB229: answers the module's command words, keeps its EEPROM and serial per module
// serial in the state directory, and streams readings of its inputs with per-channel gain and
// offset errors that the stored coefficients correct exactly.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "qmb229_interface_faults.h"
#include "qmb229_settings.h"
#include "qmbd/bench.h"
#include "qmbd/module_link.h"
#include "qmbd/sim.h"
#include "qmbd/state_image.h"
#include "qmbd/stream_pacer.h"

namespace qmbd {

class Qmb229Sim : public SimModule, public ProbeTarget {
public:
    Qmb229Sim(const BenchModule& desc, std::shared_ptr<SimContext> context);
    ~Qmb229Sim() override;

    std::string model() const override { return "QMB229"; }
    // Takes the EEPROM and serial stored for this module serial, when there are any (else the
    // bench's preset stays). False with a message when a stored file does not fit the module.
    bool loadState(std::string* error) override;
    // `preset`, `errors`, `plug` and `interface-fault`.
    std::vector<ModelCommand> adminCommands() override;
    const ProbeTarget* probeTarget() const override { return this; }
    // The reference output of the configured reference.
    double probedMillivolts() const override { return referenceOutputMv(currentReference()); }

    void attach(std::shared_ptr<WordSink> sink) override;
    void detach() override;
    void onWords(const uint32_t* words, size_t count) override;

    // ---- Physics of this module (qmb229_physics.h), for tests and the GS-08 probe ----
    // Raw reading without coefficients: gain * input + offset (mV).
    double gainError(int channel, int range, int reference) const;    // the gain, near 1
    double offsetError(int channel, int range, int reference) const;  // mV
    // Voltage at the module's reference output (mV) for reference 0 (2.5 V) or 1 (5.0 V).
    double referenceOutputMv(int reference) const;
    int currentReference() const;  // of the applied configuration (1 before any)

    // ---- State ----
    int type() const { return settings_.type; }
    std::string serial() const;
    std::vector<uint8_t> eeprom() const;
    // Replaces the EEPROM with a preset ("uncalibrated", "calibrated", "blank") and stores it.
    bool applyPreset(const std::string& preset, std::string* error = nullptr);
    std::string eepromPath() const { return eeprom_.path(); }
    // The test plug on the inputs (qmb229_plugs.h); PLUG_NONE wires them to the calibrator.
    void setPlug(int plug) { plug_ = plug; }
    int plug() const { return plug_; }
    // Arms an interface-test fault (qmb229_interface_faults.h) for the next `count` occasions.
    void armInterfaceFault(int kind, int count) { interfaceFaults_.arm(kind, count); }
    std::string serialPath() const { return serialPath_; }

private:
    struct Channel {
        int index = 0, range = 0, bridge = 0;
    };
    struct Config {
        int mode = 0;
        bool factory = false, ref5V = true, noOffset = false;
        int count = 0;
        std::vector<Channel> channels;
    };
    struct Loaded {  // codes loaded by command words for one logical channel
        bool hasOffset = false, hasScale = false;
        uint32_t offset = 0, scale = 0;
    };
    struct StreamPlan {  // what a stream produces, fixed at its start
        int kind = 1;    // 1 acquisition, 2 interface test
        Config config;
        std::vector<std::pair<uint32_t, uint32_t>> codes;  // offset, scale per logical channel
    };

    using Answers = std::vector<uint32_t>;
    struct CommandRow;
    static const CommandRow* findCommand(uint32_t code);  // null: an unknown command
    void handle(uint32_t word, Answers& answers);
    uint32_t answer(uint32_t code, uint32_t data);
    uint32_t error(uint32_t code);

    // Command handlers (qmb229_commands.cpp), one per row of the command table.
    void readType(uint32_t code, uint32_t data, Answers& answers);
    void configure(uint32_t code, uint32_t data, Answers& answers);
    void configureChannel(uint32_t code, uint32_t data, Answers& answers);
    void applyConfiguration(uint32_t code, uint32_t data, Answers& answers);
    void start(uint32_t code, uint32_t data, Answers& answers);
    void stop(uint32_t code, uint32_t data, Answers& answers);
    void countAnswer(uint32_t code, uint32_t data, Answers& answers);
    void setEepromAddress(uint32_t code, uint32_t data, Answers& answers);
    void readEeprom(uint32_t code, uint32_t data, Answers& answers);
    void bufferEepromByte(uint32_t code, uint32_t data, Answers& answers);
    void commitEeprom(uint32_t code, uint32_t data, Answers& answers);
    void readSerial(uint32_t code, uint32_t data, Answers& answers);
    void unlockSerial(uint32_t code, uint32_t data, Answers& answers);
    void bufferSerialChar(uint32_t code, uint32_t data, Answers& answers);
    void commitSerial(uint32_t code, uint32_t data, Answers& answers);
    void selectLoad(uint32_t code, uint32_t data, Answers& answers);
    void loadValue(uint32_t code, uint32_t data, Answers& answers);
    void startStream(int kind, int rate);
    void stopStream();
    void produceSets(const StreamPlan& plan, size_t sets, std::vector<uint32_t>& out);
    double reading(const Channel& ch, int reference, double inputMv);  // stream thread only
    // What input `ch` sees: the calibrator's source, or what the test plug puts on it.
    double inputOf(const Channel& ch, double sourceMv) const;

    const BenchModule spec_;
    const Qmb229Settings settings_;
    const int slot_;
    std::shared_ptr<SimContext> context_;
    ModuleLink link_;

    mutable std::mutex m_;
    StoredImage eeprom_;
    const std::string serialPath_;
    std::string serial_;
    Config pending_, applied_;
    bool configured_ = false;
    std::array<Loaded, 8> loaded_{};
    int loadBlock_ = -1, loadRegister_ = 0;
    bool valueHighPending_ = false;
    uint32_t valueHigh_ = 0;
    uint32_t eeAddress_ = 0;
    std::vector<uint8_t> writeBuffer_;
    bool serialUnlocked_ = false;
    std::array<char, 16> serialBuffer_{};
    uint32_t answerCounter_ = 0;
    std::atomic<int> plug_{0};
    qmb229::InterfaceFaults interfaceFaults_;

    // Stream (acquisition or interface test); the counters and noise belong to its thread.
    PacedStream stream_;
    std::atomic<int> running_{0};  // 0 idle, 1 acquisition, 2 interface test
    uint32_t sampleCounter_ = 0;
    uint32_t testCounter_ = 0;
    std::mt19937 noise_;
};

}  // namespace qmbd
