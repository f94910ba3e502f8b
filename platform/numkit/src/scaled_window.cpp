#include "numkit.h"
#include "passes.h"
#include "window_table.h"

#include <cmath>
#include <cstring>

extern "C" int numkit_scaled_window(const double *x, int n, int window, int flags,
                                    numkit_window_info *info, double *out) {
    if (!x || !info || !out) return NUMKIT_ERR_NULL_ARG;
    if (n < 2) return NUMKIT_ERR_SIZE;
    if (!numkit::isKnownWindow(window)) return NUMKIT_ERR_WINDOW;
    if (flags != 0) return NUMKIT_ERR_PARAM;

    const auto table = numkit::windowTable(window, n);
    if (!table) return NUMKIT_ERR_NO_MEMORY;

    // One pass writes the products and checks them: a product is finite exactly when its sample
    // is (every coefficient is finite and, for a NaN or infinite sample, 0 * x is NaN too).
    const double *w = table->scaled.data();
    if (!numkit::windowProducts(x, w, static_cast<std::size_t>(n), out))
        return NUMKIT_ERR_NONFINITE;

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
