#include "passes.h"

#include "fft_plans.h"
#include "reduce.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define NUMKIT_AVX2_PASSES 1
#define NUMKIT_AVX2 __attribute__((target("avx2")))
#define NUMKIT_AVX512 __attribute__((target("avx512f,fma")))
#include <immintrin.h>
#endif

namespace numkit {
namespace {

// Samples per block of the RMS pass: 16 KiB, so the block's second read comes from L1.
constexpr std::size_t kBlockSamples = 2048;

// out[i] = x[i] * w[i] for i in [0, count): the rising half of the window.
NUMKIT_INLINE bool forwardProductsIn(const double *x, const double *w, std::size_t count,
                                     double *out) {
    return storeAllFinite(count, out, [x, w](std::size_t i) { return x[i] * w[i]; });
}

// out[j] = x[j] * half[top - j] for j in [0, count): the falling half, whose coefficients are
// those of the rising half read backwards.
NUMKIT_INLINE bool mirroredProductsIn(const double *x, const double *half, std::size_t top,
                                      std::size_t count, double *out) {
    return storeAllFinite(count, out,
                          [x, half, top](std::size_t j) { return x[j] * half[top - j]; });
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

int widestLevel() {
#ifdef NUMKIT_AVX2_PASSES
    __builtin_cpu_init();  // the first call may come from another library's static constructor
    if (!__builtin_cpu_supports("avx2")) return 0;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("fma")) return 2;
    return 1;
#else
    return 0;
#endif
}

std::atomic<int> &activeLevel() {
    static std::atomic<int> level{widestLevel()};
    return level;
}

// The level the passes run at now: PassLevel as a number, so that level() >= 1 reads "has AVX2".
int level() { return activeLevel().load(std::memory_order_relaxed); }

#ifdef NUMKIT_AVX2_PASSES
// Magnitudes without the square-root instruction, whose throughput (one value every few cycles
// at any vector width) would make this the slowest pass of the chain: an estimate of
// 1 / sqrt(s) good to 14 bits, two Goldschmidt steps (g -> sqrt(s), h -> 1 / (2 sqrt(s)), each
// doubling the bits) and a last correction by the residual s - g^2 give the correctly rounded
// root, the value std::sqrt gives. s = 0 (whose estimate is infinite) is set to 0; an infinite
// or NaN s gives NaN, which the check reports as std::sqrt's infinity or NaN would be.
NUMKIT_AVX512 bool scaledMagnitudesAvx512(const fftw_complex *X, std::size_t m, double scale,
                                          double *amp) {
    const double *p = &X[0][0];
    const __m512d zero = _mm512_setzero_pd(), half = _mm512_set1_pd(0.5),
                  factor = _mm512_set1_pd(scale), tiny = _mm512_set1_pd(0x1p-900);
    const __m512i even = _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14);
    const __m512i odd = _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15);
    __m512d bad = zero;
    std::size_t k = 0;
    for (; k + 8 <= m; k += 8) {
        const __m512d lo = _mm512_loadu_pd(p + 2 * k), hi = _mm512_loadu_pd(p + 2 * k + 8);
        const __m512d re = _mm512_permutex2var_pd(lo, even, hi);
        const __m512d im = _mm512_permutex2var_pd(lo, odd, hi);
        // Rounded as the plain pass rounds: two products, then their sum (no fused add).
        const __m512d s = _mm512_add_pd(_mm512_mul_pd(re, re), _mm512_mul_pd(im, im));
        const __m512d y = _mm512_maskz_rsqrt14_pd(0xFF, s);  // (maskz: no undefined operand)
        __m512d g = _mm512_mul_pd(s, y), h = _mm512_mul_pd(half, y);
        for (int step = 0; step < 2; ++step) {
            const __m512d r = _mm512_fnmadd_pd(g, h, half);
            g = _mm512_fmadd_pd(g, r, g);
            h = _mm512_fmadd_pd(h, r, h);
        }
        g = _mm512_fmadd_pd(h, _mm512_fnmadd_pd(g, g, s), g);
        const __mmask8 nonZero = _mm512_cmp_pd_mask(s, zero, _CMP_NEQ_UQ);
        // Squares below tiny leave a subnormal residual, too coarse for the last correction: such
        // lines (below 10^-135, never met in a real spectrum) take the instruction.
        if (_mm512_mask_cmp_pd_mask(nonZero, s, tiny, _CMP_LT_OQ))
            g = _mm512_maskz_sqrt_pd(0xFF, s);
        const __m512d a = _mm512_maskz_mul_pd(nonZero, g, factor);
        _mm512_storeu_pd(amp + k, a);
        bad = _mm512_add_pd(bad, _mm512_sub_pd(a, a));
    }
    double lanes[8];
    _mm512_storeu_pd(lanes, bad);
    double flags = 0.0;
    for (double lane : lanes) flags += lane;
    for (; k < m; ++k) {
        amp[k] = std::sqrt(X[k][0] * X[k][0] + X[k][1] * X[k][1]) * scale;
        flags += amp[k] - amp[k];
    }
    return flags == 0.0;
}

NUMKIT_AVX512 double maxAndCheckAvx512(const double *x, std::size_t n, double *largest,
                                       std::size_t *at) {
    return maxAndCheckLanes<8>(x, n, largest, at);
}
NUMKIT_AVX512 double squaresAndCheckAvx512(const double *x, std::size_t n, double *flags) {
    return squaresAndCheckLanes<8>(x, n, flags);
}

