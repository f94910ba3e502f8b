/*
 * Keeps a replaceable word sink behind a mutex and applies the fault switches of the shared
 * SimContext to what goes out. Each forwarding method copies the sink pointer under the lock and
 * then calls it without holding the lock, so a detach on another thread leaves the call working on
 * its own copy. With no sink attached, sends are dropped, waitForAnswerRoom returns true,
 * queuedData returns 0 and dataRoom returns the largest size_t.
 */
#include "qmbd/module_link.h"

#include <algorithm>
#include <limits>

namespace qmbd {

void ModuleLink::attach(std::shared_ptr<WordSink> sink) {
    std::lock_guard<std::mutex> g(m_);
    sink_ = std::move(sink);
}

void ModuleLink::detach() {
    std::lock_guard<std::mutex> g(m_);
    sink_.reset();
}

std::shared_ptr<WordSink> ModuleLink::sink() const {
    std::lock_guard<std::mutex> g(m_);
    return sink_;
}

// Drops answers one at a time as dropAnswers allows, then calls takeOne on delayAnswers once for
// each answer that is left. One hit sends the whole batch late. takeOne comes before || so it is
// called for every answer, even after a hit. The vector is cleared on every path, so callers can
// reuse it.
void ModuleLink::sendAnswers(std::vector<uint32_t>& answers) {
    answers.erase(
        std::remove_if(answers.begin(), answers.end(),
                       [this](uint32_t) { return SimContext::takeOne(context_->dropAnswers); }),
        answers.end());
    bool late = false;
    for (size_t k = 0; k < answers.size(); ++k)
        late = SimContext::takeOne(context_->delayAnswers) || late;
    if (!answers.empty()) {
        if (auto s = sink()) {
            if (late)
                s->emitLateAnswers(answers.data(), answers.size(), context_->answerDelayMs);
            else
                s->emitAnswers(answers.data(), answers.size());
        }
    }
    answers.clear();
}

bool ModuleLink::waitForAnswerRoom() const {
    auto s = sink();
    return !s || s->waitForAnswerRoom();
}

void ModuleLink::sendData(const uint32_t* words, size_t count) {
    if (auto s = sink()) s->emitData(words, count);
}

void ModuleLink::dropQueuedData() {
    if (auto s = sink()) s->dropData();
}

size_t ModuleLink::queuedData() const {
    auto s = sink();
    return s ? s->queuedData() : 0;
}

size_t ModuleLink::dataRoom() const {
    auto s = sink();
    return s ? s->dataRoom() : std::numeric_limits<size_t>::max();
}

uint32_t ModuleLink::withParityFault(uint32_t word, uint32_t parityBit) {
    return SimContext::takeOne(context_->corruptParity) ? word ^ parityBit : word;
}

void ModuleLink::reportLost(size_t words) {
    if (auto s = sink()) s->reportLost(words);
}

bool ModuleLink::takeWriteFault() {
    // The commits let through first are counted only while a fault waits behind them.
    if (context_->failEepromWrite.load() > 0 && SimContext::takeOne(context_->eepromWritesFirst))
        return false;
    return SimContext::takeOne(context_->failEepromWrite);
}

}  // namespace qmbd
