/*
 * Checks numkit_scaled_window and numkit_amp_pha_spectrum: a windowed, scaled spectrum must show a
 * tone's amplitude and the DC on their lines for three windows and even, odd and prime sizes, and
 * the window record must hold the known gains. It also covers phase in radians and degrees, the
 * Nyquist line, windowing in place, an input left unchanged at any alignment, the window cache's
 * byte budget, non-finite samples, and a large threaded transform run from two threads at once.
 * windowAndSpectrum calls the two functions in order, the window filling the info record first,
 * and keeps every output in a Chain.
 */
#include "numkit.h"
#include "test_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using numkit_test::makeSignal;

namespace {

struct Chain {
    numkit_window_info info{};
    std::vector<double> windowed, amp, phase;
    double df = 0.0;
};

// EXPECT rather than ASSERT, so a failed status is reported and the Chain is still returned for
// the caller's checks.
Chain windowAndSpectrum(const std::vector<double> &x, int window, double dt, int flags = 0) {
    Chain c;
    const int n = static_cast<int>(x.size());
    c.windowed.resize(x.size());
    // n/2 + 1 lines for amplitude and phase, 513 for n = 1024 and 501 for n = 1001.
    c.amp.resize(n / 2 + 1);
    c.phase.resize(n / 2 + 1);
    EXPECT_EQ(numkit_scaled_window(x.data(), n, window, 0, &c.info, c.windowed.data()), NUMKIT_OK);
    EXPECT_EQ(numkit_amp_pha_spectrum(c.windowed.data(), n, dt, flags, c.amp.data(), c.phase.data(),
                                      &c.df),
              NUMKIT_OK);
    return c;
}

const int kWindows[] = {NUMKIT_WINDOW_RECTANGULAR, NUMKIT_WINDOW_HANN,
                        NUMKIT_WINDOW_BLACKMAN_HARRIS_4};

TEST(ScaledWindowSpectrum, BinCentredSineShowsItsAmplitude) {
    const int sizes[] = {1024, 1001, 997};  // even, odd, prime
    for (int window : kWindows) {
        for (int n : sizes) {
            SCOPED_TRACE("window " + std::to_string(window) + ", n " + std::to_string(n));
            const auto x = makeSignal(n, 0.75, {{2.0, 50.0}});
            const Chain c = windowAndSpectrum(x, window, 1e-6);
            EXPECT_NEAR(c.amp[50], 2.0, 1e-9);
            EXPECT_NEAR(c.amp[0], 0.75, 1e-9);
            // dt = 1e-6 gives df = 1/(n·dt) = 1e6/n, 976.5625 Hz for n = 1024.
            EXPECT_NEAR(c.df, 1e6 / n, 1e-6);
            EXPECT_EQ(c.info.window, window);
            EXPECT_EQ(c.info.n, n);
        }
    }
}

TEST(ScaledWindowSpectrum, WindowRecordDescribesTheWindow) {
    const struct {
        int window;
        double coherentGain, enbw;
    } expected[] = {
        {NUMKIT_WINDOW_RECTANGULAR, 1.0, 1.0},
        {NUMKIT_WINDOW_HANN, 0.5, 1.5},
        {NUMKIT_WINDOW_BLACKMAN_HARRIS_4, 0.35875, 2.0044},
    };
    // Layout pinned at 64 bytes, so a change to the record breaks the build here.
    static_assert(sizeof(numkit_window_info) == 64, "window record is 64 bytes");
    // A constant record; only the window record is checked.
    const std::vector<double> x(4096, 1.0);
    for (const auto &e : expected) {
        SCOPED_TRACE(e.window);
        const Chain c = windowAndSpectrum(x, e.window, 1.0);
        EXPECT_NEAR(c.info.coherent_gain, e.coherentGain, 1e-9);
        // ENBW in lines, to within 1e-4.
        EXPECT_NEAR(c.info.enbw_bins, e.enbw, 1e-4);
        // scale is the reciprocal of the coherent gain: Hann's 0.5 gives 2, which makes a tone's
        // line read its amplitude.
        EXPECT_NEAR(c.info.scale * c.info.coherent_gain, 1.0, 1e-12);
    }
}

TEST(ScaledWindowSpectrum, PhaseAndNyquistLine) {
    const int n = 64;
    // cos at line 4 has phase 0; sin has -90 degrees.
    const auto cosine = makeSignal(n, 0.0, {{1.0, 4.0, M_PI / 2}});
    const auto sine = makeSignal(n, 0.0, {{1.0, 4.0}});
    EXPECT_NEAR(
        windowAndSpectrum(cosine, NUMKIT_WINDOW_RECTANGULAR, 1.0, NUMKIT_PHASE_DEGREES).phase[4],
        0.0, 1e-9);
    EXPECT_NEAR(
        windowAndSpectrum(sine, NUMKIT_WINDOW_RECTANGULAR, 1.0, NUMKIT_PHASE_DEGREES).phase[4],
        -90.0, 1e-9);
    // Without NUMKIT_PHASE_DEGREES the phase comes in radians.
    EXPECT_NEAR(windowAndSpectrum(sine, NUMKIT_WINDOW_RECTANGULAR, 1.0).phase[4], -M_PI / 2, 1e-12);

    // +1, -1, ... is the Nyquist line: it has no mirror, so its amplitude is |X|/n.
    std::vector<double> alternating(n);
    for (int i = 0; i < n; ++i) alternating[i] = (i % 2) ? -1.0 : 1.0;
    EXPECT_NEAR(windowAndSpectrum(alternating, NUMKIT_WINDOW_RECTANGULAR, 1.0).amp[n / 2], 1.0,
                1e-12);
}

TEST(ScaledWindowSpectrum, WindowMayWorkInPlace) {
    auto x = makeSignal(1000, 1.0, {{1.0, 10.0}});
    std::vector<double> copy(x.size());
    numkit_window_info info{};
    ASSERT_EQ(numkit_scaled_window(x.data(), 1000, NUMKIT_WINDOW_HANN, 0, &info, copy.data()),
              NUMKIT_OK);
    // Output pointer equal to the input: the result must match the out-of-place one exactly.
    ASSERT_EQ(numkit_scaled_window(x.data(), 1000, NUMKIT_WINDOW_HANN, 0, &info, x.data()),
              NUMKIT_OK);
    EXPECT_EQ(x, copy);
}

}  // namespace

