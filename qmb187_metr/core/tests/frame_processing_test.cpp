// Splitting and processing of frames against signals with known DC, RMS and frequency.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "numkit.h"
#include "qmb187core/frame_processing.h"

namespace qmb187 {
namespace {

constexpr double PI = 3.14159265358979323846;

// A sine of `amplitude` around `dc`, sampled at index j for a sampling rate `rate`.
struct Tone {
    double dc, amplitude, frequency;
    double at(size_t j, double rate) const {
        return dc + amplitude * std::sin(2 * PI * frequency * j / rate);
    }
};

// Writes the interleaved layout the processor reads: sample j of the k-th enabled channel at j x
// count + k. `enabled` must match what configure was given, or k runs past count.
void fill(FrameProcessor& p, const std::array<Tone, 2>& tones, const std::array<bool, 2>& enabled,
          double rate) {
    const int count = p.channelCount();
    for (size_t j = 0; j < p.frameSize(); ++j) {
        int k = 0;
        for (int ch = 0; ch < 2; ++ch)
            if (enabled[ch]) p.raw()[j * count + k++] = tones[ch].at(j, rate);
    }
}

TEST(FrameProcessing, ChannelLayoutAndValuesOfOneAndTwoChannels) {
    // Whole periods in the 20 ms frame, so the DC and RMS are exact.
    const std::array<Tone, 2> tones{Tone{0.5, 2.0, 12500.0}, Tone{-0.05, 0.1, 250050.0}};
    const double rate = 10e6;
    const struct {
        std::array<bool, 2> enabled;
    } cases[] = {{{true, true}}, {{false, true}}, {{true, false}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled[0] << c.enabled[1]);
        FrameProcessor p;
        p.configure(200000, c.enabled);
        ASSERT_EQ(p.totalSamples(), 200000u * (c.enabled[0] + c.enabled[1]));
        fill(p, tones, c.enabled, rate);
        std::array<ChannelValues, 2> values;
        ASSERT_EQ(p.process(rate, values), 0);
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_EQ(values[ch].enabled, c.enabled[ch]);
            if (!c.enabled[ch]) continue;
            EXPECT_NEAR(values[ch].dc, tones[ch].dc, 1e-6) << ch;
            EXPECT_NEAR(values[ch].ac, tones[ch].amplitude / std::sqrt(2.0), 1e-6) << ch;
            // Both tones lie exactly on a line, so the peak frequency lands within half a hertz.
            EXPECT_NEAR(values[ch].frequency, tones[ch].frequency, 0.5) << ch;  // a line is 50 Hz
            EXPECT_GT(values[ch].snr, 60.0) << ch;
        }
    }
}

TEST(FrameProcessing, NumkitFailureOnEitherChannelDropsTheFrame) {
    for (int bad : {0, 1}) {
        FrameProcessor p;
        p.configure(4096, {true, true});
        fill(p, {Tone{0, 1, 1e5}, Tone{0, 1, 2e5}}, {true, true}, 1e6);
        // A NaN at sample 100 of channel `bad` makes that channel fail. With bad = 1, channel 1
        // returns 0, so the error comes from the second channel.
        p.raw()[100 * 2 + bad] = std::numeric_limits<double>::quiet_NaN();
        std::array<ChannelValues, 2> values;
        EXPECT_EQ(p.process(1e6, values), NUMKIT_ERR_NONFINITE) << "channel " << bad + 1;
    }
}

TEST(FrameProcessing, SnrFailureOnlyZeroesTheSnr) {
    // A pure DC has no line besides DC: the peak is at 0 Hz, the SNR call has no fundamental.
    FrameProcessor p;
    p.configure(1000, {true, false});
    fill(p, {Tone{0.75, 0, 0}, Tone{}}, {true, false}, 1e6);
    std::array<ChannelValues, 2> values;
    // Preset to 99 so the test shows snr is reset, not merely left at its default.
    values[0].snr = 99;
    ASSERT_EQ(p.process(1e6, values), 0);
    EXPECT_NEAR(values[0].dc, 0.75, 1e-12);
    EXPECT_EQ(values[0].frequency, 0.0);
    EXPECT_EQ(values[0].snr, 0.0);
}

TEST(FrameProcessing, ReconfigureReplacesTheBuffers) {
    FrameProcessor p;
    p.configure(1000, {true, true});
    // 2000 raw samples, plus two channels of 1000 samples, plus two spectra of 1000/2 + 1 = 501
    // lines.
    EXPECT_EQ(p.bufferBytes(), (2000 + 2 * 1000 + 2 * 501) * sizeof(double));
    p.configure(1000, {false, false});
    EXPECT_EQ(p.totalSamples(), 0u);
    EXPECT_EQ(p.bufferBytes(), 0u);
    std::array<ChannelValues, 2> values;
    // With no channel enabled, process returns 0 at once and only marks both channels disabled.
    EXPECT_EQ(p.process(1e6, values), 0);
    EXPECT_FALSE(values[0].enabled || values[1].enabled);
}

}  // namespace
}  // namespace qmb187
