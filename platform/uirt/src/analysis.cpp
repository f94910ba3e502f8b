// The analysis calls of the panel programs as adapters over numkit: the argument orders and
// the power-spectrum scale the programs expect, numkit's checks and error codes underneath.
#include "uirt/uirt_analysis.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Power of one-sided line k from its peak amplitude: DC is its own RMS, a sinusoid's RMS is
// amplitude / sqrt(2).
double linePowerFromAmplitude(double amplitude, int k) {
    return k == 0 ? amplitude * amplitude : 0.5 * amplitude * amplitude;
}

double amplitudeFromLinePower(double power, int k) {
    return k == 0 ? std::sqrt(power) : std::sqrt(2.0 * power);
}

}  // namespace

int ACDCEstimator(const double* x, int n, double* ac, double* dc) {
    double acValue = 0.0;
    double dcValue = 0.0;
    const int status = numkit_acdc_estimation(x, n, &dcValue, &acValue);
    if (status != NUMKIT_OK) return status;
    if (ac != nullptr) *ac = acValue;
    if (dc != nullptr) *dc = dcValue;
    return NUMKIT_OK;
}

int MaxMin1D(const double* x, int n, double* max, int* maxIndex, double* min, int* minIndex) {
    if (x == nullptr) return NUMKIT_ERR_NULL_ARG;
    if (n < 1) return NUMKIT_ERR_SIZE;
    int iMax = 0;
    int iMin = 0;
    for (int i = 0; i < n; ++i) {
        // A NaN compares false both ways and would leave a meaningless answer.
        if (!std::isfinite(x[i])) return NUMKIT_ERR_NONFINITE;
        if (x[i] > x[iMax]) iMax = i;
        if (x[i] < x[iMin]) iMin = i;
    }
    if (max != nullptr) *max = x[iMax];
    if (maxIndex != nullptr) *maxIndex = iMax;
    if (min != nullptr) *min = x[iMin];
    if (minIndex != nullptr) *minIndex = iMin;
    return NUMKIT_OK;
}

int ScaledWindow(double* x, int n, int windowType, WindowConst* constants) {
    if (x == nullptr || constants == nullptr) return NUMKIT_ERR_NULL_ARG;
    if (n < 2) return NUMKIT_ERR_SIZE;
    // Windowed into a copy so a failure leaves the caller's samples as they were.
    std::vector<double> windowed(static_cast<std::size_t>(n));
    numkit_window_info info{};
    const int status = numkit_scaled_window(x, n, windowType, 0, &info, windowed.data());
    if (status != NUMKIT_OK) return status;
    std::copy(windowed.begin(), windowed.end(), x);
    constants->enbw = info.enbw_bins;
    constants->coherentgain = info.coherent_gain;
    constants->info = info;
    return NUMKIT_OK;
}

int AutoPowerSpectrum(const double* x, int n, double dt, double* autoSpectrum, double* df) {
    if (x == nullptr || autoSpectrum == nullptr || df == nullptr) return NUMKIT_ERR_NULL_ARG;
    if (n < 2) return NUMKIT_ERR_SIZE;
    std::vector<double> amplitude(static_cast<std::size_t>(n / 2 + 1));
    double step = 0.0;
    const int status = numkit_amp_pha_spectrum(x, n, dt, 0, amplitude.data(), nullptr, &step);
    if (status != NUMKIT_OK) return status;
    for (int k = 0; k < n / 2; ++k) autoSpectrum[k] = linePowerFromAmplitude(amplitude[k], k);
    *df = step;
    return NUMKIT_OK;
}

int PowerFrequencyEstimate(const double* autoSpectrum, int count, double searchFreq,
                           WindowConst constants, double df, int /*span*/, double* freqPeak,
                           double* powerPeak) {
    if (autoSpectrum == nullptr || freqPeak == nullptr) return NUMKIT_ERR_NULL_ARG;
    if (count < 2) return NUMKIT_ERR_SIZE;
    std::vector<double> amplitude(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        // A negative power is no spectrum of ours; numkit rejects the negative amplitude.
        amplitude[k] = autoSpectrum[k] < 0.0 ? -1.0 : amplitudeFromLinePower(autoSpectrum[k], k);
    }
    double frequency = 0.0;
    double peakAmplitude = 0.0;
    const int status = numkit_find_peak_freq_spectrum(amplitude.data(), count, df, searchFreq,
                                                      constants.info, &frequency, &peakAmplitude);
    if (status != NUMKIT_OK) return status;
    *freqPeak = frequency;
    if (powerPeak != nullptr) {
        const int line = static_cast<int>(std::lround(frequency / df));
        *powerPeak = linePowerFromAmplitude(peakAmplitude, line);
    }
    return NUMKIT_OK;
}
