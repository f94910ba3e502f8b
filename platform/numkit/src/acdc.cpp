#include "numkit.h"

#include <cmath>

extern "C" int numkit_acdc_estimation(const double *x, int n, double *dc, double *ac)
{
    if (!x)
        return NUMKIT_ERR_NULL_ARG;
    if (n < 2)
        return NUMKIT_ERR_SIZE;

    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += x[i];
    const double mean = sum / n;
    // A NaN or infinity anywhere (or an overflow of the sum) ends up here.
    if (!std::isfinite(mean))
        return NUMKIT_ERR_NONFINITE;

    double rms = 0.0;
    if (ac) {
        // Second pass about the mean: no cancellation for large offsets.
        double sq = 0.0;
        for (int i = 0; i < n; ++i) {
            const double d = x[i] - mean;
            sq += d * d;
        }
        rms = std::sqrt(sq / n);
        if (!std::isfinite(rms))
            return NUMKIT_ERR_NONFINITE;
    }
    if (dc)
        *dc = mean;
    if (ac)
        *ac = rms;
    return NUMKIT_OK;
}
