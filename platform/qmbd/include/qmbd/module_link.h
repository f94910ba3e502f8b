// The channel side of a simulated module: the client connection that has it open, and the
// server's fault switches on the way out (lost or late answers, wrong parity bits, failed writes).
// Thread-safe: the command path and a stream thread may use it at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "qmbd/sim.h"

namespace qmbd {

class ModuleLink {
public:
    explicit ModuleLink(std::shared_ptr<SimContext> context) : context_(std::move(context)) {}

    void attach(std::shared_ptr<WordSink> sink);
    void detach();
    std::shared_ptr<WordSink> sink() const;
    SimContext& context() const { return *context_; }

    // Sends the answers the drop-answers switch lets through, in order, late when the
    // delay-answers switch takes one of them, and clears `answers`.
    void sendAnswers(std::vector<uint32_t>& answers);
    // Acquisition data to the client (dropped when no client has the channel open).
    void sendData(const uint32_t* words, size_t count);
    // Forgets data still queued for the client (acquisition stop).
    void dropQueuedData();
    // Tells the client that words were lost (its receive-buffer overflow flag).
    void reportLost(size_t words);
    // Data words queued for the client and not sent yet (0 without a client).
    size_t queuedData() const;
    // Data words one sendData may carry now without any being dropped (no limit without a client).
    size_t dataRoom() const;

    // `word` with `parityBit` flipped when the corrupt-parity switch takes this answer.
    uint32_t withParityFault(uint32_t word, uint32_t parityBit);
    // True when the fail-eeprom-write switch takes this write.
    bool takeWriteFault();

private:
    std::shared_ptr<SimContext> context_;
    mutable std::mutex m_;
    std::shared_ptr<WordSink> sink_;
};

}  // namespace qmbd
