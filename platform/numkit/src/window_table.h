// Cached window coefficients, one table per (window code, size).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace numkit {

struct WindowTable {
    int window = 0;
    int n = 0;
    double coherentGain = 1.0;  // mean of the unscaled window
    double enbwBins = 1.0;
    int lobeHalfBins = 1;
    // window / coherentGain at samples 0 .. n / 2. The periodic window is even about n / 2
    // (w[i] = w[n - i]), so half the table gives every coefficient, at half the memory and
    // half the reading per frame.
    std::vector<double> scaled;
};

bool isKnownWindow(int window);
int lobeHalfBins(int window);

// Bytes of coefficients the cache holds now (at most one table beyond its budget: the newest).
std::size_t cachedWindowBytes();

// Shared, immutable table; null when memory runs out.
std::shared_ptr<const WindowTable> windowTable(int window, int n);

}  // namespace numkit
