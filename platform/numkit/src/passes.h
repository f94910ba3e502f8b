// The whole-array passes of the chain, each run with the widest vectors the processor offers:
// AVX2 where it has it, SSE2 (every x86-64) otherwise, and the magnitudes and the checks of a
// spectrum on AVX-512 where present (the window and DC/AC passes gain nothing measurable). The
// lanes are the same at every width and no multiply is fused into an add unless written so, so
// every build gives the same values, bit for bit.
#pragma once

#include <fftw3.h>

#include <cstddef>

namespace numkit {

// The vector units the passes can run on, narrowest first.
enum class PassLevel { Baseline = 0, Avx2 = 1, Avx512 = 2 };

// The widest level this processor runs: the one the passes use unless told otherwise.
PassLevel widestPassLevel();

// Runs the passes at the given level from now on (at most the widest), so that tests can hold
// every level to the baseline's values.
void usePassLevel(PassLevel level);

// out[i] = x[i] * w[i] with the window even about n / 2, given by its first half
// (half[i] = w[i] = w[n - i] for i in 0 .. n / 2); true when every product is finite. out may
// be x.
bool windowProducts(const double *x, const double *half, std::size_t n, double *out);

// amp[k] = |X[k]| * scale; true when every value is finite.
// (These two work on frames of a million samples and more in pieces on a few threads, as many
// as the frame's transform runs on; every value is the same as in one piece.)
bool scaledMagnitudes(const fftw_complex *X, std::size_t m, double scale, double *amp);

// Sum of n values and, when squares is not null, the sum of their squares about their mean.
void sumAndSquares(const double *x, std::size_t n, double *sum, double *squares);

// See maxAndCheckLanes and squaresAndCheckLanes in reduce.h.
double maxAndCheck(const double *x, std::size_t n, double *largest, std::size_t *at);
double squaresAndCheck(const double *x, std::size_t n, double *flags);

}  // namespace numkit
