#include "numkit.h"
#include "reduce.h"

#include <cmath>

extern "C" int numkit_acdc_estimation(const double *x, int n, double *dc, double *ac) {
    if (!x) return NUMKIT_ERR_NULL_ARG;
    if (n < 2) return NUMKIT_ERR_SIZE;

    const std::size_t count = static_cast<std::size_t>(n);
    const double mean = numkit::sumOf(x, count) / n;
    // A NaN or infinity anywhere (or an overflow of the sum) ends up here.
    if (!std::isfinite(mean)) return NUMKIT_ERR_NONFINITE;

    double rms = 0.0;
    if (ac) {
        // Second pass about the mean: no cancellation for large offsets.
        const double sq = numkit::laneSum(count, [x, mean](std::size_t i) {
            const double d = x[i] - mean;
            return d * d;
        });
        rms = std::sqrt(sq / n);
        if (!std::isfinite(rms)) return NUMKIT_ERR_NONFINITE;
    }
    if (dc) *dc = mean;
    if (ac) *ac = rms;
    return NUMKIT_OK;
}
