#include "passes.h"

#include "reduce.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define NUMKIT_AVX2_PASSES 1
#define NUMKIT_AVX2 __attribute__((target("avx2")))
#endif

namespace numkit {
namespace {

// Samples per block of the RMS pass: 16 KiB, so the block's second read comes from L1.
constexpr std::size_t kBlockSamples = 2048;

NUMKIT_INLINE bool windowProductsIn(const double *x, const double *w, std::size_t n, double *out) {
    return storeAllFinite(n, out, [x, w](std::size_t i) { return x[i] * w[i]; });
}

NUMKIT_INLINE bool scaledMagnitudesIn(const fftw_complex *X, std::size_t m, double scale,
                                      double *amp) {
    return storeAllFinite(m, amp, [X, scale](std::size_t k) {
        return std::sqrt(X[k][0] * X[k][0] + X[k][1] * X[k][1]) * scale;
    });
}

// Two passes about the mean (no cancellation for large offsets), made block by block so the
// frame is read from memory once: each block's squares are taken about its own mean and the
// blocks are merged exactly (the sum of squares about the common mean grows by the blocks' mean
// difference squared, weighted by their sizes).
NUMKIT_INLINE void sumAndSquaresIn(const double *x, std::size_t n, double *sumOut,
                                   double *squaresOut) {
    if (!squaresOut) {
        *sumOut = sumOf(x, n);
        return;
    }
    double sum = 0.0, squares = 0.0;
    std::size_t seen = 0;
    for (std::size_t start = 0; start < n; start += kBlockSamples) {
        const std::size_t len = std::min(kBlockSamples, n - start);
        const double *b = x + start;
        const double blockSum = sumOf(b, len);
        const double blockMean = blockSum / static_cast<double>(len);
        const double blockSquares = laneSum(len, [b, blockMean](std::size_t i) {
            const double d = b[i] - blockMean;
            return d * d;
        });
        if (seen == 0) {
            squares = blockSquares;
        } else {
            const double delta = blockMean - sum / static_cast<double>(seen);
            const double weight = static_cast<double>(seen) * static_cast<double>(len) /
                                  static_cast<double>(seen + len);
            squares += blockSquares + delta * delta * weight;
        }
        sum += blockSum;
        seen += len;
    }
    *sumOut = sum;
    *squaresOut = squares;
}

#ifdef NUMKIT_AVX2_PASSES
bool haveAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

NUMKIT_AVX2 bool windowProductsAvx2(const double *x, const double *w, std::size_t n, double *out) {
    return windowProductsIn(x, w, n, out);
}
NUMKIT_AVX2 bool scaledMagnitudesAvx2(const fftw_complex *X, std::size_t m, double scale,
                                      double *amp) {
    return scaledMagnitudesIn(X, m, scale, amp);
}
NUMKIT_AVX2 void sumAndSquaresAvx2(const double *x, std::size_t n, double *sum, double *squares) {
    sumAndSquaresIn(x, n, sum, squares);
}
NUMKIT_AVX2 double maxAndCheckAvx2(const double *x, std::size_t n, double *largest,
                                   std::size_t *at) {
    return maxAndCheckLanes<4>(x, n, largest, at);
}
NUMKIT_AVX2 double squaresAndCheckAvx2(const double *x, std::size_t n, double *flags) {
    return squaresAndCheckLanes<4>(x, n, flags);
}
#endif

}  // namespace

bool windowProducts(const double *x, const double *w, std::size_t n, double *out) {
#ifdef NUMKIT_AVX2_PASSES
    if (haveAvx2()) return windowProductsAvx2(x, w, n, out);
#endif
    return windowProductsIn(x, w, n, out);
}

bool scaledMagnitudes(const fftw_complex *X, std::size_t m, double scale, double *amp) {
#ifdef NUMKIT_AVX2_PASSES
    if (haveAvx2()) return scaledMagnitudesAvx2(X, m, scale, amp);
#endif
    return scaledMagnitudesIn(X, m, scale, amp);
}

void sumAndSquares(const double *x, std::size_t n, double *sum, double *squares) {
#ifdef NUMKIT_AVX2_PASSES
    if (haveAvx2()) return sumAndSquaresAvx2(x, n, sum, squares);
#endif
    sumAndSquaresIn(x, n, sum, squares);
}

double maxAndCheck(const double *x, std::size_t n, double *largest, std::size_t *at) {
#ifdef NUMKIT_AVX2_PASSES
    if (haveAvx2()) return maxAndCheckAvx2(x, n, largest, at);
#endif
    return maxAndCheckLanes<2>(x, n, largest, at);
}

double squaresAndCheck(const double *x, std::size_t n, double *flags) {
#ifdef NUMKIT_AVX2_PASSES
    if (haveAvx2()) return squaresAndCheckAvx2(x, n, flags);
#endif
    return squaresAndCheckLanes<2>(x, n, flags);
}

}  // namespace numkit