// The transform runs straight on an input with FFTW's alignment and on a
// copy of any other: both must give the same lines and leave the input as it was.
TEST(ScaledWindowSpectrum, SpectrumLeavesItsInputAloneAtAnyAlignment) {
    const int n = 1001;
    const auto x = makeSignal(n, 0.5, {{1.0, 37.3}});
    // One spare element, so the copy shifted by one double still holds n samples.
    std::vector<double> storage(n + 1);
    std::vector<double> amp[2];
    for (int offset : {0, 1}) {
        double *input = storage.data() + offset;  // one of the two breaks a 16-byte alignment
        std::copy(x.begin(), x.end(), input);
        amp[offset].resize(n / 2 + 1);
        double df = 0.0;
        ASSERT_EQ(numkit_amp_pha_spectrum(input, n, 1e-3, 0, amp[offset].data(), nullptr, &df),
                  NUMKIT_OK);
        // The input must be unchanged after the transform, aligned or not.
        EXPECT_TRUE(std::equal(x.begin(), x.end(), input)) << "offset " << offset;
    }
    // Aligned and shifted inputs must agree to within 1e-12 on every line.
    for (int k = 0; k <= n / 2; ++k) ASSERT_NEAR(amp[0][k], amp[1][k], 1e-12) << "line " << k;
}

