// The simulated QMB46: 32 inputs with known signals (DC, sine, noise) read by a 24-bit
// converter that clips at its range, one data word per logical channel per frame at the rate of
// the configured ADC clock, and fault switches for every command and for the data tags.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "qmb46_physics.h"
#include "qmb46_protocol.h"
#include "qmbd/bench.h"
#include "qmbd/frame_stall.h"
#include "qmbd/module_link.h"
#include "qmbd/sim.h"
#include "qmbd/stream_pacer.h"

namespace qmbd::qmb46 {

class Qmb46Sim : public SimModule {
public:
    Qmb46Sim(const BenchModule& desc, std::shared_ptr<SimContext> context);
    ~Qmb46Sim() override;

    std::string model() const override { return "QMB46"; }
    // `signal`, `fail-command`, `stall` and `corrupt-tag`.
    std::vector<ModelCommand> adminCommands() override;

    void attach(std::shared_ptr<WordSink> sink) override;
    void detach() override;
    void onWords(const uint32_t* words, size_t count) override;

    InputSignal signal(int input) const;
    void setSignal(int input, const InputSignal& s);

private:
    struct Config {
        int prescaler = 0, divider = -1, startMode = 0, format = QMB46_DATA_FORMAT, frames = 0;
        int count = 0;
        std::array<int, QMB46_MAX_CHANNELS> table{};  // channel bytes, -1 = not set
    };

    void handle(uint32_t word, std::vector<uint32_t>& answers);
    uint32_t setting(uint32_t code, uint32_t data);  // answer to a SET_* command
    bool configValid(const Config& c) const;
    void startStream();
    void stopStream();
    void produceFrames(const Config& c, size_t frames, std::vector<uint32_t>& out);

    std::shared_ptr<SimContext> context_;
    ModuleLink link_;
    std::string serial_;
    int slot_;

    mutable std::mutex m_;
    std::array<InputSignal, QMB46_INPUTS> signals_;
    Config pending_, applied_;
    bool configured_ = false;
    std::atomic<bool> running_{false};
    std::array<std::atomic<int>, 256> failCommand_{};  // per command code: answers to fail
    std::atomic<int> corruptTags_{0};
    FrameStall stall_;

    // Stream state, used by the stream thread only while it runs.
    PacedStream stream_;
    uint64_t frame_ = 0;
    double frameRate_ = 0;
    std::mt19937 noise_;
    std::normal_distribution<double> normal_{0.0, 1.0};
};

}  // namespace qmbd::qmb46
