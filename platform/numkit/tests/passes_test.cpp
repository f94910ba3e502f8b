#include "passes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using numkit::PassLevel;

// Every level this processor runs; the passes are left at the widest afterwards.
class EveryLevel : public testing::Test {
protected:
    void TearDown() override { numkit::usePassLevel(numkit::widestPassLevel()); }

    static std::vector<PassLevel> levels() {
        std::vector<PassLevel> out;
        for (PassLevel l : {PassLevel::Baseline, PassLevel::Avx2, PassLevel::Avx512})
            if (l <= numkit::widestPassLevel()) out.push_back(l);
        return out;
    }
};

// The magnitude pass may run on a vector unit without the square-root instruction; on any unit
// it must give what the plain arithmetic gives, bit for bit, over the whole range of doubles
// (squares down to subnormals and up to near overflow, exact zeros), at every position of a
// vector and in the tail after the last whole vector.
TEST_F(EveryLevel, MagnitudesAreThePlainRootOverTheWholeRange) {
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

    for (PassLevel level : levels()) {
        numkit::usePassLevel(level);
        for (double scale : {1.0, 2.0 / 200000}) {
            SCOPED_TRACE(testing::Message()
                         << "level " << static_cast<int>(level) << " scale " << scale);
            std::vector<double> amp(m, -1.0);
            ASSERT_TRUE(numkit::scaledMagnitudes(X, m, scale, amp.data()));
            for (std::size_t k = 0; k < m; ++k) {
                const double square = X[k][0] * X[k][0] + X[k][1] * X[k][1];
                ASSERT_EQ(amp[k], std::sqrt(square) * scale) << "line " << k;
            }
        }
    }
    fftw_free(X);
}

TEST_F(EveryLevel, MagnitudesReportANonFiniteLineWherever) {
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
    fftw_complex *X = fftw_alloc_complex(m);
    ASSERT_NE(X, nullptr);
    for (PassLevel level : levels()) {
        numkit::usePassLevel(level);
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "level " << static_cast<int>(level) << ": " << c.name);
            for (std::size_t k = 0; k < m; ++k) X[k][0] = X[k][1] = 1.0;
            X[c.line][0] = c.re;
            X[c.line][1] = c.im;
            std::vector<double> amp(m);
            EXPECT_FALSE(numkit::scaledMagnitudes(X, m, 1.0, amp.data()));
        }
    }
    fftw_free(X);
}

// What each pass gives at the baseline, to hold the wider levels to.
struct PassResults {
    std::vector<double> products;
    bool productsFinite = false;
    double sum = 0, squares = 0, sumOnly = 0;
    double largest = 0, maxFlags = 0;
    std::size_t at = 0;
    double lineSquares = 0, lineFlags = 0;

    // Equal values, NaN matching NaN; where the maximum pass met a NaN its maximum and index
    // mean nothing.
    bool operator==(const PassResults &o) const {
        auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
        bool equal = products.size() == o.products.size() && productsFinite == o.productsFinite &&
                     same(sum, o.sum) && same(squares, o.squares) && same(sumOnly, o.sumOnly) &&
                     same(maxFlags, o.maxFlags) && same(lineSquares, o.lineSquares) &&
                     same(lineFlags, o.lineFlags);
        for (std::size_t i = 0; equal && i < products.size(); ++i)
            equal = same(products[i], o.products[i]);
        if (equal && !std::isnan(maxFlags)) equal = largest == o.largest && at == o.at;
        return equal;
    }
};

PassResults runPasses(const std::vector<double> &x, const std::vector<double> &half) {
    PassResults r;
    const std::size_t n = x.size();
    r.products.resize(n);
    r.productsFinite = numkit::windowProducts(x.data(), half.data(), n, r.products.data());
    numkit::sumAndSquares(x.data(), n, &r.sum, &r.squares);
    numkit::sumAndSquares(x.data(), n, &r.sumOnly, nullptr);
    r.maxFlags = numkit::maxAndCheck(x.data(), n, &r.largest, &r.at);
    r.lineSquares = numkit::squaresAndCheck(x.data(), n, &r.lineFlags);
    return r;
}

