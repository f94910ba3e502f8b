// Worst errors of a verification run: per reference and range (for the
// summary) and, within the current job, per channel (for its pictures).
//
// "Worst" means worst grade first, then largest |error|. With one allowed
// error per range (reduced errors) that is simply the largest |error|; with
// relative errors, whose allowed error differs per point, it keeps a failing
// point from being hidden behind a larger error that was still allowed.
#pragma once

#include "qmb229metrology/grading.h"
#include "qmb229metrology/jobs.h"

struct WorstError {
    double error;    // signed, %
    double point;    // mV, as applied
    int channel;     // 0-based
    double allowed;  // %, at that point
    int failed;      // 1: a point was not gradeable
};

struct VerifyRecord {
    WorstError run[2][8];  // [reference][range]
    WorstError job[8];     // [job channel index], zeroed per job
};

void ZeroRunRecord(VerifyRecord* record);
void ZeroJobRecord(VerifyRecord* record);

// Takes a graded point of `job` at reference `ref` into both records.
void RecordPoint(VerifyRecord* record, int ref, const AutoJob& job, double point,
                 const PointGrade& grade);

// Picture of a record: GradePicture of |error| against its allowed error,
// PICTURE_FAILED when not gradeable. A job without points gives picture 1.
int WorstPicture(const WorstError& worst);

// Whether the summary has a line for this reference and range.
int SummaryLineNeeded(const WorstError& worst);

LineColours WorstColours(const WorstError& worst);
