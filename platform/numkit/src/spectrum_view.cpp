#include "spectrum_view.h"

#include "window_table.h"

#include <cmath>

namespace numkit {

int checkSpectrumArgs(const double *amp, int m, double df, const numkit_window_info &info)
{
    if (!amp)
        return NUMKIT_ERR_NULL_ARG;
    // The record travels by value through caller code: trust none of it.
    if (info.magic != NUMKIT_WINDOW_INFO_MAGIC || !isKnownWindow(info.window) || info.n < 2
        || info.lobe_half_bins != lobeHalfBins(info.window) || !(info.enbw_bins >= 1.0)
        || !std::isfinite(info.enbw_bins))
        return NUMKIT_ERR_WINDOW;
    if (m < 2 || m > info.n / 2 + 1)
        return NUMKIT_ERR_SIZE;
    if (!(df > 0.0) || !std::isfinite(df))
        return NUMKIT_ERR_PARAM;
    double check = 0.0;
    bool negative = false;
    for (int k = 0; k < m; ++k) {
        check += amp[k] - amp[k];
        negative |= amp[k] < 0.0;
    }
    if (check != 0.0)
        return NUMKIT_ERR_NONFINITE;
    if (negative)
        return NUMKIT_ERR_PARAM;
    return NUMKIT_OK;
}

} // namespace numkit
