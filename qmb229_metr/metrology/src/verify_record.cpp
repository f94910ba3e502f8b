/*
 * Tracks the worst error seen per reference and range across a run, and per job channel within a
 * job, ranking errors by grade band before magnitude. It also turns a worst error into a picture,
 * a summary colour and whether it earns a summary line.
 */
#include "qmb229metrology/verify_record.h"

#include <cmath>
#include <cstring>

namespace {
constexpr double kSummaryThreshold = 0.000001;

// 0 (within half) .. 3 (beyond), 4 not gradeable.
int Severity(double error, double allowed, int failed) {
    if (failed) return 4;
    switch (GradePicture(std::fabs(error), allowed)) {
    case PICTURE_HALF: return 0;
    case PICTURE_WARNING: return 1;
    case PICTURE_LIMIT: return 2;
    default: return 3;
    }
}

// A higher band wins, and within a band the larger magnitude wins. An ungradeable point never
// replaces an earlier one in band 4, so the first failure is kept.
bool Worse(const WorstError& cur, double error, double allowed, int failed) {
    int a = Severity(error, allowed, failed);
    int b = Severity(cur.error, cur.allowed, cur.failed);
    if (a != b) return a > b;
    return !failed && std::fabs(error) > std::fabs(cur.error);
}

void Take(WorstError* worst, double error, double point, int channel, double allowed, int failed) {
    if (!Worse(*worst, error, allowed, failed)) return;
    *worst = WorstError{error, point, channel, allowed, failed};
}
}  // namespace

void ZeroRunRecord(VerifyRecord* record) { std::memset(record, 0, sizeof *record); }

// Clears only the per-job entries; the per-range run entries carry across jobs.
void ZeroJobRecord(VerifyRecord* record) { std::memset(record->job, 0, sizeof record->job); }

void RecordPoint(VerifyRecord* record, int ref, const AutoJob& job, double point,
                 const PointGrade& grade) {
    int failed = grade.gradeable ? 0 : 1;
    for (int i = 0; i < job.count && i < 8; ++i) {
        Take(&record->run[ref & 1][job.range & 7], grade.err[i], point, job.channels[i],
             grade.allowed, failed);
        Take(&record->job[i], grade.err[i], point, job.channels[i], grade.allowed, failed);
    }
}

int WorstPicture(const WorstError& worst) {
    return worst.failed ? PICTURE_FAILED : GradePicture(std::fabs(worst.error), worst.allowed);
}

// Zeroed entries from ranges with no points fall under the threshold and are skipped.
int SummaryLineNeeded(const WorstError& worst) {
    return worst.failed || std::fabs(worst.error) > kSummaryThreshold;
}

LineColours WorstColours(const WorstError& worst) {
    if (worst.failed) return LineColours{COLOUR_BLACK, COLOUR_RED};
    return SummaryColours(std::fabs(worst.error), worst.allowed);
}
