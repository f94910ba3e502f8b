#include "numkit.h"
#include "passes.h"
#include "reduce.h"
#include "spectrum_view.h"

#include <algorithm>
#include <cmath>

extern "C" int numkit_find_peak_freq_spectrum(const double *amp, int m, double df, double search_hz,
                                              numkit_window_info info, double *freq_hz,
                                              double *peak_amp) {
    if (!freq_hz) return NUMKIT_ERR_NULL_ARG;
    const bool wholeSpectrum = search_hz < 0.0;
    // A search of the whole spectrum checks the lines in its own pass below.
    const int status = wholeSpectrum ? numkit::checkSpectrumScalars(amp, m, df, info)
                                     : numkit::checkSpectrumArgs(amp, m, df, info);
    if (status != NUMKIT_OK) return status;
    if (std::isnan(search_hz)) return NUMKIT_ERR_PARAM;

    const int lobe = info.lobe_half_bins;
    int lo = 0, hi = m - 1;
    if (search_hz >= 0.0) {
        const double centre = std::min(search_hz / df, static_cast<double>(m - 1));
        const long c = std::lround(centre);
        lo = static_cast<int>(std::max(0L, c - 2L * lobe));
        hi = static_cast<int>(std::min(static_cast<long>(m - 1), c + 2L * lobe));
    }
    // The largest value first (a plain max vectorises), then its first line.
    double strongest = 0.0;
    int peak = lo;
    if (wholeSpectrum) {
        std::size_t at = 0;
        const int lines = numkit::checkedLines(
            numkit::maxAndCheck(amp, static_cast<std::size_t>(m), &strongest, &at));
        if (lines != NUMKIT_OK) return lines;
        peak = static_cast<int>(at);
    } else {
        strongest = numkit::maxOf(amp + lo, static_cast<std::size_t>(hi - lo + 1));
        while (amp[peak] != strongest) ++peak;
    }

    // Power centroid over the main lobe: for a cosine-sum window it lands
    // within ~1e-3 of a line of the true frequency, where the strongest line
    // alone is off by up to half a line.
    const numkit::SpectrumView view(amp, m, info.n);
    auto centroid = [&view, lobe](long centre) {
        if (centre == 0) return 0.0;  // the DC lobe is its own mirror image
        double weighted = 0.0, total = 0.0;
        for (long k = centre - lobe; k <= centre + lobe; ++k) {
            const double p = view.twoSidedPower(k);
            weighted += static_cast<double>(k) * p;
            total += p;
        }
        return total > 0.0 ? std::max(0.0, weighted / total) : static_cast<double>(centre);
    };
    double line = centroid(peak);
    // One-sided lines next to DC carry DC's leakage doubled and can outgrow
    // line 0; and a line half-way between two lines may start one off. Centre
    // the lobe on the refined line once.
    const long refined = std::lround(line);
    if (refined != peak && refined <= m - 1) {
        peak = static_cast<int>(refined);
        line = centroid(peak);
    }

    if (peak_amp) {
        double lobePower = 0.0;
        for (int k = std::max(0, peak - lobe); k <= std::min(m - 1, peak + lobe); ++k)
            lobePower += view.linePower(k);
        // A line's lobe holds its power times the window's noise bandwidth.
        const double meanSquare = lobePower / info.enbw_bins;
        *peak_amp = peak == 0 ? std::sqrt(meanSquare) : std::sqrt(2.0 * meanSquare);
    }
    *freq_hz = line * df;
    return NUMKIT_OK;
}
