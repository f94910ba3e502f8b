/*
 * Computes a frame's per-channel values. Each channel with new samples is de-interleaved into a
 * scratch buffer and run through the numkit estimate, window, spectrum and peak search. Results
 * are written into a copy of the frame's data.
 */
#include "qmb58core/frameprocessing.h"

#include "numkit.h"

#include <vector>

namespace {

constexpr int kWindowCode = NUMKIT_WINDOW_BLACKMAN_HARRIS_4;
constexpr int kHarmonics = 6;

// False when one of the four calls the display relies on failed.
bool processChannel(const std::vector<double> &x, double dt, std::vector<double> &w,
                    std::vector<double> &amp, Qmb58ChannelResult &r) {
    const int n = static_cast<int>(x.size());
    // m is the size of the buffer the caller made n / 2 + 1 long, so 1000 samples give 501 bins.
    const int m = static_cast<int>(amp.size());
    numkit_window_info info;
    double df = 0.0;
    // The chain stops at the first nonzero return. Values written into r before that call stay
    // there.
    if (numkit_acdc_estimation(x.data(), n, &r.dc, &r.ac) != 0 ||
        numkit_scaled_window(x.data(), n, kWindowCode, 0, &info, w.data()) != 0 ||
        numkit_amp_pha_spectrum(w.data(), n, dt, 0, amp.data(), nullptr, &df) != 0 ||
        numkit_find_peak_freq_spectrum(amp.data(), m, df, -1.0, info, &r.frequency, nullptr) != 0)
        return false;
    if (numkit_calc_spectrum_params(amp.data(), m, df, r.frequency, kHarmonics, info, &r.snr,
                                    nullptr, &r.spectrumValue, nullptr, nullptr) != 0) {
        r.snr = 0.0;
        r.spectrumValue = 0.0;
    }
    return true;
}

}  // namespace

Qmb58MultimeterData qmb58ProcessFrame(const Qmb58Frame &frame, int *failures) {
    // Statuses come from acquisition. Only the values of processed channels are overwritten in
    // this copy.
    Qmb58MultimeterData data = frame.data;
    int failed = 0;
    const int e = frame.enabledChannels.size();
    if (e > 0 && frame.rate > 0.0) {
        // A remainder from an uneven sample count is ignored: 1001 samples over 2 positions give
        // 500 per channel.
        const int n = frame.samples.size() / e;
        const double dt = 1.0 / frame.rate;
        std::vector<double> x(static_cast<size_t>(n)), w(static_cast<size_t>(n)),
            amp(static_cast<size_t>(n / 2 + 1));
        for (int p = 0; p < e; ++p) {
            const int ch = frame.enabledChannels[p];
            // Channel numbers outside the data's channel list are skipped.
            if (ch < 0 || ch >= data.channels.size()) continue;
            Qmb58ChannelResult &r = data.channels[ch];
            if (r.status != QMB58_CH_NEW && r.status != QMB58_CH_OVERLOAD) continue;
            for (int k = 0; k < n; ++k) x[static_cast<size_t>(k)] = frame.samples[k * e + p];
            if (!processChannel(x, dt, w, amp, r)) {
                r.status = QMB58_CH_FAILED;
                ++failed;
            }
        }
    }
    if (failures) *failures = failed;
    return data;
}