// Sizes with a tail after the last whole group of lanes, across the blocks of the DC/AC and the
// maximum passes; values of both signs (the spectrum checks count the negative ones), and a
// non-finite one.
TEST_F(EveryLevel, PassesGiveTheBaselineValues) {
    for (std::size_t n : {std::size_t{2}, std::size_t{13}, std::size_t{1027}, std::size_t{9001}}) {
        for (bool withNan : {false, true}) {
            std::vector<double> x(n), half(n / 2 + 1);
            for (std::size_t i = 0; i < n; ++i)
                x[i] = 3.0 + std::sin(0.37 * i) * std::exp(0.001 * i) - (i % 7 == 3 ? 5.0 : 0.0);
            for (std::size_t i = 0; i < half.size(); ++i) half[i] = 0.5 - 0.5 * std::cos(0.01 * i);
            if (withNan) x[n - 1] = std::numeric_limits<double>::quiet_NaN();

            numkit::usePassLevel(PassLevel::Baseline);
            const PassResults baseline = runPasses(x, half);
            for (PassLevel level : levels()) {
                SCOPED_TRACE(testing::Message() << "n " << n << (withNan ? " with NaN" : "")
                                                << " level " << static_cast<int>(level));
                numkit::usePassLevel(level);
                EXPECT_TRUE(runPasses(x, half) == baseline);
            }
        }
    }
}

// Frames of a million samples and more are worked on in pieces on threads of their own, as
// their transform is: every value is still the plain product or root, wherever the pieces
// meet, and a non-finite value is reported from any piece.
TEST_F(EveryLevel, LargeFramesInPiecesGiveEveryValue) {
    const std::size_t n = (std::size_t{1} << 20) + 13;
    std::vector<double> x(n), half(n / 2 + 1), out(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = std::sin(0.001 * i) + 0.25;
    for (std::size_t i = 0; i < half.size(); ++i) half[i] = 1.0 - std::cos(1e-5 * i);
    const std::size_t m = n / 2 + 1;
    fftw_complex *X = fftw_alloc_complex(m);
    ASSERT_NE(X, nullptr);
    for (std::size_t k = 0; k < m; ++k) {
        X[k][0] = std::cos(0.01 * k) * 1e3;
        X[k][1] = std::sin(0.003 * k);
    }
    std::vector<double> amp(m);
    for (PassLevel level : levels()) {
        SCOPED_TRACE(testing::Message() << "level " << static_cast<int>(level));
        numkit::usePassLevel(level);
        ASSERT_TRUE(numkit::windowProducts(x.data(), half.data(), n, out.data()));
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(out[i], x[i] * half[std::min(i, n - i)]) << "sample " << i;
        ASSERT_TRUE(numkit::scaledMagnitudes(X, m, 0.5, amp.data()));
        for (std::size_t k = 0; k < m; ++k)
            ASSERT_EQ(amp[k], std::sqrt(X[k][0] * X[k][0] + X[k][1] * X[k][1]) * 0.5)
                << "line " << k;
        for (std::size_t bad : {std::size_t{3}, n / 2, n - 2}) {
            std::vector<double> y = x;
            y[bad] = std::numeric_limits<double>::infinity();
            EXPECT_FALSE(numkit::windowProducts(y.data(), half.data(), n, out.data()))
                << "sample " << bad;
        }
        for (std::size_t bad : {std::size_t{1}, m - 1}) {
            const double keep = X[bad][1];
            X[bad][1] = std::numeric_limits<double>::quiet_NaN();
            EXPECT_FALSE(numkit::scaledMagnitudes(X, m, 0.5, amp.data())) << "line " << bad;
            X[bad][1] = keep;
        }
    }
    fftw_free(X);
}

}  // namespace
