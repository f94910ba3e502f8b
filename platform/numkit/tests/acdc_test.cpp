#include "numkit.h"
#include "test_signals.h"

#include <gtest/gtest.h>

#include <cmath>

using numkit_test::makeSignal;

namespace {

struct AcdcCase {
    const char *name;
    int n;
    double dc;
    double amplitude;
    double cycles;
    double tolerance;
};

TEST(AcdcEstimation, MatchesAnalyticDcAndRms) {
    const AcdcCase cases[] = {
        {"dc only", 1000, 2.5, 0.0, 0.0, 1e-12},
        {"sine whole periods", 1000, 0.0, 1.0, 7.0, 1e-12},
        {"offset sine, odd size", 999, -3.0, 0.2, 11.0, 1e-12},
        {"prime size", 997, 0.5, 1.5, 3.0, 1e-12},
        // Two passes keep the RMS of a small signal on a huge offset (a single
        // pass loses it all); what remains is the rounding of the samples.
        {"large offset", 4096, 1e9, 1e-3, 16.0, 1e-8},
        // Long frames are taken in blocks whose means differ (a block holds part of a period):
        // the spread of the block means belongs to the RMS.
        {"slow sine over many blocks", 100003, 1e6, 2.0, 3.0, 1e-9},
    };
    for (const AcdcCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto x = makeSignal(c.n, c.dc, {{c.amplitude, c.cycles}});
        double dc = NAN, ac = NAN;
        ASSERT_EQ(numkit_acdc_estimation(x.data(), c.n, &dc, &ac), NUMKIT_OK);
        EXPECT_NEAR(dc, c.dc, std::max(1.0, std::fabs(c.dc)) * 1e-12);
        EXPECT_NEAR(ac, c.amplitude / std::sqrt(2.0), c.tolerance);
    }
}

TEST(AcdcEstimation, EitherOutputMayBeNull) {
    const double x[] = {1.0, 3.0};
    double dc = 0.0, ac = 0.0;
    ASSERT_EQ(numkit_acdc_estimation(x, 2, &dc, nullptr), NUMKIT_OK);
    EXPECT_DOUBLE_EQ(dc, 2.0);
    ASSERT_EQ(numkit_acdc_estimation(x, 2, nullptr, &ac), NUMKIT_OK);
    EXPECT_DOUBLE_EQ(ac, 1.0);
    EXPECT_EQ(numkit_acdc_estimation(x, 2, nullptr, nullptr), NUMKIT_OK);
}

}  // namespace
