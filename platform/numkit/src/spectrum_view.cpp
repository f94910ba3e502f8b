#include "spectrum_view.h"

#include "passes.h"
#include "reduce.h"
#include "window_table.h"

#include <cmath>

namespace numkit {

double SpectrumView::linePowerSum(int from, int to, double *badFlags) const {
    *badFlags = 0.0;
    if (to <= from) return 0.0;
    double sum = 0.5 * squaresAndCheck(amp_ + from, static_cast<std::size_t>(to - from), badFlags);
    // Edge lines count whole, not half.
    for (int k : {0, n_ / 2}) {
        if (k >= from && k < to && isEdgeLine(k)) sum += 0.5 * amp_[k] * amp_[k];
    }
    return sum;
}

int checkSpectrumScalars(const double *amp, int m, double df, const numkit_window_info &info) {
    if (!amp) return NUMKIT_ERR_NULL_ARG;
    // The record travels by value through caller code: trust none of it.
    if (info.magic != NUMKIT_WINDOW_INFO_MAGIC || !isKnownWindow(info.window) || info.n < 2 ||
        info.lobe_half_bins != lobeHalfBins(info.window) || !(info.enbw_bins >= 1.0) ||
        !std::isfinite(info.enbw_bins))
        return NUMKIT_ERR_WINDOW;
    if (m < 2 || m > info.n / 2 + 1) return NUMKIT_ERR_SIZE;
    if (!(df > 0.0) || !std::isfinite(df)) return NUMKIT_ERR_PARAM;
    return NUMKIT_OK;
}

int checkedLines(double badFlags) {
    if (std::isnan(badFlags)) return NUMKIT_ERR_NONFINITE;
    return badFlags != 0.0 ? NUMKIT_ERR_PARAM : NUMKIT_OK;
}

int checkSpectrumArgs(const double *amp, int m, double df, const numkit_window_info &info) {
    const int status = checkSpectrumScalars(amp, m, df, info);
    if (status != NUMKIT_OK) return status;
    // One pass: NaN when a line is not finite, else the count of negative lines.
    return checkedLines(laneSum(static_cast<std::size_t>(m), [amp](std::size_t k) {
        return (amp[k] - amp[k]) + (amp[k] < 0.0 ? 1.0 : 0.0);
    }));
}

}  // namespace numkit
