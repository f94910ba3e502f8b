#include "numkit.h"
#include "spectrum_view.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

enum class LineKind { Fundamental, Dc, Harmonic };

struct LineRange {
    LineKind kind;
    int lo, hi;  // inclusive
};

// Powers of the excluded ranges and of the noise lines between them. A line
// covered by two ranges counts for the first one only (fundamental first).
// badFlags: the check of every line read (see checkedLines).
struct BandPowers {
    double fundamental = 0.0, dc = 0.0, harmonics = 0.0;
    double noise = 0.0;
    int noiseLines = 0;
    double badFlags = 0.0;
};

BandPowers measureBand(const numkit::SpectrumView &view, const std::vector<LineRange> &ranges) {
    BandPowers out;
    const int m = view.lines();
    std::vector<std::pair<int, int>> claimed;
    for (const LineRange &r : ranges) {
        for (int k = r.lo; k <= r.hi; ++k) {
            const bool taken = std::any_of(
                claimed.begin(), claimed.end(),
                [k](const std::pair<int, int> &c) { return k >= c.first && k <= c.second; });
            if (taken) continue;
            out.badFlags += view.lineFlags(k);
            const double p = view.linePower(k);
            if (r.kind == LineKind::Fundamental)
                out.fundamental += p;
            else if (r.kind == LineKind::Dc)
                out.dc += p;
            else
                out.harmonics += p;
        }
        claimed.emplace_back(r.lo, r.hi);
    }
    // Noise: walk the gaps between the claimed ranges.
    std::sort(claimed.begin(), claimed.end());
    auto addNoise = [&out, &view](int from, int to) {  // lines [from, to)
        if (to <= from) return;
        double flags = 0.0;
        out.noise += view.linePowerSum(from, to, &flags);
        out.badFlags += flags;
        out.noiseLines += to - from;
    };
    int next = 0;
    for (const auto &c : claimed) {
        addNoise(next, c.first);
        next = std::max(next, c.second + 1);
    }
    addNoise(next, m);
    return out;
}

double decibels(double numerator, double denominator) {
    if (denominator <= 0.0) return numerator > 0.0 ? HUGE_VAL : -HUGE_VAL;
    if (numerator <= 0.0) return -HUGE_VAL;
    return 10.0 * std::log10(numerator / denominator);
}

}  // namespace

extern "C" int numkit_calc_spectrum_params(const double *amp, int m, double df, double fund_hz,
                                           int harmonics, numkit_window_info info, double *snr_db,
                                           double *thd_db, double *sinad_db, double *fund_amp,
                                           double *noise_rms) {
    // The lines are checked in the pass that sums the noise; an argument that ends the call
    // before that pass gets the lines checked first, so a bad line is reported the same way.
    int status = numkit::checkSpectrumScalars(amp, m, df, info);
    if (status != NUMKIT_OK) return status;
    const bool fundFinite = std::isfinite(fund_hz);
    const double fundLine = fundFinite ? fund_hz / df : 0.0;
    const long centre = fundFinite ? std::lround(fundLine) : 0;
    if (!fundFinite || centre < 1 || centre >= m - 1) {
        status = numkit::checkSpectrumArgs(amp, m, df, info);
        if (status != NUMKIT_OK) return status;
        return fundFinite ? NUMKIT_ERR_NO_SIGNAL : NUMKIT_ERR_PARAM;
    }

    const int lobe = info.lobe_half_bins;
    const int last = m - 1;
    auto clipped = [last, lobe](LineKind kind, long c) {
        return LineRange{kind, static_cast<int>(std::max(0L, c - lobe)),
                         static_cast<int>(std::min(static_cast<long>(last), c + lobe))};
    };
    std::vector<LineRange> ranges;
    ranges.push_back(clipped(LineKind::Fundamental, centre));
    ranges.push_back(clipped(LineKind::Dc, 0));
    for (int h = 2; h <= harmonics; ++h) {
        const double line = fundLine * h;
        if (line > last) break;
        ranges.push_back(clipped(LineKind::Harmonic, std::lround(line)));
    }

    const numkit::SpectrumView view(amp, m, info.n);
    const BandPowers band = measureBand(view, ranges);
    status = numkit::checkedLines(band.badFlags);
    if (status != NUMKIT_OK) return status;
    if (!(band.fundamental > 0.0)) return NUMKIT_ERR_NO_SIGNAL;
    // The excluded lines hold noise too: extrapolate at the mean per line
    // over the whole band (m - 1 full lines' worth).
    const double noise = band.noiseLines > 0 ? band.noise / band.noiseLines * (m - 1) : 0.0;

    if (snr_db) *snr_db = decibels(band.fundamental, noise);
    if (thd_db) *thd_db = decibels(band.harmonics, band.fundamental);
    if (sinad_db) *sinad_db = decibels(band.fundamental, noise + band.harmonics);
    if (fund_amp) *fund_amp = std::sqrt(2.0 * band.fundamental / info.enbw_bins);
    if (noise_rms) *noise_rms = std::sqrt(noise / info.enbw_bins);
    return NUMKIT_OK;
}
