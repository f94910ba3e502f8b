// How the meters deliver samples: a new sample every n-th data poll (or never, when frozen), with
// seeded noise, cumulative drift and a settling lag after the inputs change. Deterministic for a
// given seed so tests can rely on it. Not thread-safe by itself.
#pragma once

#include <cstdint>

#include "gs08sim/gs08sim.h"

namespace gs08sim {

class SampleStream {
public:
    SampleStream();
    void setPacing(const Pacing& pacing);  // restarts noise, drift and the poll count
    const Pacing& pacing() const { return pacing_; }
    // The inputs changed: the next settlingSamples samples only approach the new value.
    void startSettling() { voltmeter_.settleLeft = ammeter_.settleLeft = pacing_.settlingSamples; }
    // One data poll; takes a sample of the given target codes when one is due.
    void poll(double voltmeterTarget, double ammeterTarget);
    // The 16-byte data record: counters and latest codes of both meters.
    void record(std::uint8_t* out) const;

private:
    double gaussian();  // standard normal from the seeded generator (Box-Muller)
    static std::uint32_t toCode(double code);

    struct Meter {
        double shown = 0.0;  // the value the meter has settled to so far, codes
        bool shownValid = false;
        int settleLeft = 0;
        double drift = 0.0;
        std::uint32_t counter = 0;
        std::uint32_t code = 0x800000;
    };
    // One new sample of `meter` moving towards `target`.
    void sample(Meter& meter, double target);

    Pacing pacing_;
    std::uint64_t state_ = 0;  // splitmix64 generator state
    double spare_ = 0.0;
    bool hasSpare_ = false;
    std::uint64_t polls_ = 0;
    Meter voltmeter_, ammeter_;
};

}  // namespace gs08sim
