#include "fft_plans.h"
#include "numkit.h"
#include "reduce.h"

#include <cmath>
#include <cstring>

extern "C" int numkit_amp_pha_spectrum(const double *x, int n, double dt, int flags,
                                       double *amp, double *phase, double *df)
{
    if (!x || !amp || !df)
        return NUMKIT_ERR_NULL_ARG;
    if (n < 2)
        return NUMKIT_ERR_SIZE;
    if (!(dt > 0.0) || !std::isfinite(dt) || (flags & ~NUMKIT_PHASE_DEGREES) != 0)
        return NUMKIT_ERR_PARAM;

    const auto plan = numkit::r2cPlan(n);
    const numkit::Scratch scratch = numkit::threadScratch(n);
    if (!plan || !scratch.real)
        return NUMKIT_ERR_NO_MEMORY;

    // An out-of-place r2c leaves its input alone, so an input with the
    // alignment the plan was made for is transformed where it lies; any other
    // is copied into the aligned scratch first.
    const double *input = x;
    if (fftw_alignment_of(const_cast<double *>(x)) != fftw_alignment_of(scratch.real)) {
        std::memcpy(scratch.real, x, sizeof(double) * static_cast<std::size_t>(n));
        input = scratch.real;
    }
    fftw_execute_dft_r2c(plan->plan, const_cast<double *>(input), scratch.spectrum);

    const int m = n / 2 + 1;
    const fftw_complex *X = scratch.spectrum;
    // DC and (even n) Nyquist have no mirror line; every other line is doubled.
    const int lastPaired = (n % 2 == 0) ? m - 2 : m - 1;
    const double lineScale = 2.0 / n;
    for (int k = 0; k < m; ++k)
        amp[k] = std::sqrt(X[k][0] * X[k][0] + X[k][1] * X[k][1]) * lineScale;
    amp[0] *= 0.5;
    if (lastPaired < m - 1)
        amp[m - 1] *= 0.5;
    // Any non-finite input sample spreads into every line.
    if (!numkit::allFinite(amp, static_cast<std::size_t>(m)))
        return NUMKIT_ERR_NONFINITE;
    if (phase) {
        const double unit = (flags & NUMKIT_PHASE_DEGREES) ? 180.0 / M_PI : 1.0;
        for (int k = 0; k < m; ++k)
            phase[k] = std::atan2(scratch.spectrum[k][1], scratch.spectrum[k][0]) * unit;
    }
    const double step = 1.0 / (n * dt);
    if (!std::isfinite(step))
        return NUMKIT_ERR_PARAM;
    *df = step;
    return NUMKIT_OK;
}
