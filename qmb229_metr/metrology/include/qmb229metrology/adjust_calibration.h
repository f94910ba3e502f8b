// Calibration test of the adjustment page: three points per range, a least-squares line
// through each channel's readings, and the limits a new set must meet before it is written.
#pragma once

#include <string>

#include "qmb229metrology/calibration.h"
#include "qmb229metrology/fabric_coeffs.h"
#include "qmb229metrology/log_lines.h"

enum { ADJUST_POINTS = 3 };

// Source values per range in the order applied, mV.
extern const double kAdjustCalibrationPoints[METR_RANGES][ADJUST_POINTS];
// Range names of the adjustment tests ("±10 мВ" ... "0...80 мВ").
extern const char* const kAdjustRangeNames[METR_RANGES];

// y = slope x + intercept by least squares. 1, or 0 when a pointer is missing or n < 2.
// Equal x values give a slope that is not finite, which the limits then refuse.
int LinearFit(const double* x, const double* y, int n, double* slope, double* intercept);

// One channel's result: module reading = slope x applied + intercept.
struct AdjustChannelFit {
    double scale;   // 1 / slope
    double offset;  // intercept, mV
    int codesOk;    // the codes fit 24 bits
    int32_t scaleCode;
    int32_t offsetCode;
};

// Codes through the calibration run's conversion (CodesFromGain).
AdjustChannelFit FitToCoeffs(int range, double slope, double intercept);

// Limits, bounds included; a value that is not a number fails.
bool AdjustScaleWithinLimits(double scale);    // 0.8 ... 1.2
bool AdjustOffsetWithinLimits(double offset);  // -0.1 ... 0.1 mV

// The "Scale" or "Offset" row of a range: coloured green when every channel is within its
// limits, else red (then *passed = false).
LogLine AdjustScaleRow(const AdjustChannelFit fits[METR_CHANNELS], bool* passed);
LogLine AdjustOffsetRow(const AdjustChannelFit fits[METR_CHANNELS], bool* passed);

// "    Uid     Ugs     " then "  CH[i]     " for channels 1..8.
std::string AdjustColumnHeader(bool withErrors);
// Applied point and calibrator reading, then one module reading per channel.
std::string AdjustReadingsText(double point, double uref, const double u[METR_CHANNELS]);
