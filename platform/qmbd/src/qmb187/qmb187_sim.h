// Simulated QMB187: answers the module's command words (identity, serial, FPGA load by blocks,
// configuration, start and stop, software frame start, zero measurement), and streams frames of
// its two inputs (DC + sine + seeded noise, through the channel's mode and the ADC's own zero
// offset) at 10 MHz or 1 MHz times the server's speed factor, or unpaced. The module holds one
// frame: a frame starts only while at most one frame waits for the client. Fault switches for
// tests: no start of frame, a stall after N words, an invalid frame, forced failures.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qmb187_physics.h"
#include "qmb187_protocol.h"
#include "qmb187_settings.h"
#include "qmbd/bench.h"
#include "qmbd/module_link.h"
#include "qmbd/sim.h"

namespace qmbd {

class Qmb187Sim : public SimModule {
public:
    // Fault switches (admin command `fault`). Counters count down as they fire.
    struct Faults {
        bool noSof = false;         // frames come without their start-of-frame event
        long stallAfterWords = -1;  // after this many sample words of a run, no more (-1: off)
        long invalidFrame = 0;      // frame k (1 = the first of a run) is marked invalid (0: off)
        int failSetAdc = 0;
        int failStart = 0;
        int failZero = 0;
        int failFpga = 0;
    };

    Qmb187Sim(const BenchModule& desc, std::shared_ptr<SimContext> context);
    ~Qmb187Sim() override;

    std::string model() const override { return "QMB187"; }
    // `signal`, `fault`, `fpga` and `pace`.
    std::vector<ModelCommand> adminCommands() override;

    void attach(std::shared_ptr<WordSink> sink) override;
    void detach() override;
    void onWords(const uint32_t* words, size_t count) override;

    // ---- For tests ----
    std::string serial() const { return spec_.serial; }
    qmb187::InputSignal input(int channel) const;
    void setInput(int channel, const qmb187::InputSignal& signal);
    void setFaults(const Faults& faults);
    void setUnpaced(bool unpaced);
    bool fpgaLoaded() const;
    bool running() const;
    // The frames of the current run begun so far; a frame's start event, when it has one, and
    // the start's answer before it have gone to the client by then.
    uint32_t framesBegun() const;

private:
    using Answers = std::vector<uint32_t>;
    struct Load {  // an FPGA load in progress
        bool active = false;
        int blocks = 0, done = 0;
        std::vector<uint8_t> block;
        uint16_t version = 0;
        bool headerOk = false;
    };
    struct Plan {  // what a run streams, fixed at its start
        qmb187_config_words config{};
        std::array<qmb187::InputSignal, 2> inputs{};
        double rate = 0;  // sample sets per second; infinite: unpaced
        Faults faults;
        uint64_t seed = 0;
    };

    void handle(uint32_t word, Answers& answers);
    uint32_t answer(uint32_t code, uint32_t data) const;
    uint32_t error(uint32_t code, uint32_t err) const;
    void fpgaWord(uint32_t code, uint32_t data, Answers& answers);
    void applyConfig(Answers& answers);
    void start(Answers& answers);
    void stopStream();
    void streamLoop(Plan plan);
    // Waits while more than `queued` data words wait for the client, or the connection has no
    // room for `send` more; false when the run ends.
    bool waitForRoom(size_t queued, size_t send);
    // Sleeps until `until` or the end of the run; false when the run ends.
    bool sleepUntil(std::chrono::steady_clock::time_point until);

    const BenchModule spec_;
    std::shared_ptr<SimContext> context_;
    ModuleLink link_;

    mutable std::mutex m_;
    std::condition_variable cv_;
    std::array<qmb187::InputSignal, 2> inputs_;
    bool fpgaLoaded_;
    uint16_t fpgaVersion_ = 0;
    Load load_;
    qmb187_config_words pending_{};
    qmb187_config_words applied_{};
    bool configured_ = false;
    bool unpaced_ = false;
    Faults faults_;
    uint64_t runs_ = 0;
    int frameRequests_ = 0;  // software frame starts not served yet
    uint32_t framesBegun_ = 0;

    std::thread stream_;
    bool streaming_ = false;  // under m_; the stream thread runs while set
};

}  // namespace qmbd
