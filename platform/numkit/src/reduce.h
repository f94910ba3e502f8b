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

// f(i) summed over i in [0, n).
template <typename F>
double laneSum(std::size_t n, F f) {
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
bool storeAllFinite(std::size_t n, double *out, F f) {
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

inline double sumOf(const double *x, std::size_t n) {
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

// Two doubles as one value: a GCC/Clang vector extension the size of an SSE register, for the
// passes that compare and select, which the compiler does not vectorise on its own. (Wider
// vector types are taken apart into single values where the target lacks them.)
typedef double Double2 __attribute__((vector_size(16)));

// Two values at x, which need not be 16-byte aligned.
inline Double2 load2(const double *x) {
    Double2 v;
    std::memcpy(&v, x, sizeof v);
    return v;
}

// Largest of n >= 1 values, where it first occurs, and the values' check, in one pass:
// *largest gets the maximum and *at its first index; the result is NaN when a value is not
// finite, else the count of negative values (then *largest and *at mean nothing). The pass keeps
// the block holding the maximum, so finding its index reads one block again, not the lines
// before it.
inline double maxAndCheck(const double *x, std::size_t n, double *largest, std::size_t *at) {
    constexpr std::size_t kBlock = 512;
    const Double2 zero = {0.0, 0.0}, one = {1.0, 1.0};
    Double2 bad0 = zero, bad1 = zero, bad2 = zero, bad3 = zero;
    double tailBad = 0.0, top = x[0];
    std::size_t topBlock = 0;
    for (std::size_t start = 0; start < n; start += kBlock) {
        const std::size_t end = std::min(n, start + kBlock);
        double blockTop = x[start];
        std::size_t i = start;
        if (end - start >= 8) {
            Double2 best0 = load2(x + start), best1 = best0, best2 = best0, best3 = best0;
            for (; i + 8 <= end; i += 8) {
                const Double2 v0 = load2(x + i), v1 = load2(x + i + 2), v2 = load2(x + i + 4),
                              v3 = load2(x + i + 6);
                best0 = v0 > best0 ? v0 : best0;
                best1 = v1 > best1 ? v1 : best1;
                best2 = v2 > best2 ? v2 : best2;
                best3 = v3 > best3 ? v3 : best3;
                bad0 += (v0 - v0) + (v0 < zero ? one : zero);
                bad1 += (v1 - v1) + (v1 < zero ? one : zero);
                bad2 += (v2 - v2) + (v2 < zero ? one : zero);
                bad3 += (v3 - v3) + (v3 < zero ? one : zero);
            }
            for (const Double2 &b : {best0, best1, best2, best3}) {
                blockTop = b[0] > blockTop ? b[0] : blockTop;
                blockTop = b[1] > blockTop ? b[1] : blockTop;
            }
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
    for (const Double2 &b : {bad0, bad1, bad2, bad3}) flags += b[0] + b[1];
    std::size_t first = topBlock;
    const std::size_t stop = std::min(n, topBlock + kBlock);
    while (first < stop && x[first] != top) ++first;
    *largest = top;
    *at = first;
    return flags;
}

// Sum of the squares of n values and their check in one pass: *flags gets NaN when a value is
// not finite, else the count of negative values. (Two sums per value are more than the compiler
// vectorises on its own.)
inline double squaresAndCheck(const double *x, std::size_t n, double *flags) {
    const Double2 zero = {0.0, 0.0}, one = {1.0, 1.0};
    Double2 sq0 = zero, sq1 = zero, sq2 = zero, sq3 = zero;
    Double2 bad0 = zero, bad1 = zero, bad2 = zero, bad3 = zero;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const Double2 v0 = load2(x + i), v1 = load2(x + i + 2), v2 = load2(x + i + 4),
                      v3 = load2(x + i + 6);
        sq0 += v0 * v0;
        sq1 += v1 * v1;
        sq2 += v2 * v2;
        sq3 += v3 * v3;
        bad0 += (v0 - v0) + (v0 < zero ? one : zero);
        bad1 += (v1 - v1) + (v1 < zero ? one : zero);
        bad2 += (v2 - v2) + (v2 < zero ? one : zero);
        bad3 += (v3 - v3) + (v3 < zero ? one : zero);
    }
    double total = 0.0, badTotal = 0.0;
    for (; i < n; ++i) {
        total += x[i] * x[i];
        badTotal += (x[i] - x[i]) + (x[i] < 0.0 ? 1.0 : 0.0);
    }
    for (const Double2 &v : {sq0, sq1, sq2, sq3}) total += v[0] + v[1];
    for (const Double2 &v : {bad0, bad1, bad2, bad3}) badTotal += v[0] + v[1];
    *flags = badTotal;
    return total;
}

}  // namespace numkit
