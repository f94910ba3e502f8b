// One verification run, step by step, so that the worker only moves data
// between the calibrator, the module and these calls:
//
//   StartVerifyRun            refuses an unknown error type before any point
//   per reference:  ReferenceHeaderLines
//   per job:        BeginVerifyJob (header lines)
//   per point:      VerifyPointValue(p) -> apply, read uref and the job's u[] -> VerifyPoint
//   after a job:    VerifyJobPictures
//   at the end:     VerifySummary (only when not stopped)
#pragma once

#include <vector>

#include "qmb229metrology/log_lines.h"
#include "qmb229metrology/verify_record.h"

struct VerifySettings {
    int errorType;         // ERROR_REDUCED or ERROR_RELATIVE
    double classValue[8];  // per range, %
    int meterDigits[5];    // per voltmeter range
    int moduleDigits[8];   // per input range
    int errorDigits;
    double kref;  // scales the readings shown, not the ones graded
};

struct VerifyRun {
    VerifySettings settings;
    VerifyRecord record;
    int refs[2];
    int refCount;
};

// 0, or -1 for an error type other than reduced or relative (the run must not start).
int StartVerifyRun(VerifyRun* run, const VerifySettings& settings, int moduleType, int refSelect);

// Zeroes the job's worst values; returns the job's header lines.
std::vector<LogLine> BeginVerifyJob(VerifyRun* run, const AutoJob& job);

// Grades one point (point as applied, uref and u[] in mV, meterRange the
// voltmeter range the reading was taken on), records it and returns its line.
LogLine VerifyPoint(VerifyRun* run, int ref, const AutoJob& job, double point, double uref,
                    const double* u, int meterRange);

// Picture per job channel index (0..job.count-1) after the job's points.
void VerifyJobPictures(const VerifyRun& run, const AutoJob& job, int pictures[8]);

std::vector<LogLine> VerifySummary(const VerifyRun& run);
