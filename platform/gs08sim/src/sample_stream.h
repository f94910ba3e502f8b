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
    void startSettling() { settleLeft_ = pacing_.settlingSamples; }
    // One data poll; takes a sample of the given target codes when one is due.
    void poll(double voltmeterTarget, double ammeterTarget);
    // The 16-byte data record: counters and latest codes of both meters.
    void record(std::uint8_t* out) const;

private:
    double gaussian();  // standard normal from the seeded generator (Box-Muller)
    static std::uint32_t toCode(double code);

    Pacing pacing_;
    std::uint64_t state_ = 0;  // splitmix64 generator state
    double spare_ = 0.0;
    bool hasSpare_ = false;
    std::uint64_t polls_ = 0;
    double drift_ = 0.0;
    int settleLeft_ = 0;
    bool shownValid_ = false;
    double uShown_ = 0.0, iShown_ = 0.0;
    std::uint32_t uCounter_ = 0, iCounter_ = 0;
    std::uint32_t uCode_ = 0x800000, iCode_ = 0x800000;
};

}  // namespace gs08sim
