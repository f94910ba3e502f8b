// Whole-array sums and checks with independent partial results. A single
// running sum makes every add wait for the previous one; eight partials let
// them pipeline and vectorise, which matters once the FFT is only one of
// several passes over a frame. The lane loops are unrolled by hand (the
// pragma): rolled, the partials live in memory and each add waits on a store.
#pragma once

#include <cstddef>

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

// Largest of n >= 1 values and their check in one pass: *largest gets the maximum; the result is
// NaN when a value is not finite, else the count of negative values.
inline double maxAndCheck(const double *x, std::size_t n, double *largest) {
    double best[kLanes], bad[kLanes] = {};
    for (double &b : best) b = x[0];
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j) {
            const double v = x[i + j];
            best[j] = v > best[j] ? v : best[j];
            bad[j] += (v - v) + (v < 0.0 ? 1.0 : 0.0);
        }
    }
    for (; i < n; ++i) {
        best[0] = x[i] > best[0] ? x[i] : best[0];
        bad[0] += (x[i] - x[i]) + (x[i] < 0.0 ? 1.0 : 0.0);
    }
    double top = best[0], flags = 0.0;
    for (int j = 0; j < kLanes; ++j) {
        top = best[j] > top ? best[j] : top;
        flags += bad[j];
    }
    *largest = top;
    return flags;
}

}  // namespace numkit
