#include "passes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The magnitude pass may run on a vector unit without the square-root instruction; on any unit
// it must give what the plain arithmetic gives, bit for bit, over the whole range of doubles
// (squares down to subnormals and up to near overflow, exact zeros), at every position of a
// vector and in the tail after the last whole vector.
TEST(MagnitudePass, IsThePlainRootOverTheWholeRange) {
    const std::size_t m = 1003;
    fftw_complex *X = fftw_alloc_complex(m);
    ASSERT_NE(X, nullptr);
    for (std::size_t k = 0; k < m; ++k) {
        const int exponent = static_cast<int>(k % 1021) - 540;  // squares from 2^-1080 to 2^960
        X[k][0] = std::ldexp(1.0 + 0.37 * std::sin(0.1 * k), exponent) * (k % 3 ? 1 : -1);
        X[k][1] = k % 5 == 0 ? 0.0 : std::ldexp(0.5 + 0.21 * std::cos(0.3 * k), exponent - 7);
    }
    for (std::size_t k : {0u, 9u, 17u, 1000u, 1002u}) X[k][0] = X[k][1] = 0.0;
    X[40][0] = std::numeric_limits<double>::denorm_min();
    X[41][1] = -std::numeric_limits<double>::denorm_min();

    for (double scale : {1.0, 2.0 / 200000}) {
        SCOPED_TRACE(scale);
        std::vector<double> amp(m, -1.0);
        ASSERT_TRUE(numkit::scaledMagnitudes(X, m, scale, amp.data()));
        for (std::size_t k = 0; k < m; ++k) {
            const double square = X[k][0] * X[k][0] + X[k][1] * X[k][1];
            ASSERT_EQ(amp[k], std::sqrt(square) * scale) << "line " << k;
        }
    }
    fftw_free(X);
}

TEST(MagnitudePass, ReportsANonFiniteLineWherever) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char *name;
        std::size_t line;
        double re, im;
    } cases[] = {
        {"infinite part in a vector", 3, inf, 1.0},
        {"NaN part in a vector", 12, 1.0, nan},
        {"square overflows", 8, 1e200, 1e200},
        {"infinite part in the tail", 19, 0.0, -inf},
    };
    const std::size_t m = 20;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fftw_complex *X = fftw_alloc_complex(m);
        ASSERT_NE(X, nullptr);
        for (std::size_t k = 0; k < m; ++k) X[k][0] = X[k][1] = 1.0;
        X[c.line][0] = c.re;
        X[c.line][1] = c.im;
        std::vector<double> amp(m);
        EXPECT_FALSE(numkit::scaledMagnitudes(X, m, 1.0, amp.data()));
        fftw_free(X);
    }
}

}  // namespace
