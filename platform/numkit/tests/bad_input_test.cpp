/*
 * Feeds one bad argument at a time to each public numkit call and checks that it returns the
 * expected error code, without crashing and without writing the scalar output. Each case is a
 * lambda that gets a fresh Fixture, changes one thing in it and makes one call. The Fixture builds
 * the inputs the way a caller would: a signal is windowed with Hann, which fills the window
 * record, and that output is then turned into an amplitude spectrum. Spectrum-parameter cases also
 * pin down which error wins when a bad line and a bad fundamental meet.
 */
#include "numkit.h"
#include "test_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

constexpr int kN = 64;
// One-sided line count of a kN-point spectrum (33). It is also the largest m that
// checkSpectrumScalars accepts for a record with n = 64.
constexpr int kM = kN / 2 + 1;

struct Fixture {
    std::vector<double> x = numkit_test::makeSignal(kN, 0.5, {{1.0, 5.0}});
    std::vector<double> w = std::vector<double>(kN);
    std::vector<double> amp = std::vector<double>(kM);
    numkit_window_info info{};
    double df = 0.0;
    double out = 0.0;

    // Windowing must run first: the spectrum reads w, and the peak and params cases pass the info
    // record it fills.
    Fixture() {
        numkit_scaled_window(x.data(), kN, NUMKIT_WINDOW_HANN, 0, &info, w.data());
        numkit_amp_pha_spectrum(w.data(), kN, 1e-3, 0, amp.data(), nullptr, &df);
    }
};

struct BadCase {
    const char *name;
    int expected;
    // std::function lets capturing lambdas ([=] copying nan and inf) and captureless ones share
    // one array.
    std::function<int(Fixture &)> call;
};

