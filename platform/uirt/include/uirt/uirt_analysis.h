// uirt analysis calls: the small signal-math set the panel programs use, as thin adapters
// over numkit. All return 0 on success or a negative numkit code (numkit_error_text names
// it); outputs are written only on success. Any thread may call them.
//
// Frequency of one channel, as the monitors do it:
//   MaxMin1D(x, n, &mx, &imx, &mn, &imn);            // then remove (mx + mn) / 2
//   WindowConst wc;  ScaledWindow(x, n, 7, &wc);     // in place, 4-term Blackman-Harris
//   double df;  AutoPowerSpectrum(x, n, 1.0 / fs, power, &df);   // power has n / 2 lines
//   double f, p;  PowerFrequencyEstimate(power, n / 2, -1.0, wc, df, 11, &f, &p);
#ifndef UIRT_UIRT_ANALYSIS_H
#define UIRT_UIRT_ANALYSIS_H

#include "numkit.h"

// What ScaledWindow applied; handed on to PowerFrequencyEstimate.
struct WindowConst {
    double enbw;          // equivalent noise bandwidth, in bins
    double coherentgain;  // mean of the window
    numkit_window_info info;
};

// DC (mean) and AC (RMS around the mean) of n samples; either output may be null.
int ACDCEstimator(const double* x, int n, double* ac, double* dc);
// Largest and smallest sample and their first indexes; any output may be null.
int MaxMin1D(const double* x, int n, double* max, int* maxIndex, double* min, int* minIndex);
// Applies window windowType (numkit code; 7 = 4-term Blackman-Harris) scaled so a sine keeps
// its amplitude, in place.
int ScaledWindow(double* x, int n, int windowType, WindowConst* constants);
// One-sided power spectrum (squared RMS per line) of n samples dt seconds apart: n / 2 lines
// into autoSpectrum, line spacing into *df.
int AutoPowerSpectrum(const double* x, int n, double dt, double* autoSpectrum, double* df);
// Frequency and power of the strongest line of a power spectrum of count lines made by
// AutoPowerSpectrum from ScaledWindow output. searchFreq < 0 searches the whole spectrum,
// otherwise near searchFreq. span is accepted for the callers' sake; the refinement always
// uses the window's main lobe. powerPeak may be null.
int PowerFrequencyEstimate(const double* autoSpectrum, int count, double searchFreq,
                           WindowConst constants, double df, int span, double* freqPeak,
                           double* powerPeak);

#endif  // UIRT_UIRT_ANALYSIS_H
