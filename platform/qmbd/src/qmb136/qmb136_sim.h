// Simulated QMB136: answers the module's command words (qmb136_protocol.h) and streams frames
// of its inputs read with the errors of qmb136_physics.h; counts its self-calibrations.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "qmb136_physics.h"
#include "qmbd/bench.h"
#include "qmbd/command_faults.h"
#include "qmbd/frame_stall.h"
#include "qmbd/module_link.h"
#include "qmbd/sim.h"
#include "qmbd/stream_pacer.h"

namespace qmbd {

// State shared by the command path, the admin commands and the stream thread is either under m_ or
// atomic.
class Qmb136Sim : public SimModule {
public:
    Qmb136Sim(const BenchModule& desc, std::shared_ptr<SimContext> context);
    ~Qmb136Sim() override;

    std::string model() const override { return "QMB136"; }
    // `calibrations`, `input K VOLTS`, `resistor K OHMS`, `fail-command COMMAND N`,
    // `stall FRAMES|off`.
    std::vector<ModelCommand> adminCommands() override;

    void attach(std::shared_ptr<WordSink> sink) override;
    void detach() override;
    void onWords(const uint32_t* words, size_t count) override;

    const qmb136::ModulePhysics& physics() const { return physics_; }
    qmb136::Inputs inputs() const;
    void setInputVolts(int input, double volts);  // input 1-16
    void setResistor(int input, double ohms);     // input 1-8
    // Atomic, so it can be read without m_ while a CALIBRATE runs.
    int selfCalibrations() const { return calibrations_.load(); }

private:
    // One logical channel of a frame, as parsed from a CONFIG_CHANNEL word.
    struct Entry {
        int channel = 0, measure = 0, range = 0;
    };
    // bad records a rejected divider or channel since the last CONFIG and makes CONFIG_APPLY fail
    // even if later words are valid. flags and interval are stored and echoed.
    struct Config {
        uint32_t flags = 0;
        int divider = 0;
        int interval = 0;
        std::vector<Entry> entries;
        bool bad = false;
    };

    using Answers = std::vector<uint32_t>;
    struct CommandRow;
    static const std::vector<CommandRow>& commandRows();
    static std::vector<std::string> commandNames();  // of the fail-command switch

    void handle(uint32_t word, Answers& answers);
    uint32_t answer(uint32_t code, uint32_t data) const;
    uint32_t coefficient(uint32_t set, uint32_t index) const;
    // Command handlers (qmb136_commands.cpp); the callers hold m_ but for stop().
    void readSerial(uint32_t code, uint32_t data, Answers& answers);
    void readCoefficient(uint32_t code, uint32_t data, Answers& answers);
    void configure(uint32_t code, uint32_t data, Answers& answers);
    void configureDivider(uint32_t code, uint32_t data, Answers& answers);
    void configureInterval(uint32_t code, uint32_t data, Answers& answers);
    void configureChannel(uint32_t code, uint32_t data, Answers& answers);
    void applyConfiguration(uint32_t code, uint32_t data, Answers& answers);
    void calibrate(uint32_t code, uint32_t data, Answers& answers);
    void start(uint32_t code, uint32_t data, Answers& answers);
    void stop(uint32_t code, uint32_t data, Answers& answers);
    void startStream();
    void stopStream();
    void produceFrames(size_t frames, std::vector<uint32_t>& out);

    const std::string serial_;
    const int slot_;
    std::shared_ptr<SimContext> context_;
    // Built from context_, so it must stay declared after context_.
    ModuleLink link_;
    const qmb136::ModulePhysics physics_;
    const double noiseVolts_;

    // Guards inputs_, pending_, applied_, configured_ and self_. It is mutable so that inputs()
    // const can lock it.
    mutable std::mutex m_;
    qmb136::Inputs inputs_;
    // Command words edit pending_. Only a successful CONFIG_APPLY copies it into applied_, which
    // calibration and streaming read.
    Config pending_, applied_;
    bool configured_ = false;
    // Self-calibration coefficients for each ADC range; gain 1 and offset 0 until the first
    // CALIBRATE.
    std::array<qmb136::GainOffset, qmb136::RANGES> self_{};
    std::atomic<int> calibrations_{0};
    // Atomic because handle reads it without m_ when it checks for busy commands.
    std::atomic<bool> streaming_{false};
    uint32_t frameCounter_ = 0;  // stream thread only
    std::mt19937 noise_;         // stream thread only
    PacedStream stream_;
    // Built from the same command table that handle searches, so a fault's index names the same
    // row.
    CommandFaults faults_{commandNames()};
    FrameStall stall_;
};

}  // namespace qmbd
