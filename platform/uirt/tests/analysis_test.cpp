// The analysis calls with the programs' argument orders and scales, on signals with known
// answers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "uirt/uirt_analysis.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Gives offset + amplitude·sin(2π·freq·i/fs). With fs 1000 and freq 50, the 1000 samples hold
// exactly 50 periods, so the mean equals the offset.
std::vector<double> sine(int n, double fs, double freq, double amplitude, double offset) {
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = offset + amplitude * std::sin(2 * kPi * freq * i / fs);
    return x;
}

TEST(AnalysisTest, AcDcGivesAcFirstThenDc) {
    const std::vector<double> x = sine(1000, 1000.0, 50.0, 2.0, 0.5);
    double ac = 0, dc = 0;
    ASSERT_EQ(ACDCEstimator(x.data(), static_cast<int>(x.size()), &ac, &dc), 0);
    // The AC value is the RMS of the sine, not its peak: 2.0/√2 ≈ 1.414.
    EXPECT_NEAR(ac, 2.0 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(dc, 0.5, 1e-12);
    // A null AC pointer still succeeds, so each output may be left out.
    ASSERT_EQ(ACDCEstimator(x.data(), static_cast<int>(x.size()), nullptr, &dc), 0);
}

TEST(AnalysisTest, MaxMinGivesValuesAndFirstIndexes) {
    // 7.0 sits at indexes 2 and 3 and -3.0 at 1 and 4; the expected indexes are the first of each.
    const double x[] = {1.0, -3.0, 7.0, 7.0, -3.0};
    double mx = 0, mn = 0;
    int imx = -1, imn = -1;
    ASSERT_EQ(MaxMin1D(x, 5, &mx, &imx, &mn, &imn), 0);
    EXPECT_EQ(mx, 7.0);
    EXPECT_EQ(imx, 2);
    EXPECT_EQ(mn, -3.0);
    EXPECT_EQ(imn, 1);
}

// The chain the monitors run for a channel's frequency, on an off-bin sine.
TEST(AnalysisTest, FrequencyChainFindsTheSine) {
    const int n = 4096;
    const double fs = 10000.0;
    // df = 10000/4096 ≈ 2.441 Hz, so 1234.56 Hz falls near bin 505.68, between two bins, and the
    // estimate must interpolate.
    const double freq = 1234.56;
    std::vector<double> x = sine(n, fs, freq, 1.5, 0.25);
    double mx = 0, mn = 0;
    int imx = 0, imn = 0;
    ASSERT_EQ(MaxMin1D(x.data(), n, &mx, &imx, &mn, &imn), 0);
    // Subtracting the midpoint of max and min removes the 0.25 offset before windowing, so leakage
    // from DC does not pile into the low bins.
    for (double& v : x) v -= (mx + mn) / 2;
    WindowConst wc{};
    ASSERT_EQ(ScaledWindow(x.data(), n, 7, &wc), 0);
    EXPECT_GT(wc.enbw, 1.0);
    std::vector<double> power(static_cast<std::size_t>(n / 2));
    double df = 0;
    // The third argument is the sample interval 1/fs, not the rate.
    ASSERT_EQ(AutoPowerSpectrum(x.data(), n, 1.0 / fs, power.data(), &df), 0);
    EXPECT_NEAR(df, fs / n, 1e-12);
    double f = 0, p = 0;
    ASSERT_EQ(PowerFrequencyEstimate(power.data(), n / 2, -1.0, wc, df, 11, &f, &p), 0);
    // Within 1% of a bin, about 0.024 Hz; the power is compared with A²/2 = 1.125.
    EXPECT_NEAR(f, freq, 0.01 * df);
    EXPECT_NEAR(p, 1.5 * 1.5 / 2, 0.01);  // squared RMS of the sine
}

TEST(AnalysisTest, BadInputIsAnErrorAndLeavesOutputs) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double x[] = {1.0, nan, 3.0, 4.0};
    double mx = -1;
    int imx = -1;
    // A NaN anywhere fails the call and leaves the outputs as they were.
    EXPECT_LT(MaxMin1D(x, 4, &mx, &imx, nullptr, nullptr), 0);
    EXPECT_EQ(mx, -1);
    EXPECT_LT(MaxMin1D(x, 0, &mx, &imx, nullptr, nullptr), 0);
    EXPECT_LT(MaxMin1D(nullptr, 4, &mx, &imx, nullptr, nullptr), 0);

    double samples[] = {1.0, 2.0, nan, 4.0};
    WindowConst wc{};
    EXPECT_LT(ScaledWindow(samples, 4, 7, &wc), 0);
    EXPECT_EQ(samples[0], 1.0);  // untouched on failure
    // Window code 99 is refused.
    EXPECT_LT(ScaledWindow(samples, 4, 99, &wc), 0);

    double good[] = {1.0, 2.0, 3.0, 4.0};
    double power[2] = {-1, -1};
    double df = -1;
    EXPECT_LT(AutoPowerSpectrum(good, 4, 0.0, power, &df), 0);  // no sample interval
    EXPECT_EQ(df, -1);

    // A window record that ScaledWindow did not make is refused.
    const double spectrum[] = {0.0, 1.0, 0.5, 0.1};
    double f = -1;
    // A WindowConst left at its defaults is refused even when the spectrum is valid.
    EXPECT_LT(PowerFrequencyEstimate(spectrum, 4, -1.0, WindowConst{}, 1.0, 11, &f, nullptr), 0);
    EXPECT_EQ(f, -1);
}

}  // namespace
