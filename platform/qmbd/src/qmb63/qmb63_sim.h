// Simulated QMB63 carrier: answers the carrier's command words (qmb63_protocol.h), reports its
// boards' descriptions and streams frames of their channels at the configured rate.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qmb63_boards.h"
#include "qmbd/bench.h"
#include "qmbd/command_faults.h"
#include "qmbd/frame_stall.h"
#include "qmbd/module_link.h"
#include "qmbd/sim.h"
#include "qmbd/stream_pacer.h"

namespace qmbd {

class Qmb63Sim : public SimModule {
public:
    Qmb63Sim(const BenchModule& desc, std::shared_ptr<SimContext> context);
    ~Qmb63Sim() override;

    std::string model() const override { return "QMB63"; }
    // `board POS CH VALUE`: a channel's value from now on; `fail-command COMMAND N`;
    // `stall FRAMES|off`.
    std::vector<ModelCommand> adminCommands() override;

    void attach(std::shared_ptr<WordSink> sink) override;
    void detach() override;
    void onWords(const uint32_t* words, size_t count) override;

    qmb63::Boards boards() const;
    void setChannelValue(int position, int channel, double value);  // position 1-8, channel 1-2
    int divider() const { return divider_.load(); }

private:
    using Answers = std::vector<uint32_t>;
    struct CommandRow;
    static const std::vector<CommandRow>& commandRows();
    static std::vector<std::string> commandNames();  // of the fail-command switch

    void handle(uint32_t word, Answers& answers);
    uint32_t answer(uint32_t code, uint32_t data) const;
    // Command handlers (qmb63_commands.cpp).
    void readConfig(uint32_t code, uint32_t data, Answers& answers);
    void readDescription(uint32_t code, uint32_t data, Answers& answers);
    void setRate(uint32_t code, uint32_t data, Answers& answers);
    void start(uint32_t code, uint32_t data, Answers& answers);
    void stop(uint32_t code, uint32_t data, Answers& answers);
    void startStream();
    void stopStream();

    const std::string serial_;
    const int slot_;
    std::shared_ptr<SimContext> context_;
    ModuleLink link_;
    mutable std::mutex m_;
    qmb63::Boards boards_;
    std::atomic<int> divider_{0};
    std::atomic<bool> streaming_{false};
    PacedStream stream_;
    CommandFaults faults_{commandNames()};
    FrameStall stall_;
};

}  // namespace qmbd
