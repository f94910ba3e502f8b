/*
 * Fits a straight line to calibration readings, turns it into scale and offset codes, checks both
 * against fixed limits, and formats the rows of the adjustment log. LinearFit gives slope and
 * intercept. FitToCoeffs inverts the slope into a scale and passes it, with the intercept, to
 * CodesFromGain. AdjustScaleRow and AdjustOffsetRow then build one coloured row per quantity
 * across all channels. The point table and the range names are both indexed by range
 * 0..METR_RANGES-1.
 */
#include "qmb229metrology/adjust_calibration.h"

#include <cmath>
#include <cstdio>

#include "qmb229metrology/grading.h"

// Three points per range: for the ± ranges (0-3) near full scale positive, near zero and near full
// scale negative; for the 0...N ranges (4-7) near full scale, about half scale and near zero.
const double kAdjustCalibrationPoints[METR_RANGES][ADJUST_POINTS] = {
    {9.0, 0.05, -9.0}, {18.0, 0.05, -18.0}, {36.0, 0.05, -36.0}, {76.0, 0.05, -76.0},
    {9.0, 4.0, 0.05},  {18.0, 8.0, 0.05},   {37.0, 17.0, 0.05},  {76.0, 36.0, 0.05},
};

const char* const kAdjustRangeNames[METR_RANGES] = {
    "±10 мВ", "±20 мВ", "±40 мВ", "±80 мВ", "0...10 мВ", "0...20 мВ", "0...40 мВ", "0...80 мВ"};

// Least squares from means: with d = mean(x²) - mean(x)², slope = (mean(xy) - mean(x)·mean(y)) / d
// and intercept = (mean(y)·mean(x²) - mean(x)·mean(xy)) / d. For x = {0,1,2} and y = {1,3,5}: d =
// 2/3, slope = 2 and intercept = 1. Null pointers or fewer than two points return 0 and leave the
// outputs untouched.
int LinearFit(const double* x, const double* y, int n, double* slope, double* intercept) {
    if (!x || !y || !slope || !intercept || n < 2) return 0;
    double sx = 0.0, sxx = 0.0, sy = 0.0, sxy = 0.0;
    for (int i = 0; i < n; ++i) {
        sx += x[i];
        sxx += x[i] * x[i];
        sy += y[i];
        sxy += x[i] * y[i];
    }
    const double mx = sx / n, mxx = sxx / n, my = sy / n, mxy = sxy / n;
    const double d = mxx - mx * mx;
    *slope = (mxy - mx * my) / d;
    *intercept = (my * mxx - mx * mxy) / d;
    return 1;
}

// Scale is the reciprocal of the slope, so slope 0.5 gives scale 2.0. CodesFromGain is called with
// U2 = 0 and M2 = intercept. When it refuses, codesOk is 0 and both code fields stay zero.
AdjustChannelFit FitToCoeffs(int range, double slope, double intercept) {
    AdjustChannelFit fit{};
    fit.scale = 1.0 / slope;
    fit.offset = intercept;
    CalcCoeffsResult codes{};
    fit.codesOk = CodesFromGain(range, fit.scale, 0.0, intercept, &codes) == CALC_OK ? 1 : 0;
    if (fit.codesOk) {
        fit.scaleCode = int32_t(codes.scaleCode);
        fit.offsetCode = int32_t(codes.offsetCode);
    }
    return fit;
}

// Accepted windows include their bounds: scale 0.8..1.2 and offset -0.1..0.1.
bool AdjustScaleWithinLimits(double scale) { return scale >= 0.8 && scale <= 1.2; }
bool AdjustOffsetWithinLimits(double offset) { return offset >= -0.1 && offset <= 0.1; }

namespace {
// Reads the chosen field of every channel through the pointer-to-member. The row passes only when
// every channel is within limits and its codes were computed. *passed is always written, and the
// background is green on a pass, red otherwise.
LogLine LimitRow(const char* label, const AdjustChannelFit fits[METR_CHANNELS],
                 double AdjustChannelFit::*field, bool (*within)(double), bool* passed) {
    std::string text = label;
    bool ok = true;
    for (int c = 0; c < METR_CHANNELS; ++c) {
        text += FixedWidth(fits[c].*field, 6, 3) + "    ";
        ok = ok && within(fits[c].*field) && fits[c].codesOk;
    }
    *passed = ok;
    return ColouredLogLine(text, COLOUR_BLACK, ok ? COLOUR_GREEN : COLOUR_RED);
}
}  // namespace

LogLine AdjustScaleRow(const AdjustChannelFit fits[METR_CHANNELS], bool* passed) {
    return LimitRow("     Scale        ", fits, &AdjustChannelFit::scale, AdjustScaleWithinLimits,
                    passed);
}

LogLine AdjustOffsetRow(const AdjustChannelFit fits[METR_CHANNELS], bool* passed) {
    return LimitRow("     Offset       ", fits, &AdjustChannelFit::offset, AdjustOffsetWithinLimits,
                    passed);
}

// Without errors the header covers point, reference and CH[1..N]. With errors it adds ERR[1..N]
// and MAXERR, matching rows that append per-channel errors after AdjustReadingsText.
std::string AdjustColumnHeader(bool withErrors) {
    std::string text = "    Uid     Ugs     ";
    char cell[32];
    for (int c = 1; c <= METR_CHANNELS; ++c) {
        std::snprintf(cell, sizeof cell, "CH[%i]     ", c);
        text += cell;
    }
    if (withErrors) {
        for (int c = 1; c <= METR_CHANNELS; ++c) {
            std::snprintf(cell, sizeof cell, "ERR[%i]     ", c);
            text += cell;
        }
        text += "MAXERR    ";
    }
    return text;
}

std::string AdjustReadingsText(double point, double uref, const double u[METR_CHANNELS]) {
    std::string text = FixedWidth(point, 8, 3) + " " + FixedWidth(uref, 7, 3) + " ";
    for (int c = 0; c < METR_CHANNELS; ++c) text += FixedWidth(u[c], 8, 3) + "  ";
    return text;
}
