#include "numkit.h"
#include "reduce.h"
#include "window_table.h"

#include <cmath>
#include <cstring>

extern "C" int numkit_scaled_window(const double *x, int n, int window, int flags,
                                    numkit_window_info *info, double *out)
{
    if (!x || !info || !out)
        return NUMKIT_ERR_NULL_ARG;
    if (n < 2)
        return NUMKIT_ERR_SIZE;
    if (!numkit::isKnownWindow(window))
        return NUMKIT_ERR_WINDOW;
    if (flags != 0)
        return NUMKIT_ERR_PARAM;

    const auto table = numkit::windowTable(window, n);
    if (!table)
        return NUMKIT_ERR_NO_MEMORY;

    // First check, then write: a rejected call leaves out untouched (out may be x).
    if (!numkit::allFinite(x, static_cast<std::size_t>(n)))
        return NUMKIT_ERR_NONFINITE;

    const double *w = table->scaled.data();
    for (int i = 0; i < n; ++i)
        out[i] = x[i] * w[i];

    numkit_window_info result;
    std::memset(&result, 0, sizeof result);
    result.window = window;
    result.n = n;
    result.coherent_gain = table->coherentGain;
    result.enbw_bins = table->enbwBins;
    result.scale = 1.0 / table->coherentGain;
    result.lobe_half_bins = table->lobeHalfBins;
    result.magic = NUMKIT_WINDOW_INFO_MAGIC;
    *info = result;
    return NUMKIT_OK;
}