NUMKIT_AVX2 bool forwardProductsAvx2(const double *x, const double *w, std::size_t count,
                                     double *out) {
    return forwardProductsIn(x, w, count, out);
}
NUMKIT_AVX2 bool mirroredProductsAvx2(const double *x, const double *half, std::size_t top,
                                      std::size_t count, double *out) {
    return mirroredProductsIn(x, half, top, count, out);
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

// Pieces an element-wise pass over a frame of the given size is split into: as many as the
// frame's transform runs on.
int framePieces(std::size_t frameSamples) {
    const std::size_t limit = static_cast<std::size_t>(std::numeric_limits<int>::max());
    return largeFrameThreads(static_cast<int>(std::min(frameSamples, limit)));
}

// part(begin, end) over [0, n) in `pieces` contiguous pieces, all but the first on threads of
// their own (each writes only its own range); true when every piece returned true. A piece whose
// thread cannot be started runs on the calling thread.
template <typename Part>
bool inPieces(std::size_t n, int pieces, Part part) {
    if (pieces <= 1 || n < static_cast<std::size_t>(pieces)) return part(std::size_t{0}, n);
    const std::size_t count = static_cast<std::size_t>(pieces);
    auto bound = [n, count](std::size_t k) { return n / count * k + std::min(k, n % count); };
    std::vector<std::thread> workers;
    std::unique_ptr<bool[]> finite(new (std::nothrow) bool[count]);
    try {
        workers.reserve(count - 1);
    } catch (const std::bad_alloc &) {
        return part(std::size_t{0}, n);
    }
    if (!finite) return part(std::size_t{0}, n);
    for (std::size_t k = 1; k < count; ++k) {
        try {
            workers.emplace_back(
                [&part, &finite, &bound, k] { finite[k] = part(bound(k), bound(k + 1)); });
        } catch (const std::system_error &) {
            finite[k] = part(bound(k), bound(k + 1));
        }
    }
    finite[0] = part(bound(0), bound(1));
    for (std::thread &worker : workers) worker.join();
    for (std::size_t k = 0; k < count; ++k)
        if (!finite[k]) return false;
    return true;
}

}  // namespace

PassLevel widestPassLevel() { return static_cast<PassLevel>(widestLevel()); }

void usePassLevel(PassLevel wanted) {
    activeLevel().store(std::min(static_cast<int>(wanted), widestLevel()),
                        std::memory_order_relaxed);
}

bool windowProducts(const double *x, const double *half, std::size_t n, double *out) {
    const std::size_t rising = n / 2 + 1;  // samples 0 .. n / 2
    return inPieces(
        n, framePieces(n), [x, half, n, out, rising](std::size_t begin, std::size_t end) {
            bool finite = true;
            if (begin < rising) {
                const std::size_t count = std::min(end, rising) - begin;
#ifdef NUMKIT_AVX2_PASSES
                if (level() >= 1)
                    finite = forwardProductsAvx2(x + begin, half + begin, count, out + begin);
                else
#endif
                    finite = forwardProductsIn(x + begin, half + begin, count, out + begin);
            }
            if (end > rising) {
                // Sample from + j has the coefficient of sample n - from - j.
                const std::size_t from = std::max(begin, rising), top = n - from,
                                  count = end - from;
                bool falling;
#ifdef NUMKIT_AVX2_PASSES
                if (level() >= 1)
                    falling = mirroredProductsAvx2(x + from, half, top, count, out + from);
                else
#endif
                    falling = mirroredProductsIn(x + from, half, top, count, out + from);
                finite = finite && falling;
            }
            return finite;
        });
}

bool scaledMagnitudes(const fftw_complex *X, std::size_t m, double scale, double *amp) {
    // m lines come from a frame of about 2 m samples.
    return inPieces(m, framePieces(2 * m), [X, scale, amp](std::size_t begin, std::size_t end) {
        const fftw_complex *from = X + begin;
        double *to = amp + begin;
        const std::size_t lines = end - begin;
#ifdef NUMKIT_AVX2_PASSES
        if (level() >= 2) return scaledMagnitudesAvx512(from, lines, scale, to);
        if (level() >= 1) return scaledMagnitudesAvx2(from, lines, scale, to);
#endif
        return scaledMagnitudesIn(from, lines, scale, to);
    });
}

void sumAndSquares(const double *x, std::size_t n, double *sum, double *squares) {
#ifdef NUMKIT_AVX2_PASSES
    if (level() >= 1) return sumAndSquaresAvx2(x, n, sum, squares);
#endif
    sumAndSquaresIn(x, n, sum, squares);
}

double maxAndCheck(const double *x, std::size_t n, double *largest, std::size_t *at) {
#ifdef NUMKIT_AVX2_PASSES
    if (level() >= 2) return maxAndCheckAvx512(x, n, largest, at);
    if (level() >= 1) return maxAndCheckAvx2(x, n, largest, at);
#endif
    return maxAndCheckLanes<2>(x, n, largest, at);
}

double squaresAndCheck(const double *x, std::size_t n, double *flags) {
#ifdef NUMKIT_AVX2_PASSES
    if (level() >= 2) return squaresAndCheckAvx512(x, n, flags);
    if (level() >= 1) return squaresAndCheckAvx2(x, n, flags);
#endif
    return squaresAndCheckLanes<2>(x, n, flags);
}

}  // namespace numkit
