// Reading an amplitude spectrum made by numkit_amp_pha_spectrum as powers.
#pragma once

#include "numkit.h"

namespace numkit {

class SpectrumView {
public:
    SpectrumView(const double *amp, int m, int n)
        : amp_(amp), m_(m), n_(n), fullSpectrum_(m == n / 2 + 1) {}

    // Power of line k as one-sided line: a^2/2 for a sinusoid, a^2 for DC and Nyquist.
    double linePower(int k) const {
        const double a = amp_[k];
        return isEdgeLine(k) ? a * a : 0.5 * a * a;
    }

    // Two-sided power |X_k / n|^2 at any integer k: lines below 0 (and past
    // Nyquist on a full spectrum) are mirror images of real input, which a
    // lobe centroid near either edge needs. 0 where nothing is known.
    double twoSidedPower(long k) const {
        if (k < 0) k = -k;
        if (k > m_ - 1) {
            if (!fullSpectrum_) return 0.0;
            k = n_ - k;
            if (k < 0 || k > m_ - 1) return 0.0;
        }
        const double a = amp_[k];
        return isEdgeLine(static_cast<int>(k)) ? a * a : 0.25 * a * a;
    }

    // Sum of linePower over lines [from, to), in one vectorisable pass that also checks the
    // lines: *badFlags gets NaN when a line is not finite, else the count of negative lines.
    double linePowerSum(int from, int to, double *badFlags) const;

    // Check of line k as counted by linePowerSum: NaN when not finite, 1 when negative, else 0.
    double lineFlags(int k) const {
        const double a = amp_[k];
        return (a - a) + (a < 0.0 ? 1.0 : 0.0);
    }

    int lines() const { return m_; }

private:
    bool isEdgeLine(int k) const { return k == 0 || (n_ % 2 == 0 && k == n_ / 2); }

    const double *amp_;
    int m_;
    int n_;
    bool fullSpectrum_;
};

// Common checks of the spectrum calls; NUMKIT_OK or the error code. checkSpectrumArgs also reads
// every line (finite, not negative); checkSpectrumScalars leaves that to a caller whose own pass
// over the lines checks them (checkedLines turns that pass's flags into the code).
int checkSpectrumArgs(const double *amp, int m, double df, const numkit_window_info &info);
int checkSpectrumScalars(const double *amp, int m, double df, const numkit_window_info &info);
int checkedLines(double badFlags);

}  // namespace numkit
