// Pieces shared by the simulated modules: where their words go, what drives their inputs, the
// fault switches that reach into them, and the base class of a simulated module.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qmbd/admin.h"

namespace qmbd {

// The client connection that has the module's channel open.
class WordSink {
public:
    virtual ~WordSink() = default;
    // Answers to commands: never dropped, kept in order with the data.
    virtual void emitAnswers(const uint32_t* words, size_t count) = 0;
    // Waits until the client has read the answers queued for it down to their bound; false once
    // the client is gone (what is left of its words needs no answer). A sink that carries
    // nothing to a client (a test's recorder) has room at once.
    virtual bool waitForAnswerRoom() { return true; }
    // Answers of a slow module: they, and everything after them, reach the client `delayMs`
    // late. A sink that carries nothing to a client (a test's recorder) may take them at once.
    virtual void emitLateAnswers(const uint32_t* words, size_t count, int delayMs) {
        (void)delayMs;
        emitAnswers(words, count);
    }
    // Acquisition data: dropped (and counted as lost) when the client falls too far behind.
    virtual void emitData(const uint32_t* words, size_t count) = 0;
    // Drops the data words still queued for the client (acquisition stop).
    virtual void dropData() = 0;
    // Words the module lost on its side: the client learns of it as of an overflow. A sink
    // that carries no notices to a client (a test's recorder) may ignore it.
    virtual void reportLost(size_t words) { (void)words; }
    // Data words queued and not yet on their way to the client; a model that holds its data
    // until the client has room (a frame buffer) waits on it.
    virtual size_t queuedData() { return 0; }
    // Data words one emitData may carry now without any being dropped; a model that must lose
    // nothing waits until there is room for what it sends.
    virtual size_t dataRoom() { return std::numeric_limits<size_t>::max(); }
};

// What drives the module inputs: the voltage at the GS-08 slow-DAC output, or a fixed value.
class InputSource {
public:
    virtual ~InputSource() = default;
    virtual double millivolts() = 0;
};

class FixedSource : public InputSource {
public:
    explicit FixedSource(double mv = 0.0) : mv_(mv) {}
    double millivolts() override { return mv_.load(); }
    void set(double mv) { mv_.store(mv); }

private:
    std::atomic<double> mv_;
};

// Server-wide simulation settings and fault switches.
class SimContext {
public:
    explicit SimContext(std::string stateDir, double speed = 1.0);

    const std::string& stateDir() const { return stateDir_; }
    double speed() const { return speed_.load(); }
    void setSpeed(double s) { speed_.store(s > 0 ? s : 1.0); }

    double inputMillivolts();
    void setInputSource(std::shared_ptr<InputSource> source);
    std::shared_ptr<InputSource> inputSource();

    // Server clock for time marks, microseconds since start.
    uint32_t timeMarkUs() const;

    // Fault switches counted down by the modules.
    std::atomic<int> corruptParity{0};      // next N answers get a wrong parity bit
    std::atomic<int> failEepromWrite{0};    // next N EEPROM commits fail
    std::atomic<int> eepromWritesFirst{0};  // ... after this many more have gone through
    std::atomic<int> dropAnswers{0};        // next N answers are lost on the way
    std::atomic<int> delayAnswers{0};       // next N answers come answerDelayMs late
    std::atomic<int> answerDelayMs{0};
    static bool takeOne(std::atomic<int>& counter);

private:
    std::string stateDir_;
    std::atomic<double> speed_;
    std::mutex sourceMutex_;
    std::shared_ptr<InputSource> source_;
    std::chrono::steady_clock::time_point start_;
};

// A voltage the GS-08 voltmeter can be put on with the `probe` admin command (a module's
// reference output, for one).
class ProbeTarget {
public:
    virtual ~ProbeTarget() = default;
    virtual double probedMillivolts() const = 0;
};

// One simulated module in a slot. The server knows its modules only through this interface; a
// model's own class lives in its folder under src/ and is made by its registry row.
class SimModule {
public:
    virtual ~SimModule() = default;
    virtual std::string model() const = 0;  // its registry name, as in the bench file
    // Takes the state kept in the state directory for this module, when there is any. False
    // with a message naming the file when a stored file does not fit the module.
    virtual bool loadState(std::string* error) {
        (void)error;
        return true;
    }
    // The model's own admin commands, bound to this module.
    virtual std::vector<ModelCommand> adminCommands() { return {}; }
    // What the GS-08 probe reads when set on this module; null when it has nothing to probe.
    virtual const ProbeTarget* probeTarget() const { return nullptr; }

    virtual void attach(std::shared_ptr<WordSink> sink) = 0;  // channel opened
    virtual void detach() = 0;                                // channel closed: stop everything
    virtual void onWords(const uint32_t* words, size_t count) = 0;
};

// Models whose simulation comes later: they are listed, can be opened, and ignore words.
class SilentModule : public SimModule {
public:
    explicit SilentModule(std::string model) : model_(std::move(model)) {}
    std::string model() const override { return model_; }
    void attach(std::shared_ptr<WordSink>) override {}
    void detach() override {}
    void onWords(const uint32_t*, size_t) override {}

private:
    std::string model_;
};

}  // namespace qmbd
