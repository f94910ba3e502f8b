#include "numkit.h"
#include "passes.h"

#include <cmath>

extern "C" int numkit_acdc_estimation(const double *x, int n, double *dc, double *ac) {
    if (!x) return NUMKIT_ERR_NULL_ARG;
    if (n < 2) return NUMKIT_ERR_SIZE;

    const std::size_t count = static_cast<std::size_t>(n);
    double sum = 0.0, squares = 0.0;
    numkit::sumAndSquares(x, count, &sum, ac ? &squares : nullptr);
    const double mean = sum / n;
    // A NaN or infinity anywhere (or an overflow of the sum) ends up here.
    if (!std::isfinite(mean)) return NUMKIT_ERR_NONFINITE;

    double rms = 0.0;
    if (ac) {
        rms = std::sqrt(squares / n);
        if (!std::isfinite(rms)) return NUMKIT_ERR_NONFINITE;
    }
    if (dc) *dc = mean;
    if (ac) *ac = rms;
    return NUMKIT_OK;
}
