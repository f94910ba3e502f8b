/*
 * Computes new scale and offset codes for a channel from three calibration readings and writes
 * accepted ones into a coefficient set. calc_coeffs derives the gain from points 1 and 3 and
 * passes it, with point 2, to CodesFromGain. CalibrateChannel adds scale limits and the old values
 * for display. CalibrateJob runs CalibrateChannel for each channel of a job and applies only
 * accepted results. Both code outputs are NaN until range and gain pass their checks.
 */
#include "qmb229metrology/calibration.h"

#include <cmath>
#include <limits>

#include "qmb229metrology/coeff_codes.h"

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Codes run from 0 to COEFF_CODE_MAX inclusive. A NaN code fails both comparisons, so it counts as
// not fitting.
bool FitsCode(double code) { return code >= 0.0 && code <= double(COEFF_CODE_MAX); }

// Half away from zero, as the codes have always been rounded.
double RoundCode(double t) { return t < 0.0 ? std::trunc(t - 0.5) : std::trunc(t + 0.5); }
}  // namespace

int calc_coeffs(int range, double U1, double U3, double M1, double M3, double U2, double M2,
                CalcCoeffsResult* out) {
    // Gain is applied span over measured span. Equal M1 and M3 give an infinite or NaN gain, which
    // CodesFromGain refuses with CALC_BAD_GAIN.
    return CodesFromGain(range, (U1 - U3) / (M1 - M3), U2, M2, out);
}

int CodesFromGain(int range, double g, double U2, double M2, CalcCoeffsResult* out) {
    out->scaleCode = kNaN;
    out->offsetCode = kNaN;
    if (range < 0 || range >= METR_RANGES) return CALC_BAD_RANGE;
    if (!std::isfinite(g) || g <= 0.0) return CALC_BAD_GAIN;

    double h = coeff_value2code_d(M2, range);
    double l = coeff_value2code_d(U2, range);
    // The offset code comes from point 2, with h and l being M2 and U2 in codes. Ranges 0-3 use h
    // - l/g; ranges 4-7 use h·g - l, halved. Both are scaled by quarter code over scale unit and
    // shifted to the mid code, so a channel reading U2 exactly at gain 1 lands on COEFF_CODE_MID.
    double t = range < 4
                   ? double(COEFF_CODE_QUARTER) * (h - l / g) / double(COEFF_SCALE_UNIT)
                   : double(COEFF_CODE_QUARTER) * (h * g - l) / double(COEFF_SCALE_UNIT) / 2.0;
    t += double(COEFF_CODE_MID);

    // Scale code is the gain times COEFF_SCALE_UNIT, rounded half up (g is positive here), so gain
    // 1.0 gives exactly COEFF_SCALE_UNIT.
    out->scaleCode = std::trunc(double(COEFF_SCALE_UNIT) * g + 0.5);
    out->offsetCode = RoundCode(t);
    // Codes are written out even when they do not fit, so the caller can still show them alongside
    // CALC_CODE_OUTSIDE.
    if (!FitsCode(out->scaleCode) || !FitsCode(out->offsetCode)) return CALC_CODE_OUTSIDE;
    return CALC_OK;
}

CalibrationPoints CalibrationPointsFor(int range, double maxValue, double zeroValue,
                                       double minValue) {
    CalibrationPoints p;
    p.p1 = maxValue;
    // Point 2 is the zero value on ranges 0-3 and 5% of the maximum on ranges 4-7; for example,
    // maximum 18 gives 0.9. Point 3 is used only when the zero value lies above the minimum;
    // otherwise it repeats point 2.
    p.p2 = range < 4 ? zeroValue : 0.05 * maxValue;
    p.usesPoint3 = zeroValue > minValue ? 1 : 0;
    p.p3 = p.usesPoint3 ? minValue : p.p2;
    return p;
}

ChannelCalibration CalibrateChannel(int range, const CalibrationReadings& in, double minScale,
                                    double maxScale, const FabricCoeff& old) {
    ChannelCalibration r{};
    CalcCoeffsResult codes{};
    r.status = calc_coeffs(range, in.U1, in.U3, in.M1, in.M3, in.U2, in.M2, &codes);
    r.newScaleCode = codes.scaleCode;
    r.newOffsetCode = codes.offsetCode;
    r.newScale = codes.scaleCode / double(COEFF_SCALE_UNIT);
    r.newOffset =
        std::isfinite(codes.offsetCode)
            ? code2value((codes.offsetCode - double(COEFF_CODE_MID)) / coeff_offset_factor(range),
                         range)
            : kNaN;
    r.oldScaleCode = old.scaleCode;
    r.oldOffsetCode = old.offsetCode;
    r.oldScale = coeff_scale_of_code(old.scaleCode);
    r.oldOffset = coeff_offset_of_code(old.offsetCode, range);

    // Limits are exclusive: a new scale equal to minScale or maxScale is refused. Picture 1 marks
    // an accepted channel and picture 3 a refused one.
    if (r.status == CALC_OK && !(minScale < r.newScale && r.newScale < maxScale))
        r.status = CALC_SCALE_REFUSED;
    r.accepted = r.status == CALC_OK ? 1 : 0;
    r.picture = r.accepted ? 1 : 3;
    return r;
}

// Writes only accepted results, through SetCoeffCodes so the derived values follow. Returns 1 when
// written and 0 otherwise.
int ApplyChannelCalibration(FabricCoeff* rec, int range, const ChannelCalibration& result) {
    if (!result.accepted) return 0;
    SetCoeffCodes(rec, range, int32_t(result.newScaleCode), int32_t(result.newOffsetCode));
    return 1;
}

void CalibrateJob(CoeffSet* set, int range, const int* channels, int count,
                  const CalibrationJobReadings& in, double minScale, double maxScale,
                  CalibrationJobResult* out) {
    *out = CalibrationJobResult{};
    if (range < 0 || range >= METR_RANGES) return;
    // Count is clamped to 0..8. Channel numbers are masked to 0-7, so larger numbers wrap instead
    // of indexing outside the set. Readings M are indexed by job position i, while U is shared by
    // all channels at each point.
    out->count = count < 0 ? 0 : count > 8 ? 8 : count;
    for (int i = 0; i < out->count; ++i) {
        int c = channels[i] & 7;
        CalibrationReadings r{in.U[0], in.M[0][i], in.U[1], in.M[1][i], in.U[2], in.M[2][i]};
        out->channel[i] = CalibrateChannel(range, r, minScale, maxScale, set->rec[range][c]);
        ApplyChannelCalibration(&set->rec[range][c], range, out->channel[i]);
        if (!out->channel[i].accepted) out->anyRefused = 1;
    }
}
