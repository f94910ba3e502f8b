// Processing a frame: values land in the channels of their positions, statuses decide what is
// processed, and numkit failures touch one channel only.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qmb58core/frameprocessing.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// One test input per position: a sine of the given amplitude and frequency in Hz on a DC offset,
// which makeFrame samples.
struct Signal {
    double dc, amplitude, frequency;
};

// A frame of `n` samples per position at `rate`, channels 0..3 with the given statuses.
Qmb58Frame makeFrame(const QVector<int> &enabled, const QVector<Signal> &inputs,
                     const QVector<int> &statuses, int n, double rate) {
    // Each status becomes one channel record, in order, so a status's index in statuses is its
    // channel index.
    Qmb58Frame f;
    f.runId = 1;
    f.rate = rate;
    f.enabledChannels = enabled;
    f.data.sequence = 4;
    for (int s : statuses) {
        Qmb58ChannelResult r;
        r.status = s;
        f.data.channels.append(r);
    }
    const int e = enabled.size();
    // Samples are interleaved, with sample k of position p at k*e+p: with two positions, sample 3
    // of position 1 sits at index 7.
    f.samples.resize(n * e);
    for (int k = 0; k < n; ++k)
        for (int p = 0; p < e; ++p) {
            const Signal &s = inputs[p];
            // When n equals rate the frame holds one second, so 120 Hz sampled at 2000 Hz covers
            // exactly 120 periods.
            f.samples[k * e + p] = s.dc + s.amplitude * std::sin(2 * kPi * s.frequency * k / rate);
        }
    return f;
}

TEST(Qmb58FrameProcessing, ChannelsOneAndThreeLandInTheirOwnRecords) {
    // Positions 0 and 1 are channels 1 and 3 (indexes 0 and 2); channel 3 carries an overload mark.
    const Qmb58Frame f = makeFrame(
        {0, 2}, {{0.5, 1.0, 120.0}, {-0.1, 0.2, 250.0}},
        {QMB58_CH_NEW, QMB58_CH_DISABLED, QMB58_CH_OVERLOAD, QMB58_CH_DISABLED}, 2000, 2000.0);
    // Starts at -1 so the check below proves the counter was written.
    int failures = -1;
    const Qmb58MultimeterData d = qmb58ProcessFrame(f, &failures);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(d.sequence, 4);
    ASSERT_EQ(d.channels.size(), 4);
    EXPECT_NEAR(d.channels[0].dc, 0.5, 1e-9);
    // The expected AC figure is the RMS of the sine alone, amplitude/√2, without its 0.5 offset.
    EXPECT_NEAR(d.channels[0].ac, 1.0 / std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(d.channels[0].frequency, 120.0, 0.01);
    EXPECT_GT(d.channels[0].snr, 60.0);
    EXPECT_NEAR(d.channels[2].dc, -0.1, 1e-9);
    EXPECT_NEAR(d.channels[2].ac, 0.2 / std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(d.channels[2].frequency, 250.0, 0.01);
    // The overload mark survives processing, while the channel's figures are still computed.
    EXPECT_EQ(d.channels[2].status, QMB58_CH_OVERLOAD);
    for (int ch : {1, 3}) {
        EXPECT_EQ(d.channels[ch].status, QMB58_CH_DISABLED);
        EXPECT_EQ(d.channels[ch].dc, 0.0);
    }
}

TEST(Qmb58FrameProcessing, AChannelWithoutNewSamplesIsNotProcessed) {
    // Both positions carry the same signal, so only the status of channel index 0 keeps it from
    // being processed.
    const Qmb58Frame f = makeFrame({0, 1}, {{1.0, 0.5, 100.0}, {1.0, 0.5, 100.0}},
                                   {QMB58_CH_NOTHING_NEW, QMB58_CH_NEW, 2, 2}, 1000, 1000.0);
    // A null failure counter is accepted.
    const Qmb58MultimeterData d = qmb58ProcessFrame(f, nullptr);
    EXPECT_EQ(d.channels[0].status, QMB58_CH_NOTHING_NEW);
    EXPECT_EQ(d.channels[0].dc, 0.0);
    EXPECT_NEAR(d.channels[1].dc, 1.0, 1e-9);
}

TEST(Qmb58FrameProcessing, ANumkitFailureMarksOneChannelOnly) {
    Qmb58Frame f =
        makeFrame({0, 1, 3}, {{0, 1, 50}, {0, 1, 50}, {0, 1, 50}}, {0, 0, 2, 0}, 1000, 1000.0);
    // This is sample 10 of position 1 in a three-position frame, at index 3*10+1.
    f.samples[3 * 10 + 1] = std::numeric_limits<double>::quiet_NaN();  // position 1 = channel 2
    int failures = 0;
    const Qmb58MultimeterData d = qmb58ProcessFrame(f, &failures);
    // Only the channel holding the NaN fails and is counted; channels 0 and 3 keep their 50 Hz
    // results.
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(d.channels[1].status, QMB58_CH_FAILED);
    EXPECT_EQ(d.channels[0].status, QMB58_CH_NEW);
    EXPECT_NEAR(d.channels[0].frequency, 50.0, 0.01);
    EXPECT_EQ(d.channels[3].status, QMB58_CH_NEW);
    EXPECT_NEAR(d.channels[3].frequency, 50.0, 0.01);
}

TEST(Qmb58FrameProcessing, WithoutALineTheSpectrumFiguresAreZeroAndTheValuesStay) {
    // A constant input: the strongest line is DC, so there is no fundamental for SNR.
    const Qmb58Frame f = makeFrame({0}, {{0.75, 0.0, 0.0}}, {0, 2, 2, 2}, 500, 1000.0);
    int failures = -1;
    const Qmb58MultimeterData d = qmb58ProcessFrame(f, &failures);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(d.channels[0].status, QMB58_CH_NEW);
    EXPECT_NEAR(d.channels[0].dc, 0.75, 1e-12);
    // With no fundamental, SNR and the spectrum figure stay zero while DC is still measured.
    EXPECT_EQ(d.channels[0].snr, 0.0);
    EXPECT_EQ(d.channels[0].spectrumValue, 0.0);
}

TEST(Qmb58FrameProcessing, AFrameWithoutRateOrChannelsComesBackUntouched) {
    Qmb58Frame f = makeFrame({0}, {{1, 0, 0}}, {0, 2, 2, 2}, 10, 1000.0);
    // With a zero rate nothing is processed, yet the failure counter is still set from -1 to 0.
    f.rate = 0.0;
    int failures = -1;
    EXPECT_EQ(qmb58ProcessFrame(f, &failures).channels[0].dc, 0.0);
    EXPECT_EQ(failures, 0);
}

}  // namespace