namespace {

TEST(WindowCache, StaysWithinItsByteBudgetAcrossManyLargeSizes) {
    // Sixteen sizes of 16 MiB tables (half a window each): together beyond the budget.
    const size_t budget = size_t{192} << 20;
    // 4 Mi samples: half a window, base/2 + 1 doubles, is about 16 MiB, and sixteen sizes need
    // about 256 MiB.
    const int base = 4 << 20;
    const int sizes = 16;
    std::vector<double> x(base + sizes, 1.0), out(base + sizes);
    numkit_window_info info;
    for (int k = 0; k < sizes; ++k) {
        ASSERT_EQ(numkit_scaled_window(x.data(), base + k, NUMKIT_WINDOW_BLACKMAN_HARRIS_4, 0,
                                       &info, out.data()),
                  NUMKIT_OK);
        EXPECT_LE(numkit_window_cache_bytes(), budget) << "after size " << base + k;
    }
    // The table of the last size, (base + 15)/2 + 1 doubles, must still be held after the older
    // ones were dropped.
    EXPECT_GE(numkit_window_cache_bytes(),
              sizeof(double) * static_cast<size_t>((base + sizes - 1) / 2 + 1))
        << "the newest stays";
}

TEST(WindowCache, NonFiniteSampleIsFoundInTheProductPass) {
    const double inf = INFINITY;
    for (double bad : {double{NAN}, inf, -inf}) {
        for (int window : {NUMKIT_WINDOW_RECTANGULAR, NUMKIT_WINDOW_HANN}) {
            std::vector<double> x(64, 0.5);
            x[0] = bad;  // where the Hann window is 0: 0 * bad must still be caught
            numkit_window_info info;
            // Windowing in place; the non-finite sample must give NUMKIT_ERR_NONFINITE under both
            // windows.
            EXPECT_EQ(numkit_scaled_window(x.data(), 64, window, 0, &info, x.data()),
                      NUMKIT_ERR_NONFINITE)
                << bad << " window " << window;
        }
    }
}

}  // namespace

namespace {

TEST(LargeTransforms, ThreadedPlansGiveTheSameSpectraFromTwoThreadsAtOnce) {
    // Above a million samples a transform runs on several threads; two channels of a frame run
    // their transforms side by side on the same plan.
    const int n = (1 << 20) + 6;  // even, not a power of two
    const double dt = 1e-7;
    std::vector<double> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        a[static_cast<size_t>(i)] = 0.25 + 1.5 * std::sin(2 * M_PI * 1000.0 * i / n);
        b[static_cast<size_t>(i)] = -0.5 + 0.75 * std::sin(2 * M_PI * 33333.0 * i / n);
    }
    const int m = n / 2 + 1;
    auto spectrum = [&](const std::vector<double> &x, std::vector<double> &amp) {
        double df = 0.0;
        amp.assign(static_cast<size_t>(m), 0.0);
        return numkit_amp_pha_spectrum(x.data(), n, dt, 0, amp.data(), nullptr, &df);
    };
    std::vector<double> alone, ampA, ampB;
    ASSERT_EQ(spectrum(a, alone), NUMKIT_OK);
    int statusB = -1;
    // b's transform runs while a's second one does, on the same size.
    std::thread other([&] { statusB = spectrum(b, ampB); });
    ASSERT_EQ(spectrum(a, ampA), NUMKIT_OK);
    other.join();
    ASSERT_EQ(statusB, NUMKIT_OK);
    // Bit-for-bit equal to a's transform run alone.
    EXPECT_EQ(ampA, alone);
    EXPECT_NEAR(ampA[0], 0.25, 1e-12);
    EXPECT_NEAR(ampA[1000], 1.5, 1e-9);
    // The DC line reads 0.5 for b's DC of -0.5: amplitudes are magnitudes.
    EXPECT_NEAR(ampB[0], 0.5, 1e-12);
    EXPECT_NEAR(ampB[33333], 0.75, 1e-9);
    // The next line holds nothing above 1e-9, so the tone has not spread across the pieces.
    EXPECT_LT(ampB[33334], 1e-9);
}

}  // namespace
