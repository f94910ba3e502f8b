#include "fft_plans.h"
#include "numkit.h"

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

    // The caller's array may lack FFTW's alignment; a copy into the aligned
    // scratch costs far less than the transform.
    std::memcpy(scratch.real, x, sizeof(double) * static_cast<std::size_t>(n));
    fftw_execute_dft_r2c(plan->plan, scratch.real, scratch.spectrum);

    const int m = n / 2 + 1;
    const double edgeScale = 1.0 / n; // DC and (even n) Nyquist have no mirror line
    const double lineScale = 2.0 / n;
    const int lastPaired = (n % 2 == 0) ? m - 2 : m - 1;
    double check = 0.0;
    for (int k = 0; k < m; ++k) {
        const double re = scratch.spectrum[k][0], im = scratch.spectrum[k][1];
        const double scale = (k == 0 || k > lastPaired) ? edgeScale : lineScale;
        const double a = std::sqrt(re * re + im * im) * scale;
        amp[k] = a;
        check += a - a; // NaN once any input sample was not finite
    }
    if (check != 0.0)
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
