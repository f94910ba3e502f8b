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
    // The answers one SEND gathers before they go to the client. One word may ask for thousands
    // of answers (an EEPROM read), and one SEND carries up to a million words: they go out in
    // pieces, each after the client has read the earlier ones down to their bound.
    static constexpr size_t ANSWER_CHUNK_WORDS = 4096;

    explicit ModuleLink(std::shared_ptr<SimContext> context) : context_(std::move(context)) {}

    void attach(std::shared_ptr<WordSink> sink);
    void detach();
    std::shared_ptr<WordSink> sink() const;
    SimContext& context() const { return *context_; }

    // Handles the words of one SEND in order, `handle(word, answers)` adding each word's answers.
    // The answers go out once ANSWER_CHUNK_WORDS have gathered (with `eachWord`, after every
    // word that has any, so they come before the data the word starts) and at the end; after
    // each piece the next words wait for the client to read, so a request holds a bounded amount
    // of memory however many answers it asks for. Handling stops when the client is gone.
    template <class Handle>
    void answerWords(const uint32_t* words, size_t count, Handle&& handle, bool eachWord = false) {
        std::vector<uint32_t> answers;
        for (size_t i = 0; i < count; ++i) {
            handle(words[i], answers);
            if (answers.size() >= ANSWER_CHUNK_WORDS || (eachWord && !answers.empty())) {
                sendAnswers(answers);
                if (!waitForAnswerRoom()) return;
            }
        }
        sendAnswers(answers);
    }
    // Sends the answers the drop-answers switch lets through, in order, late when the
    // delay-answers switch takes one of them, and clears `answers`.
    void sendAnswers(std::vector<uint32_t>& answers);
    // Waits until the client has read its queued answers down to their bound; false once it is
    // gone (true at once without a client).
    bool waitForAnswerRoom() const;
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
