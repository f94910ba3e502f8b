/*
 * Turns one channel's block of samples into readings: DC and RMS in millivolts from the estimator,
 * and for AC the dominant frequency found in the power spectrum.
 */
#include "qmb46core/readings.h"

#include "uirt/uirt_analysis.h"

double FindFRQ(double* samples, int count, double samplingRate) {
    if (count < MIN_VALUES_TO_SHOW || samplingRate <= 0) return -1.0;
    // The spectrum holds count values, but only its first count / 2 lines are searched.
    std::vector<double> spectrum(static_cast<size_t>(count), 0.0);
    double max = 0, min = 0;
    int maxIndex = 0, minIndex = 0;
    if (MaxMin1D(samples, count, &max, &maxIndex, &min, &minIndex) < 0) return -1.0;
    const double middle = (max + min) / 2.0;
    // Subtracting the midpoint between the extremes removes the offset before windowing, so the
    // offset does not dominate the spectrum.
    for (int i = 0; i < count; ++i) samples[i] -= middle;
    WindowConst constants;
    if (ScaledWindow(samples, count, 7, &constants) < 0) return -1.0;
    double df = 0;
    if (AutoPowerSpectrum(samples, count, 1.0 / samplingRate, spectrum.data(), &df) < 0)
        return -1.0;
    double peak = 0;
    if (PowerFrequencyEstimate(spectrum.data(), count / 2, -1.0, constants, df, 11, &peak,
                               nullptr) < 0)
        return -1.0;
    return peak;
}

bool ComputeReading(int mode, double* samples, int count, int samplingRate, ChannelReading* out) {
    if (count < MIN_VALUES_TO_SHOW) return false;
    double ac = 0, dc = 0;
    // The estimator runs on the samples before FindFRQ can change them, which is why FindFRQ is
    // called only afterwards.
    if (ACDCEstimator(samples, count, &ac, &dc) < 0) return false;
    switch (mode) {
    case MODE_DC:
        // Volts become millivolts: 0.125 gives 125.
        out->primary = 1000.0 * dc;
        out->secondary = 0.0;
        return true;
    case MODE_AC:
        out->primary = 1000.0 * ac;
        // The secondary reading can be -1 when no frequency is found, and the reading still counts
        // as made.
        out->secondary = FindFRQ(samples, count, samplingRate);
        return true;
    case MODE_AC_DC:
        out->primary = 1000.0 * ac;
        out->secondary = 1000.0 * dc;
        return true;
    // An unknown mode returns false and leaves out unwritten.
    default: return false;
    }
}
