// Sample pacing as a measurement loop sees it through data polls.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "gs08sim/gs08sim.h"
#include "wire_helpers.h"

using namespace gs08sim;
using namespace gs08sim::test;

namespace {

// An instrument showing a fixed signal on the terminals, with the given pacing.
std::unique_ptr<Instrument> signalInstrument(const Pacing& pacing, double mv = 1000.0) {
    auto inst = std::make_unique<Instrument>();
    inst->setBench(Bench::Signal);
    inst->setBenchSignalMv(mv);
    inst->setPacing(pacing);
    return inst;
}

// Each element comes from its own data request frame, so a reply of the wrong length shows up as
// an all-zero record rather than a shorter vector.
std::vector<DataRecord> polls(Instrument& inst, int n) {
    std::vector<DataRecord> out;
    for (int i = 0; i < n; ++i) out.push_back(poll(inst));
    return out;
}

}  // namespace

TEST(SampleStream, CountersAdvanceOncePerSampleDue) {
    struct Case {
        const char* name;
        bool frozen;
        int pollsPerSample;
        int ammeterPollsPerSample;
        std::vector<std::uint32_t> voltmeter, ammeter;  // counters after each of six polls
    };
    // The counters are expected after each of six polls. With 3 polls per sample, the first sample
    // is due on the third poll and the second on the sixth. An ammeter rate of 0 makes the ammeter
    // counter follow the voltmeter's pacing, while a rate of 2 steps it on every second poll.
    const Case cases[] = {
        {"one per poll", false, 1, 0, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        {"every third poll", false, 3, 0, {0, 0, 1, 1, 1, 2}, {0, 0, 1, 1, 1, 2}},
        {"zero counts as one", false, 0, 0, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        {"ammeter at its own rate", false, 1, 2, {1, 2, 3, 4, 5, 6}, {0, 1, 1, 2, 2, 3}},
        {"voltmeter slower than the ammeter", false, 3, 1, {0, 0, 1, 1, 1, 2}, {1, 2, 3, 4, 5, 6}},
        {"frozen", true, 1, 1, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the quiet pacing and changes only the three fields it tests.
        Pacing p = Pacing::quiet();
        p.frozen = c.frozen;
        p.pollsPerSample = c.pollsPerSample;
        p.ammeterPollsPerSample = c.ammeterPollsPerSample;
        auto inst = signalInstrument(p);
        std::vector<std::uint32_t> u, i;
        for (const DataRecord& d : polls(*inst, 6)) {
            u.push_back(d.uCounter);
            i.push_back(d.iCounter);
        }
        EXPECT_EQ(u, c.voltmeter);
        EXPECT_EQ(i, c.ammeter);
    }
}

TEST(SampleStream, FrozenMeterKeepsItsLastCodeWhateverTheInput) {
    auto inst = signalInstrument(Pacing::quiet());
    // This record is taken before the freeze, so every frozen poll must repeat its counter and
    // code even after the signal jumps to -3000 mV.
    const DataRecord before = poll(*inst);
    Pacing frozen = Pacing::quiet();
    frozen.frozen = true;
    inst->setPacing(frozen);
    inst->setBenchSignalMv(-3000.0);
    for (const DataRecord& d : polls(*inst, 5)) {
        EXPECT_EQ(d.uCounter, before.uCounter);
        EXPECT_EQ(d.uCode, before.uCode);
    }
}

TEST(SampleStream, NoiseIsSeededAndOfTheRequestedSize) {
    Pacing p = Pacing::quiet();
    p.noiseCodes = 4.0;
    p.noiseSeed = 77;
    auto a = signalInstrument(p);
    auto b = signalInstrument(p);
    // The reference is a noiseless instrument with the same signal, so each difference from it is
    // pure noise.
    const auto quietCode = polls(*signalInstrument(Pacing::quiet()), 1)[0].uCode;
    const auto sa = polls(*a, 2000);
    const auto sb = polls(*b, 2000);
    double sum = 0, sumSq = 0;
    for (std::size_t k = 0; k < sa.size(); ++k) {
        ASSERT_EQ(sa[k].uCode, sb[k].uCode) << k;  // the same seed gives the same samples
        const double d = static_cast<double>(sa[k].uCode) - quietCode;
        sum += d;
        sumSq += d * d;
    }
    const double mean = sum / sa.size();
    // The population standard deviation is computed as sqrt(E[d²] - mean²) over 2000 samples.
    const double sigma = std::sqrt(sumSq / sa.size() - mean * mean);
    EXPECT_NEAR(mean, 0.0, 0.5);
    EXPECT_NEAR(sigma, 4.0, 0.4);

    // Another seed gives other samples; setting the pacing again restarts the sequence.
    p.noiseSeed = 78;
    auto c = signalInstrument(p);
    const auto sc = polls(*c, 20);
    int same = 0;
    // This counts polls where the other seed happens to give the same code; fewer than 10 of 20
    // are expected.
    for (std::size_t k = 0; k < sc.size(); ++k) same += sc[k].uCode == sa[k].uCode;
    EXPECT_LT(same, 10);
    p.noiseSeed = 77;
    // Reapplying seed 77 must replay the sequence from its first sample.
    a->setPacing(p);
    EXPECT_EQ(poll(*a).uCode, sa[0].uCode);
}

TEST(SampleStream, DriftAccumulatesPerSample) {
    Pacing p = Pacing::quiet();
    p.driftCodesPerSample = 10.0;
    p.pollsPerSample = 2;
    auto inst = signalInstrument(p);
    const double base = polls(*signalInstrument(Pacing::quiet()), 1)[0].uCode;
    const auto s = polls(*inst, 8);
    // With 2 polls per sample, index k has seen (k + 1) / 2 samples, so index 3 expects base + 20.
    // The tolerance 0.51 allows rounding to a whole code.
    for (int k = 1; k < 8; k += 2)  // samples are due on every second poll
        EXPECT_NEAR(s[k].uCode, base + 10.0 * (k + 1) / 2, 0.51) << k;
    // Setting the pacing again starts the drift over.
    inst->setPacing(p);
    // After the reset, index 1 is the first sample, so the drift is back to a single step of 10.
    EXPECT_NEAR(polls(*inst, 2)[1].uCode, base + 10.0, 0.51);
}

TEST(SampleStream, SettlingLagAfterTheInputsChange) {
    Pacing p = Pacing::quiet();
    p.settlingSamples = 3;
    struct Step {
        const char* name;
        std::function<void(Instrument&)> change;
    };
    const Step steps[] = {
        {"configuration write",
         [](Instrument& i) {
             // Switches the voltmeter input to the scale reference through a full configuration
             // image with mask 0.
             auto image = i.configImage();
             image[cfg::UADC_INPUT] = UADC_INPUT_SCALE_REFERENCE;
             writeConfig(i, image);
         }},
        {"bench rewired",
         [](Instrument& i) {
             // Setting the signal first and then rewiring through Shorted makes the new input take
             // effect as a rewiring.
             i.setBenchSignalMv(SCALE_REFERENCE_MV);
             i.setBench(Bench::Shorted);
             i.setBench(Bench::Signal);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        auto i = signalInstrument(p, 0.0);
        const double start = poll(*i).uCode;
        step.change(*i);
        const double target =
            polls(*signalInstrument(Pacing::quiet(), SCALE_REFERENCE_MV), 1)[0].uCode;
        // The jump must exceed 10^6 codes so that each halving step stands far outside the 1-code
        // tolerance.
        ASSERT_GT(std::fabs(target - start), 1e6);
        const auto s = polls(*i, 5);
        // Each settling sample halves the distance; then the meter shows the new value.
        EXPECT_NEAR(s[0].uCode, start + (target - start) * 0.5, 1.0);
        EXPECT_NEAR(s[1].uCode, start + (target - start) * 0.75, 1.0);
        EXPECT_NEAR(s[2].uCode, start + (target - start) * 0.875, 1.0);
        EXPECT_NEAR(s[3].uCode, target, 1.0);
        EXPECT_NEAR(s[4].uCode, target, 1.0);
    }
}
