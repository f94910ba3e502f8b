// Simulated QMB72: answers the module's command words (identity, serial, mezzanine boards,
// logical channels and gate time, start and stop) and, while running, sends one frame of counts
// per gate time (divided by the server's speed factor, or unpaced: as fast as the client takes
// them): per logical channel the whole
// periods and reference ticks of its input's sine within the gate. Fault switches for tests: no
// boards, a board missing, a failing self-test at open, a stall, a frame cut short.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qmb72_physics.h"
#include "qmbd/bench.h"
#include "qmbd/module_link.h"
#include "qmbd/sim.h"
#include "qmbd/stream_pacer.h"

namespace qmbd {

class Qmb72Sim : public SimModule {
public:
    // Fault switches (admin command `fault`).
    struct Faults {
        bool noBoards = false;       // every position reads empty
        uint32_t missing = 0;        // bit p: the board at position p (0-7) reads empty
        int failOpen = 0;            // the next N identity requests fail the self-test
        long stallAfterFrames = -1;  // a run sends this many frames, then nothing (-1: off)
        long shortFrame = 0;         // frame k of a run (1 = the first) lacks its last word
    };

    Qmb72Sim(const BenchModule& desc, std::shared_ptr<SimContext> context);
    ~Qmb72Sim() override;

    std::string model() const override { return "QMB72"; }
    // `input`, `board`, `fault` and `pace`.
    std::vector<ModelCommand> adminCommands() override;
    void attach(std::shared_ptr<WordSink> sink) override;
    void detach() override;
    void onWords(const uint32_t* words, size_t count) override;

    // ---- For tests and the admin commands ----
    qmb72::Source source(int channel) const;              // channel 0-15
    void setSource(int channel, const qmb72::Source& s);  // counted from the next frame
    void setBoard(int position, const qmb72::Board& b);   // position 0-7, read at the next open
    Faults faults() const;
    void setFaults(const Faults& f);
    void setUnpaced(bool unpaced);  // from the next start
    bool running() const { return running_.load(); }

private:
    struct Plan {  // what a run sends, fixed at its start
        std::vector<uint32_t> lchannels;
        double gateSeconds = 0;
        long stallAfterFrames = -1;
        long shortFrame = 0;
        bool unpaced = false;
    };

    void handle(uint32_t word, std::vector<uint32_t>& answers);
    uint32_t answer(uint32_t code, uint32_t data) const;
    void textAnswers(uint32_t code, const std::string& text, std::vector<uint32_t>& answers) const;
    void boardAnswers(uint32_t position, std::vector<uint32_t>& answers) const;
    void applyConfig(std::vector<uint32_t>& answers);
    void start(std::vector<uint32_t>& answers);
    void stopStream();
    void produce(const Plan& plan, size_t frames, std::vector<uint32_t>& out);

    const BenchModule spec_;
    std::shared_ptr<SimContext> context_;
    ModuleLink link_;
    PacedStream stream_;

    mutable std::mutex m_;
    qmb72::Settings settings_;
    Faults faults_;
    bool unpaced_ = false;
    std::vector<uint32_t> pending_, applied_;
    uint32_t pendingGate_ = 0, appliedGate_ = 0;
    uint32_t pendingLow_ = 0;  // CFG_CHAN_LO waiting for its CFG_CHAN_HI (0: none)
    bool configured_ = false;
    std::atomic<bool> running_{false};

    // Stream thread only.
    uint64_t frame_ = 0;
};

}  // namespace qmbd
