// Calibration check of the adjustment page: each point's row graded against the allowed
// error, and the worst channel of every reference and range for the summary.
#pragma once

#include <vector>

#include "qmb229metrology/fabric_coeffs.h"
#include "qmb229metrology/grading.h"
#include "qmb229metrology/log_lines.h"

struct CheckWorst {
    int channel;     // 1-8; 0 while no point was taken
    double point;    // mV, as applied
    double error;    // |error|, %; NaN once a channel gave no number
    double allowed;  // %, at that point
};

struct CheckRecord {
    CheckWorst worst[COEFF_SET_COUNT][METR_RANGES];  // [reference][range]
};

// One graded row: the readings, errors and allowed error, and whether it failed.
struct CheckRow {
    LogLine line;
    bool outOfTolerance;
};

// Grades the eight readings u at point p (applied) against uref (the calibrator's reading),
// takes the worst channel into the record, and builds the row.
CheckRow GradeCheckPoint(CheckRecord* record, int reference, int range, int errorType,
                         double classValue, double point, double uref,
                         const double u[METR_CHANNELS]);

// "ИТОГО:", its header and one row per tested reference and range 0..7.
std::vector<LogLine> CheckSummaryLines(const CheckRecord& record, const int* references,
                                       int referenceCount);
