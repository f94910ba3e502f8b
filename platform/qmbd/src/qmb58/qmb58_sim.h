// Simulated QMB58: answers the module's command words and streams sample sets of its four inputs
// (each a DC level, a sine and noise, or a test mode's level) in the configured format and range,
// with overload marks where an input leaves the scale. Fault switches of its own refuse a
// configuration or stall the stream after a number of words.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "qmb58_physics.h"
#include "qmbd/bench.h"
#include "qmbd/module_link.h"
#include "qmbd/sim.h"
#include "qmbd/stream_pacer.h"

namespace qmbd {

class Qmb58Sim : public SimModule {
public:
    // Slot keys: `modification 1|2` (default 2, with ICP inputs), `firmware N` (0-255, default 3),
    // `signalN DC,AMP,FREQ[,NOISE]` (input N = 1-4; volts, hertz, volts rms).
    Qmb58Sim(const BenchModule& desc, std::shared_ptr<SimContext> context);
    ~Qmb58Sim() override;

    std::string model() const override { return "QMB58"; }
    std::vector<ModelCommand> adminCommands() override;
    void attach(std::shared_ptr<WordSink> sink) override;
    void detach() override;
    void onWords(const uint32_t* words, size_t count) override;

    qmb58::InputSignal signal(int channel) const;
    void setSignal(int channel, const qmb58::InputSignal& signal);
    bool running() const { return running_.load(); }
    // The next `count` APPLY commands are refused (a hardware fault); the stream stops producing
    // after `words` more data words (-1: never), leaving a partial sample set when it falls inside
    // one.
    void failSetAdc(int count) { failSetAdc_.store(count); }
    void stallAfter(long words) { stallBudget_.store(words); }

    // Bench key check of the model's registry row.
    static bool checkSetting(const std::string& key, const std::string& value, std::string* error);

private:
    struct Plan {
        qmb58::ModuleSetting setting;
        std::array<qmb58::InputSignal, 4> signals;
        std::vector<int> channels;  // enabled, ascending
    };

    void handle(uint32_t word, std::vector<uint32_t>& answers);
    uint32_t answer(uint32_t code, uint32_t data) const;
    void startStream();
    void stopStream();
    void produce(const Plan& plan, size_t sets, std::vector<uint32_t>& out);

    const BenchModule spec_;
    std::shared_ptr<SimContext> context_;
    ModuleLink link_;
    PacedStream stream_;
    const bool modification2_;
    const int firmware_;

    mutable std::mutex m_;
    qmb58::ModuleSetting pending_, applied_;
    bool configured_ = false;
    std::array<qmb58::InputSignal, 4> signals_;
    std::atomic<bool> running_{false};
    std::atomic<int> failSetAdc_{0};
    std::atomic<long> stallBudget_{-1};

    // Stream thread only.
    uint64_t sample_ = 0;
    std::mt19937 noise_;
};

}  // namespace qmbd
