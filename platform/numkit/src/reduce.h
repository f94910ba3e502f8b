// Whole-array sums and checks with independent partial results. A single
// running sum makes every add wait for the previous one; eight partials let
// them pipeline and vectorise, which matters once the FFT is only one of
// several passes over a frame. The lane loops are unrolled by hand (the
// pragma): rolled, the partials live in memory and each add waits on a store.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace numkit {

constexpr int kLanes = 8;

// The helpers below are always inlined: inside a pass compiled for wider vectors (see passes.h)
// they must take its instruction set, which only code inlined into it does.
#define NUMKIT_INLINE inline __attribute__((always_inline))

// f(i) summed over i in [0, n).
template <typename F>
NUMKIT_INLINE double laneSum(std::size_t n, F f) {
    double part[kLanes] = {};
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j) part[j] += f(i + static_cast<std::size_t>(j));
    }
    for (; i < n; ++i) part[0] += f(i);
    double total = 0.0;
    for (double p : part) total += p;
    return total;
}

// out[i] = f(i) for i in [0, n), in the same pass as their check: true when every value is
// finite. Each group of values is computed before any of it is stored, so out may be the array
// f reads (at the same index) and the compiler may still vectorise the group.
template <typename F>
NUMKIT_INLINE bool storeAllFinite(std::size_t n, double *out, F f) {
    double part[kLanes] = {};
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        double v[kLanes];
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j) v[j] = f(i + static_cast<std::size_t>(j));
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j) {
            out[i + static_cast<std::size_t>(j)] = v[j];
            part[j] += v[j] - v[j];
        }
    }
    for (; i < n; ++i) {
        const double v = f(i);
        out[i] = v;
        part[0] += v - v;
    }
    double total = 0.0;
    for (double p : part) total += p;
    return total == 0.0;
}

NUMKIT_INLINE double sumOf(const double *x, std::size_t n) {
    return laneSum(n, [x](std::size_t i) { return x[i]; });
}

// True when every value is finite: x - x is 0 for those and NaN otherwise,
// and a sum of zeros cannot overflow.
inline bool allFinite(const double *x, std::size_t n) {
    return laneSum(n, [x](std::size_t i) { return x[i] - x[i]; }) == 0.0;
}

// Largest of n >= 1 values (none of them NaN).
inline double maxOf(const double *x, std::size_t n) {
    double part[kLanes];
    for (double &p : part) p = x[0];
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j) part[j] = x[i + j] > part[j] ? x[i + j] : part[j];
    }
    for (; i < n; ++i) part[0] = x[i] > part[0] ? x[i] : part[0];
    double best = part[0];
    for (double p : part) best = p > best ? p : best;
    return best;
}

// W doubles as one value: a GCC/Clang vector extension, for the passes that compare and select
// or keep two sums per value, which the compiler does not vectorise on its own. W is the
// register width of the target (2 for SSE2, 4 for AVX2); a wider type than the target has
// would be taken apart into single values. kLanes / W vectors hold the eight lanes, lane l
// taking the values at l, l + 8, ..., whatever W is, so every width gives the same result.
template <int W>
struct Lanes {
    static_assert(kLanes % W == 0, "lanes split evenly into vectors");
    static constexpr int kVectors = kLanes / W;
    typedef double Vector __attribute__((vector_size(sizeof(double) * W)));
};

// Largest of n >= 1 values, where it first occurs, and the values' check, in one pass:
// *largest gets the maximum and *at its first index; the result is NaN when a value is not
// finite, else the count of negative values (then *largest and *at mean nothing). The pass keeps
// the block holding the maximum, so finding its index reads one block again, not the lines
// before it.
template <int W>
NUMKIT_INLINE double maxAndCheckLanes(const double *x, std::size_t n, double *largest,
                                      std::size_t *at) {
    typedef typename Lanes<W>::Vector V;
    constexpr int kVectors = Lanes<W>::kVectors;
    constexpr std::size_t kBlock = 512;
    V zero, one;
    for (int k = 0; k < W; ++k) {
        zero[k] = 0.0;
        one[k] = 1.0;
    }
    V bad[kVectors];
    for (V &b : bad) b = zero;
    double tailBad = 0.0, top = x[0];
    std::size_t topBlock = 0;
    for (std::size_t start = 0; start < n; start += kBlock) {
        const std::size_t end = std::min(n, start + kBlock);
        double blockTop = x[start];
        std::size_t i = start;
        if (end - start >= kLanes) {
            V best[kVectors];
            for (int j = 0; j < kVectors; ++j) std::memcpy(&best[j], x + start, sizeof(V));
            for (; i + kLanes <= end; i += kLanes) {
#pragma GCC unroll 4
                for (int j = 0; j < kVectors; ++j) {
                    V v;  // by memcpy: the values need not be aligned to the vector
                    std::memcpy(&v, x + i + j * W, sizeof v);
                    best[j] = v > best[j] ? v : best[j];
                    bad[j] += (v - v) + (v < zero ? one : zero);
                }
            }
            for (int j = 0; j < kVectors; ++j)
                for (int k = 0; k < W; ++k)
                    blockTop = best[j][k] > blockTop ? best[j][k] : blockTop;
        }
        for (; i < end; ++i) {
            blockTop = x[i] > blockTop ? x[i] : blockTop;
            tailBad += (x[i] - x[i]) + (x[i] < 0.0 ? 1.0 : 0.0);
        }
        if (blockTop > top) {  // strictly: an equal value in a later block is not the first
            top = blockTop;
            topBlock = start;
        }
    }
    double flags = tailBad;
    for (int j = 0; j < kVectors; ++j)
        for (int k = 0; k < W; ++k) flags += bad[j][k];
    std::size_t first = topBlock;
    const std::size_t stop = std::min(n, topBlock + kBlock);
    while (first < stop && x[first] != top) ++first;
    *largest = top;
    *at = first;
    return flags;
}

// Sum of the squares of n values and their check in one pass: *flags gets NaN when a value is
// not finite, else the count of negative values.
template <int W>
NUMKIT_INLINE double squaresAndCheckLanes(const double *x, std::size_t n, double *flags) {
    typedef typename Lanes<W>::Vector V;
    constexpr int kVectors = Lanes<W>::kVectors;
    V zero, one;
    for (int k = 0; k < W; ++k) {
        zero[k] = 0.0;
        one[k] = 1.0;
    }
    V sq[kVectors], bad[kVectors];
    for (int j = 0; j < kVectors; ++j) sq[j] = bad[j] = zero;
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
#pragma GCC unroll 4
        for (int j = 0; j < kVectors; ++j) {
            V v;
            std::memcpy(&v, x + i + j * W, sizeof v);
            sq[j] += v * v;
            bad[j] += (v - v) + (v < zero ? one : zero);
        }
    }
    double total = 0.0, badTotal = 0.0;
    for (; i < n; ++i) {
        total += x[i] * x[i];
        badTotal += (x[i] - x[i]) + (x[i] < 0.0 ? 1.0 : 0.0);
    }
    for (int j = 0; j < kVectors; ++j) {
        for (int k = 0; k < W; ++k) {
            total += sq[j][k];
            badTotal += bad[j][k];
        }
    }
    *flags = badTotal;
    return total;
}

}  // namespace numkit
