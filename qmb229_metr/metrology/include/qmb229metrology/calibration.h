// Computing a channel's scale and offset codes from a calibration run.
#pragma once

#include "qmb229metrology/fabric_coeffs.h"

enum {
    CALC_OK = 0,
    CALC_BAD_GAIN = -1,       // (U1 - U3) / (M1 - M3) not finite or not positive
    CALC_CODE_OUTSIDE = -2,   // a code falls outside 0..0xFFFFFF (or is not a number)
    CALC_BAD_RANGE = -3,      // range not 0..7
    CALC_SCALE_REFUSED = -4,  // scale outside the acceptance limits (CalibrateChannel only)
};

// Codes as computed, before they are accepted: the log shows them even when
// they are refused. NaN when they could not be computed.
struct CalcCoeffsResult {
    double scaleCode;
    double offsetCode;
};

// U are voltmeter readings, M the module's readings without coefficients, at
// points 1, 3 and 2 (mV). Computes in double. Returns CALC_OK when both codes
// fit 24 bits, else a negative CALC_ code; *out is filled either way.
int calc_coeffs(int range, double U1, double U3, double M1, double M3, double U2, double M2,
                CalcCoeffsResult* out);

// The one conversion behind calc_coeffs: gain g (calibrator over module) and one point
// (U2 applied, M2 read) to codes. A line fit of the module reading over the applied
// voltage, M = a U + b, gives g = 1 / a with the point (0, b).
int CodesFromGain(int range, double g, double U2, double M2, CalcCoeffsResult* out);

// Points applied on a range: point 1 the range's max value; point 2 its zero
// value on ranges 0-3 and 5 % of the max value on ranges 4-7; point 3 its min
// value, only when the zero value lies above it (else two points).
struct CalibrationPoints {
    double p1;
    double p2;
    double p3;
    int usesPoint3;
};
CalibrationPoints CalibrationPointsFor(int range, double maxValue, double zeroValue,
                                       double minValue);

// Readings of one channel at the points (with only two points, U3/M3 := U2/M2).
struct CalibrationReadings {
    double U1, M1;
    double U2, M2;
    double U3, M3;
};

// Everything the run logs and decides for one channel.
struct ChannelCalibration {
    int status;    // CALC_OK when accepted
    int accepted;  // 1: store the new codes; 0: the old codes stay
    int picture;   // result-table picture: 1 accepted, 3 refused
    double newScaleCode, newOffsetCode;
    double newScale, newOffset;  // values of the new codes (NaN when not computable)
    double oldScaleCode, oldOffsetCode;
    double oldScale, oldOffset;
};

// Accepts only when calc_coeffs succeeds and minScale < new scale < maxScale.
ChannelCalibration CalibrateChannel(int range, const CalibrationReadings& in, double minScale,
                                    double maxScale, const FabricCoeff& old);

// Stores the new codes into the record when accepted; returns 1 when stored.
int ApplyChannelCalibration(FabricCoeff* rec, int range, const ChannelCalibration& result);

// A job's readings: voltmeter readings per point and the job channels' readings.
struct CalibrationJobReadings {
    double U[3];     // points 1, 2, 3 (U[2] := U[1] with two points)
    double M[3][8];  // [point][job channel index] (M[2] := M[1] with two points)
};

struct CalibrationJobResult {
    ChannelCalibration channel[8];  // per job channel index
    int count;
    int anyRefused;  // the "new" log lines are red
};

// Calibrates every channel of a job on `range` and stores the accepted codes
// into `set` (the set of the run's reference); refused channels keep theirs.
void CalibrateJob(CoeffSet* set, int range, const int* channels, int count,
                  const CalibrationJobReadings& in, double minScale, double maxScale,
                  CalibrationJobResult* out);
