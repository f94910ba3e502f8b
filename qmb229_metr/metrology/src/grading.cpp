/*
 * Grades one verification point: each channel reading becomes a percent error, taken against the
 * range's full scale (reduced) or against the applied voltage (relative). The allowed error comes
 * from the range class, and the largest error maps to line colours and a picture grade. GradePoint
 * ties these together and fills a PointGrade. SummaryColours reuses GradePicture's 0.5/0.8
 * thresholds, while point lines use 0.5/0.75.
 */
#include "qmb229metrology/grading.h"

#include <cmath>

const double U_MAX_VAL[8] = {10, 20, 40, 80, 10, 20, 40, 80};
const double kRelativeClassIncrement[8] = {0.05, 0.02, 0.015, 0.015, 0.05, 0.05, 0.02, 0.015};

namespace {
constexpr LineColours kGreen = {COLOUR_BLACK, COLOUR_GREEN};
constexpr LineColours kYellow = {COLOUR_BLACK, COLOUR_YELLOW};
constexpr LineColours kDarkRed = {COLOUR_WHITE, COLOUR_DARK_RED};
constexpr LineColours kRed = {COLOUR_BLACK, COLOUR_RED};

// Masks the range to 0..7, so any int indexes the eight-entry table.
double RangeFullScale(int range) { return U_MAX_VAL[range & 7]; }
}  // namespace

// Moves points strictly inside ±0.1 mV out to ±0.05, with zero going to +0.05; e.g. 0.03 gives
// 0.05.
double VerifyPointValue(double point) {
    if (point >= 0.0 && point < 0.1) return 0.05;
    if (point > -0.1 && point < 0.0) return -0.05;
    return point;
}

bool ErrorTypeValid(int errorType) {
    return errorType == ERROR_REDUCED || errorType == ERROR_RELATIVE;
}

// A relative error widens the class as the voltage falls: range 0, class 0.1, uref 2.5 gives
// (10/2.5 − 1)·0.05 + 0.1 = 0.25 %.
double AllowedError(int errorType, int range, double classValue, double uref) {
    if (errorType != ERROR_RELATIVE) return classValue;
    return (std::fabs(RangeFullScale(range) / uref) - 1.0) * kRelativeClassIncrement[range & 7] +
           classValue;
}

// For example, reduced on range 0 with u 5.01 and uref 5 gives 100·0.01/10 = 0.1 %.
double ChannelError(int errorType, int range, double u, double uref) {
    double base = errorType == ERROR_RELATIVE ? std::fabs(uref) : RangeFullScale(range);
    return 100.0 * (u - uref) / base;
}

LineColours PointLineColours(double m, double a) {
    if (m <= 0.5 * a) return kGreen;
    if (m <= 0.75 * a) return kYellow;
    if (m <= a) return kDarkRed;
    return kRed;
}

int GradePicture(double w, double b) {
    if (w <= 0.5 * b) return PICTURE_HALF;
    if (w <= 0.8 * b) return PICTURE_WARNING;
    if (w <= b) return PICTURE_LIMIT;
    return PICTURE_FAILED;
}

LineColours SummaryColours(double w, double b) {
    switch (GradePicture(w, b)) {
    case PICTURE_HALF: return kGreen;
    case PICTURE_WARNING: return kYellow;
    case PICTURE_LIMIT: return kDarkRed;
    default: return kRed;
    }
}

int GradePoint(int errorType, int range, double classValue, double uref, const double* u, int n,
               PointGrade* out) {
    *out = PointGrade{};
    out->allowed = AllowedError(errorType, range, classValue, uref);
    // Without a reading of the applied voltage a relative error means nothing.
    bool gradeable = std::isfinite(out->allowed) && !(errorType == ERROR_RELATIVE && uref == 0.0);
    for (int i = 0; i < n && i < 8; ++i) {
        out->err[i] = ChannelError(errorType, range, u[i], uref);
        if (!std::isfinite(out->err[i]))
            gradeable = false;
        else if (std::fabs(out->err[i]) > out->rowMax)
            out->rowMax = std::fabs(out->err[i]);
    }
    out->gradeable = gradeable ? 1 : 0;
    out->colours = gradeable ? PointLineColours(out->rowMax, out->allowed) : kRed;
    return out->gradeable;
}
