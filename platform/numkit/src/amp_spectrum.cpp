#include "fft_plans.h"
#include "numkit.h"
#include "passes.h"

#include <cmath>
#include <cstring>

extern "C" int numkit_amp_pha_spectrum(const double *x, int n, double dt, int flags, double *amp,
                                       double *phase, double *df) {
    if (!x || !amp || !df) return NUMKIT_ERR_NULL_ARG;
    if (n < 2) return NUMKIT_ERR_SIZE;
    if (!(dt > 0.0) || !std::isfinite(dt) || (flags & ~NUMKIT_PHASE_DEGREES) != 0)
        return NUMKIT_ERR_PARAM;

    const auto plan = numkit::r2cPlan(n);
    fftw_complex *const X = numkit::threadSpectrumScratch(n);
    if (!plan || !X) return NUMKIT_ERR_NO_MEMORY;

    // An out-of-place r2c leaves its input alone, so an input with the
    // alignment the plan was made for is transformed where it lies; any other
    // is copied into the aligned scratch first.
    // (fftw_alloc_* memory, which the plan was made on, has alignment 0.)
    double *input = const_cast<double *>(x);
    if (fftw_alignment_of(input) != 0) {
        input = numkit::threadRealScratch(n);
        if (!input) return NUMKIT_ERR_NO_MEMORY;
        std::memcpy(input, x, sizeof(double) * static_cast<std::size_t>(n));
    }
    fftw_execute_dft_r2c(plan->plan, input, X);

    const int m = n / 2 + 1;
    // DC and (even n) Nyquist have no mirror line; every other line is doubled.
    const int lastPaired = (n % 2 == 0) ? m - 2 : m - 1;
    const double lineScale = 2.0 / n;
    // Magnitudes and their check in one pass: any non-finite input sample spreads into every line.
    const bool finite = numkit::scaledMagnitudes(X, static_cast<std::size_t>(m), lineScale, amp);
    amp[0] *= 0.5;
    if (lastPaired < m - 1) amp[m - 1] *= 0.5;
    if (!finite) return NUMKIT_ERR_NONFINITE;
    if (phase) {
        const double unit = (flags & NUMKIT_PHASE_DEGREES) ? 180.0 / M_PI : 1.0;
        for (int k = 0; k < m; ++k) phase[k] = std::atan2(X[k][1], X[k][0]) * unit;
    }
    const double step = 1.0 / (n * dt);
    if (!std::isfinite(step)) return NUMKIT_ERR_PARAM;
    *df = step;
    return NUMKIT_OK;
}
