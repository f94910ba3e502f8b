/*
 * Checks the measurement chain (scaled window, amplitude spectrum, peak search, spectrum
 * parameters) against records built by makeSignal with known DC, tone frequency, amplitude and
 * noise. analyse runs the four numkit calls in that order, each only after the previous one
 * returned NUMKIT_OK, and gathers their outputs in an Analysis record. The tests cover refinement
 * of the peak frequency between lines, DC-only input, a search near a given frequency, the choice
 * among equal lines, SNR, THD and SINAD against closed-form values, and chains run on eight
 * threads at once giving the single-threaded frequencies bit for bit.
 */
#include "numkit.h"
#include "test_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <utility>
#include <vector>

using numkit_test::makeSignal;
using numkit_test::Tone;

namespace {

// Outputs start as NaN and statuses as -100, so a step that never ran stays visibly unset instead
// of reading as a plausible zero.
struct Analysis {
    int status = -100;
    double freq = NAN, peakAmp = NAN, df = NAN;
    double snr = NAN, thd = NAN, sinad = NAN, fundAmp = NAN, noiseRms = NAN;
    // Kept apart from status: the parameter step can fail (for example with NUMKIT_ERR_NO_SIGNAL)
    // while the peak found before it is still valid; -100 here means the step was skipped.
    int snrStatus = -100;
};

// The chain as the measurement threads run it.
Analysis analyse(const std::vector<double> &x, double fs,
                 int window = NUMKIT_WINDOW_BLACKMAN_HARRIS_4, int harmonics = 6) {
    const int n = static_cast<int>(x.size());
    // One-sided spectrum: n = 4096 gives 2049 lines, n = 4099 gives 2050.
    const int m = n / 2 + 1;
    std::vector<double> w(x.size()), amp(m);
    numkit_window_info info{};
    Analysis a;
    // info, filled here, is handed unchanged to the peak search and the parameter step.
    a.status = numkit_scaled_window(x.data(), n, window, 0, &info, w.data());
    if (a.status == NUMKIT_OK)
        a.status = numkit_amp_pha_spectrum(w.data(), n, 1.0 / fs, 0, amp.data(), nullptr, &a.df);
    if (a.status == NUMKIT_OK)
        a.status =
            numkit_find_peak_freq_spectrum(amp.data(), m, a.df, -1.0, info, &a.freq, &a.peakAmp);
    if (a.status == NUMKIT_OK)
        a.snrStatus =
            numkit_calc_spectrum_params(amp.data(), m, a.df, a.freq, harmonics, info, &a.snr,
                                        &a.thd, &a.sinad, &a.fundAmp, &a.noiseRms);
    return a;
}

TEST(PeakFrequency, RefinedBelowOneLine) {
    const int sizes[] = {4096, 4099, 20000};
    const double offsets[] = {0.0, 0.13, 0.25, 0.5, 0.77};
    const int windows[] = {NUMKIT_WINDOW_HANN, NUMKIT_WINDOW_BLACKMAN_HARRIS_4};
    for (int window : windows) {
        for (int n : sizes) {
            for (double offset : offsets) {
                // Offsets up to 0.77 of a line, including 0.5, where the tone sits midway between
                // two lines.
                const double cycles = 300.0 + offset;
                SCOPED_TRACE(testing::Message()
                             << "window " << window << " n " << n << " line " << cycles);
                // DC 0.1 and a unit tone with phase 0.3; fs = n, so frequency and amplitude are
                // compared in lines.
                const Analysis a = analyse(makeSignal(n, 0.1, {{1.0, cycles, 0.3}}), n);
                ASSERT_EQ(a.status, NUMKIT_OK);
                EXPECT_NEAR(a.freq / a.df, cycles, 1e-3);
                // The reported amplitude must be the tone's within 1 % even off a line, not just
                // the height of the nearest line.
                EXPECT_NEAR(a.peakAmp, 1.0, 0.01);
            }
        }
    }
}

TEST(PeakFrequency, DcOnlyInputIsZeroHertzWithSuccess) {
    for (double dc : {0.0, 2.0, -5.0}) {
        SCOPED_TRACE(dc);
        const Analysis a = analyse(std::vector<double>(2000, dc), 10e6);
        ASSERT_EQ(a.status, NUMKIT_OK);
        EXPECT_EQ(a.freq, 0.0);
        // The DC line gives |dc| as its amplitude, with no doubling as for a two-sided tone.
        EXPECT_NEAR(a.peakAmp, std::fabs(dc), 1e-9);
        // No line to measure a signal-to-noise ratio of: the caller shows 0.
        EXPECT_EQ(a.snrStatus, NUMKIT_ERR_NO_SIGNAL);
    }
}

TEST(PeakFrequency, SearchNearAGivenFrequency) {
    const int n = 8192;
    const auto x = makeSignal(n, 0.0, {{1.0, 1000.3}, {0.1, 200.6}});
    std::vector<double> w(n), amp(n / 2 + 1);
    numkit_window_info info{};
    double df = 0.0, freq = 0.0;
    ASSERT_EQ(
        numkit_scaled_window(x.data(), n, NUMKIT_WINDOW_BLACKMAN_HARRIS_4, 0, &info, w.data()),
        NUMKIT_OK);
    ASSERT_EQ(numkit_amp_pha_spectrum(w.data(), n, 1.0, 0, amp.data(), nullptr, &df), NUMKIT_OK);
    ASSERT_EQ(
        numkit_find_peak_freq_spectrum(amp.data(), n / 2 + 1, df, 201.0 * df, info, &freq, nullptr),
        NUMKIT_OK);
    EXPECT_NEAR(freq / df, 200.6, 1e-3);
}

// A hand-made spectrum of isolated lines (each its own centroid), shorter than the full one so
// nothing is mirrored in past its end: the whole-spectrum search lands on the first of the
// strongest lines wherever it lies, also in the last line.
TEST(PeakFrequency, WholeSearchFindsTheFirstStrongestLine) {
    const int n = 8192, m = 3001;
    // A constant record only to obtain the Blackman-Harris info for n = 8192; the windowed samples
    // are not used.
    std::vector<double> x(n, 1.0), w(n);
    numkit_window_info info{};
    ASSERT_EQ(
        numkit_scaled_window(x.data(), n, NUMKIT_WINDOW_BLACKMAN_HARRIS_4, 0, &info, w.data()),
        NUMKIT_OK);
    const struct {
        const char *name;
        std::vector<std::pair<int, double>> lines;
        int expected;
    } cases[] = {
        {"one line far from the start", {{2500, 1.0}}, 2500},
        {"equal lines far apart", {{700, 1.0}, {2900, 1.0}}, 700},
        {"equal lines near each other", {{1030, 1.0}, {1500, 1.0}}, 1030},
        {"stronger line later", {{700, 1.0}, {2900, 2.0}}, 2900},
        {"strongest in the last line", {{10, 1.0}, {3000, 1.5}}, 3000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> amp(m, 0.0);
        for (const auto &line : c.lines) amp[line.first] = line.second;
        double freq = NAN;
        // df = 1.0, so the frequency found is the line index itself.
        ASSERT_EQ(numkit_find_peak_freq_spectrum(amp.data(), m, 1.0, -1.0, info, &freq, nullptr),
                  NUMKIT_OK);
        EXPECT_NEAR(freq, c.expected, 1e-9);
    }
}

TEST(SpectrumParams, SnrOfSineWithKnownNoise) {
    const struct {
        int n;
        double amplitude, noiseRms;
    } cases[] = {
        {20000, 1.0, 0.01},  // 37.0 dB
        {65536, 0.5, 0.1},   // 11.0 dB
        {20011, 2.0, 1e-3},  // 63.0 dB, prime size
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        const double fs = 10e6;
        const Analysis a =
            analyse(makeSignal(c.n, 0.3, {{c.amplitude, 1234.56}}, c.noiseRms, 7), fs);
        ASSERT_EQ(a.status, NUMKIT_OK);
        ASSERT_EQ(a.snrStatus, NUMKIT_OK);
        const double expected =
            10.0 * std::log10(c.amplitude * c.amplitude / 2.0 / (c.noiseRms * c.noiseRms));
        EXPECT_NEAR(a.snr, expected, 0.5);
        EXPECT_NEAR(a.fundAmp, c.amplitude, c.amplitude * 0.01);
        EXPECT_NEAR(a.noiseRms, c.noiseRms, c.noiseRms * 0.05);
    }
}

TEST(SpectrumParams, HarmonicsAreNotNoise) {
    const int n = 20000;
    const double noise = 0.001;
    // 2nd and 3rd harmonics at 1 % and 0.5 %: THD = 20 log10(sqrt(1e-4 + 2.5e-5)) = -39.03 dB.
    const auto x = makeSignal(n, 0.0, {{1.0, 500.4}, {0.01, 1000.8}, {0.005, 1501.2}}, noise, 3);
    const Analysis withHarmonics = analyse(x, n);
    ASSERT_EQ(withHarmonics.snrStatus, NUMKIT_OK);
    // 0.5 / 1e-6 gives 57.0 dB: the harmonics must not lower it.
    const double expectedSnr = 10.0 * std::log10(0.5 / (noise * noise));
    EXPECT_NEAR(withHarmonics.snr, expectedSnr, 0.5);
    EXPECT_NEAR(withHarmonics.thd, -39.03, 0.2);
    // SINAD counts noise and harmonics: 0.5 / (1e-6 + 6.25e-5) gives about 38.96 dB.
    EXPECT_NEAR(withHarmonics.sinad, 10.0 * std::log10(0.5 / (noise * noise + 0.5 * 1.25e-4)), 0.5);

    // Counting no harmonics puts them into the noise.
    const Analysis noHarmonics = analyse(x, n, NUMKIT_WINDOW_BLACKMAN_HARRIS_4, 1);
    ASSERT_EQ(noHarmonics.snrStatus, NUMKIT_OK);
    // With the harmonics counted as noise the ratio falls to about the SINAD, some 18 dB below 57.
    EXPECT_LT(noHarmonics.snr, expectedSnr - 10.0);
}

TEST(Numkit, ConcurrentChainsMatchSingleThreaded) {
    // Plans and windows are created by several threads at once here.
    const int sizes[] = {4096, 4097, 6000, 8191};
    std::vector<double> expected;
    // Seed and frequency both come from n, so every size has its own record and expected
    // frequency.
    for (int n : sizes)
        expected.push_back(analyse(makeSignal(n, 0.0, {{1.0, n / 7.3}}, 0.01, n), 1e6).freq);

    std::vector<std::vector<double>> got(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Each thread appends only to got[t], so the threads share no written data.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round)
                for (int n : sizes)
                    got[t].push_back(
                        analyse(makeSignal(n, 0.0, {{1.0, n / 7.3}}, 0.01, n), 1e6).freq);
        });
    }
    for (auto &th : threads) th.join();
    for (const auto &g : got) {
        ASSERT_EQ(g.size(), 5 * expected.size());
        // Exact equality: each round pushes the sizes in the same order, so i % 4 picks the
        // matching single-threaded result.
        for (std::size_t i = 0; i < g.size(); ++i) EXPECT_EQ(g[i], expected[i % expected.size()]);
    }
}

}  // namespace
