/*
 * Drives one verification run. StartVerifyRun clears state and picks references, and
 * BeginVerifyJob resets the per-job worsts and returns headers. VerifyPoint then grades, records
 * and formats each point. Job pictures and the summary read the record afterwards.
 */
#include "qmb229metrology/verify_run.h"

#include <cstring>

int StartVerifyRun(VerifyRun* run, const VerifySettings& settings, int moduleType, int refSelect) {
    std::memset(run, 0, sizeof *run);
    run->settings = settings;
    // Settings are copied even when the error type is rejected; the record and references then
    // stay zeroed.
    if (!ErrorTypeValid(settings.errorType)) return -1;
    ZeroRunRecord(&run->record);
    run->refCount = RunReferences(moduleType, refSelect, run->refs);
    return 0;
}

std::vector<LogLine> BeginVerifyJob(VerifyRun* run, const AutoJob& job) {
    ZeroJobRecord(&run->record);
    return VerifyJobHeaderLines(job);
}

LogLine VerifyPoint(VerifyRun* run, int ref, const AutoJob& job, double point, double uref,
                    const double* u, int meterRange) {
    const VerifySettings& s = run->settings;
    int r = job.range & 7;
    int n = job.count < 8 ? job.count : 8;
    PointGrade grade{};
    GradePoint(s.errorType, r, s.classValue[r], uref, u, n, &grade);
    RecordPoint(&run->record, ref, job, point, grade);
    // Meter ranges outside 0..4 use entry 0 of the digit table.
    LogDigits digits{s.meterDigits[meterRange >= 0 && meterRange < 5 ? meterRange : 0],
                     s.moduleDigits[r], s.errorDigits};
    return VerifyPointLine(point, uref, u, s.kref, grade, n, digits);
}

void VerifyJobPictures(const VerifyRun& run, const AutoJob& job, int pictures[8]) {
    for (int i = 0; i < job.count && i < 8; ++i) pictures[i] = WorstPicture(run.record.job[i]);
}

std::vector<LogLine> VerifySummary(const VerifyRun& run) {
    return SummaryLines(run.record, run.refs, run.refCount, run.settings.errorDigits);
}