TEST(NumkitBadInput, IsAnErrorCodeNeverACrash) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const BadCase cases[] = {
        {"acdc NULL samples", NUMKIT_ERR_NULL_ARG,
         [](Fixture &f) { return numkit_acdc_estimation(nullptr, kN, &f.out, &f.out); }},
        {"acdc n 1", NUMKIT_ERR_SIZE,
         [](Fixture &f) { return numkit_acdc_estimation(f.x.data(), 1, &f.out, &f.out); }},
        {"acdc n negative", NUMKIT_ERR_SIZE,
         [](Fixture &f) { return numkit_acdc_estimation(f.x.data(), -5, &f.out, nullptr); }},
        {"acdc NaN", NUMKIT_ERR_NONFINITE,
         [=](Fixture &f) {
             f.x[7] = nan;
             return numkit_acdc_estimation(f.x.data(), kN, &f.out, &f.out);
         }},
        {"acdc infinity", NUMKIT_ERR_NONFINITE,
         [=](Fixture &f) {
             f.x[0] = -inf;
             return numkit_acdc_estimation(f.x.data(), kN, &f.out, nullptr);
         }},
        {"window unknown code", NUMKIT_ERR_WINDOW,
         [](Fixture &f) {
             return numkit_scaled_window(f.x.data(), kN, 3, 0, &f.info, f.w.data());
         }},
        {"window flags", NUMKIT_ERR_PARAM,
         [](Fixture &f) {
             // numkit_scaled_window checks the window code before flags, so code 7 has to pass
             // isKnownWindow for flags 1 to be reached.
             return numkit_scaled_window(f.x.data(), kN, 7, 1, &f.info, f.w.data());
         }},
        {"window NULL info", NUMKIT_ERR_NULL_ARG,
         [](Fixture &f) {
             return numkit_scaled_window(f.x.data(), kN, 7, 0, nullptr, f.w.data());
         }},
        {"window NULL out", NUMKIT_ERR_NULL_ARG,
         [](Fixture &f) { return numkit_scaled_window(f.x.data(), kN, 7, 0, &f.info, nullptr); }},
        {"window n 0", NUMKIT_ERR_SIZE,
         [](Fixture &f) { return numkit_scaled_window(f.x.data(), 0, 7, 0, &f.info, f.w.data()); }},
        {"window NaN", NUMKIT_ERR_NONFINITE,
         [=](Fixture &f) {
             // Last sample of the frame: the products must flag a non-finite sample at the far end
             // as well as near the start.
             f.x[kN - 1] = nan;
             return numkit_scaled_window(f.x.data(), kN, 7, 0, &f.info, f.w.data());
         }},
        {"spectrum NaN", NUMKIT_ERR_NONFINITE,
         [=](Fixture &f) {
             f.w[3] = nan;
             return numkit_amp_pha_spectrum(f.w.data(), kN, 1e-3, 0, f.amp.data(), nullptr, &f.df);
         }},
        {"spectrum infinity", NUMKIT_ERR_NONFINITE,
         [=](Fixture &f) {
             f.w[3] = inf;
             return numkit_amp_pha_spectrum(f.w.data(), kN, 1e-3, 0, f.amp.data(), nullptr, &f.df);
         }},
        {"spectrum dt 0", NUMKIT_ERR_PARAM,
         [](Fixture &f) {
             return numkit_amp_pha_spectrum(f.w.data(), kN, 0.0, 0, f.amp.data(), nullptr, &f.df);
         }},
        {"spectrum dt NaN", NUMKIT_ERR_PARAM,
         [=](Fixture &f) {
             return numkit_amp_pha_spectrum(f.w.data(), kN, nan, 0, f.amp.data(), nullptr, &f.df);
         }},
        {"spectrum flags", NUMKIT_ERR_PARAM,
         [](Fixture &f) {
             return numkit_amp_pha_spectrum(f.w.data(), kN, 1e-3, 4, f.amp.data(), nullptr, &f.df);
         }},
        {"spectrum NULL amp", NUMKIT_ERR_NULL_ARG,
         [](Fixture &f) {
             return numkit_amp_pha_spectrum(f.w.data(), kN, 1e-3, 0, nullptr, nullptr, &f.df);
         }},
        {"spectrum n 1", NUMKIT_ERR_SIZE,
         [](Fixture &f) {
             return numkit_amp_pha_spectrum(f.w.data(), 1, 1e-3, 0, f.amp.data(), nullptr, &f.df);
         }},
        {"peak garbled record", NUMKIT_ERR_WINDOW,
         [](Fixture &f) {
             f.info.magic = 0;
             return numkit_find_peak_freq_spectrum(f.amp.data(), kM, f.df, -1.0, f.info, &f.out,
                                                   nullptr);
         }},
        {"peak unknown window in record", NUMKIT_ERR_WINDOW,
         [](Fixture &f) {
             f.info.window = 99;
             return numkit_find_peak_freq_spectrum(f.amp.data(), kM, f.df, -1.0, f.info, &f.out,
                                                   nullptr);
         }},
        {"peak m larger than record", NUMKIT_ERR_SIZE,
         [](Fixture &f) {
             // kM + 1 = 34 exceeds info.n / 2 + 1 = 33, the size limit checkSpectrumScalars sets
             // from the record.
             return numkit_find_peak_freq_spectrum(f.amp.data(), kM + 1, f.df, -1.0, f.info, &f.out,
                                                   nullptr);
         }},
        {"peak m 1", NUMKIT_ERR_SIZE,
         [](Fixture &f) {
             // m must be at least 2, whatever the record says.
             return numkit_find_peak_freq_spectrum(f.amp.data(), 1, f.df, -1.0, f.info, &f.out,
                                                   nullptr);
         }},
        {"peak NaN line", NUMKIT_ERR_NONFINITE,
         [=](Fixture &f) {
             f.amp[2] = nan;
             return numkit_find_peak_freq_spectrum(f.amp.data(), kM, f.df, -1.0, f.info, &f.out,
                                                   nullptr);
         }},
        {"peak df 0", NUMKIT_ERR_PARAM,
         [](Fixture &f) {
             // df must be finite and above zero.
             return numkit_find_peak_freq_spectrum(f.amp.data(), kM, 0.0, -1.0, f.info, &f.out,
                                                   nullptr);
         }},
        {"peak NULL frequency", NUMKIT_ERR_NULL_ARG,
         [](Fixture &f) {
             return numkit_find_peak_freq_spectrum(f.amp.data(), kM, f.df, -1.0, f.info, nullptr,
                                                   nullptr);
         }},
        {"params fundamental at DC", NUMKIT_ERR_NO_SIGNAL,
         [](Fixture &f) {
             return numkit_calc_spectrum_params(f.amp.data(), kM, f.df, 0.0, 6, f.info, &f.out,
                                                nullptr, nullptr, nullptr, nullptr);
         }},
        {"params fundamental beyond spectrum", NUMKIT_ERR_NO_SIGNAL,
         [](Fixture &f) {
             // fund_hz / df = 33, so centre 33 is not below m - 1 = 32 and the fundamental is out
             // of range.
             return numkit_calc_spectrum_params(f.amp.data(), kM, f.df, kM * f.df, 6, f.info,
                                                &f.out, nullptr, nullptr, nullptr, nullptr);
         }},
        {"params fundamental NaN", NUMKIT_ERR_PARAM,
         [=](Fixture &f) {
             // A non-finite fundamental is a parameter error, not a missing signal.
             return numkit_calc_spectrum_params(f.amp.data(), kM, f.df, nan, 6, f.info, &f.out,
                                                nullptr, nullptr, nullptr, nullptr);
         }},
        // The lines are checked wherever the sums read them: in the noise between the lobes
        // (1 harmonic: lines 8 .. 32 are noise), in the fundamental's lobe, in a harmonic's; and
        // ahead of a fundamental that ends the call early.
        {"params NaN noise line", NUMKIT_ERR_NONFINITE,
         [=](Fixture &f) {
             f.amp[20] = nan;
             return numkit_calc_spectrum_params(f.amp.data(), kM, f.df, 5 * f.df, 1, f.info, &f.out,
                                                nullptr, nullptr, nullptr, nullptr);
         }},
        {"params negative noise line", NUMKIT_ERR_PARAM,
         [](Fixture &f) {
             f.amp[31] = -1.0;
             return numkit_calc_spectrum_params(f.amp.data(), kM, f.df, 5 * f.df, 1, f.info, &f.out,
                                                nullptr, nullptr, nullptr, nullptr);
         }},
        {"params infinite line in the fundamental's lobe", NUMKIT_ERR_NONFINITE,
         [=](Fixture &f) {
             f.amp[6] = inf;
             return numkit_calc_spectrum_params(f.amp.data(), kM, f.df, 5 * f.df, 6, f.info, &f.out,
                                                nullptr, nullptr, nullptr, nullptr);
         }},
        {"params negative harmonic line", NUMKIT_ERR_PARAM,
         [](Fixture &f) {
             f.amp[20] = -1.0;
             return numkit_calc_spectrum_params(f.amp.data(), kM, f.df, 5 * f.df, 6, f.info, &f.out,
                                                nullptr, nullptr, nullptr, nullptr);
         }},
        {"params NaN line and fundamental NaN", NUMKIT_ERR_NONFINITE,
         [=](Fixture &f) {
             // The NaN fundamental ends the call early, but checkSpectrumArgs reads the lines
             // first, so NONFINITE wins over PARAM.
             f.amp[20] = nan;
             return numkit_calc_spectrum_params(f.amp.data(), kM, f.df, nan, 6, f.info, &f.out,
                                                nullptr, nullptr, nullptr, nullptr);
         }},
        {"params negative line and fundamental at DC", NUMKIT_ERR_PARAM,
         [](Fixture &f) {
             // The early exit for centre 0 checks the lines first, so the negative line gives
             // PARAM instead of NO_SIGNAL.
             f.amp[20] = -1.0;
             return numkit_calc_spectrum_params(f.amp.data(), kM, f.df, 0.0, 6, f.info, &f.out,
                                                nullptr, nullptr, nullptr, nullptr);
         }},
        {"params NULL spectrum", NUMKIT_ERR_NULL_ARG,
         [](Fixture &f) {
             // The null check on amp comes first in checkSpectrumScalars, before the record or the
             // sizes are looked at.
             return numkit_calc_spectrum_params(nullptr, kM, f.df, 5 * f.df, 6, f.info, &f.out,
                                                nullptr, nullptr, nullptr, nullptr);
         }},
    };
    // A fresh Fixture per case stops one case's changes to x, w, amp or info from reaching the
    // next.
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // 42 is a sentinel: any write to out on a failing call shows up in the second check, even
        // where both outputs alias f.out.
        f.out = 42.0;
        EXPECT_EQ(c.call(f), c.expected);
        EXPECT_EQ(f.out, 42.0) << "scalar output written on failure";
    }
}

TEST(NumkitBadInput, EveryCodeHasAText) {
    // Walks every integer from NUMKIT_ERR_NO_SIGNAL up to NUMKIT_OK, so each value in that range
    // must have its own text, never the fallback.
    for (int code = NUMKIT_ERR_NO_SIGNAL; code <= NUMKIT_OK; ++code)
        EXPECT_STRNE(numkit_error_text(code), "unknown numkit error") << code;
    // A value outside the codes gets the fallback text.
    EXPECT_STREQ(numkit_error_text(12345), "unknown numkit error");
}

}  // namespace
