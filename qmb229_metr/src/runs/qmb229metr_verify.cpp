// The metrological verification run of page 1 ("Verify"): every reference, job and point
// of the settings is applied by the calibrator, read by its voltmeter and by the module
// with its stored coefficients, graded, logged and marked in the result table.
#include "qmb229metr.h"
#include "qmb229metr_callbacks.h"
#include "qmb229metr_ids.h"
#include "qmb229metr_jobs.h"
#include "qmb229metr_run_devices.h"
#include "qmb229metr_runs.h"
#include "qmb229metr_state.h"
#include "qmb229settings/PREF_229_file.h"
#include "refpanel.h"

#include "qmb229log/log_writers.h"
#include "qmb229metrology/verify_run.h"
#include "station_timing.h"
#include "uirt/uirt.h"

#include <cmath>
#include <cstring>

namespace {

// A stored Kref that is NaN, infinite, zero or negative is graded as 1.0.
double RunKref() {
    const double k = Kref.load();
    return std::isfinite(k) && k > 0.0 ? k : 1.0;
}

// Takes a snapshot of only the grading settings; the points and point counts are still read from
// DEFS while the run goes on.
VerifySettings SettingsOfRun() {
    VerifySettings s{};
    s.errorType = DEFS.errorType;
    std::memcpy(s.classValue, DEFS.classValue, sizeof s.classValue);
    std::memcpy(s.meterDigits, DEFS.meterDigits, sizeof s.meterDigits);
    std::memcpy(s.moduleDigits, DEFS.moduleDigits, sizeof s.moduleDigits);
    s.errorDigits = DEFS.errorDigits;
    s.kref = RunKref();
    return s;
}

// Both endings start with an empty timed line. A stop request gets the coloured termination line,
// and a completed run gets the timed stop line.
void EndLines(bool stopped) {
    WRLINMES(RUN_LOG_LIST, LOG_TIME, "");
    if (stopped)
        WRCOLORLINES(RUN_LOG_LIST, COLOUR_BLACK, COLOUR_MAGENTA, VERIFY_TERMINATE_TEXT);
    else
        WRLINMES(RUN_LOG_LIST, LOG_TIME, VERIFY_STOP_TEXT);
}

}  // namespace

// The worker runs on the pool after StartRun has claimed the devices. Every return after BeginRun
// succeeds goes through EndRun, so the devices are released on each way out.
int VerifyWorker(void *) {
    if (!BeginRun("Калибратор или модуль недоступны: поверка не начата.")) return 0;
    WRLINMES(RUN_LOG_LIST, LOG_NEW_ROW, "");
    WRLINMES(RUN_LOG_LIST, LOG_TIME, VERIFY_START_TEXT);

    VerifyRun run;
    // A nonzero result refuses the run before any point is applied; the popup names the error type
    // as the cause.
    if (StartVerifyRun(&run, SettingsOfRun(), ModuleType(), RefSelectItem()) != 0) {
        MessagePopup("Ошибка типа используемой погрешности!", ":-(");
        EndRun();
        return 0;
    }
    if (run.refCount == 0)  // no reference chosen yet: the 5.0 V one every module has
        run.refCount = RunReferences(run.refs);
    WRLINMES(RUN_LOG_LIST, LOG_TIME, ErrorTypeLine(run.settings.errorType));

    // The job list is copied once, so a JobGenerator call during the run cannot change which jobs
    // are measured.
    const AutoJobList jobs = AUTO_WORK;
    bool stopped = false;
    for (int k = 0; k < run.refCount && !stopped; ++k) {
        const int ref = run.refs[k];
        WriteRunLines(ReferenceHeaderLines(ref));
        for (int j = 0; j < jobs.quantity && !stopped; ++j) {
            const AutoJob &job = jobs.jobs[j];
            // The mask keeps the range to 0..7 for the DEFS tables; for example, range 10 is
            // treated as range 2.
            const int r = job.range & 7;
            WriteRunLines(BeginVerifyJob(&run, job));
            // The point count comes from the settings but never exceeds MAX_POINTS.
            for (int p = 0; p < DEFS.pointCount[r] && p < MAX_POINTS; ++p) {
                const double point = VerifyPointValue(DEFS.points[r][p]);
                double uref = 0.0, u[8] = {0};
                // The second argument, 1, measures with the module's stored coefficients, as
                // verification grades the calibrated module.
                if (!MeasureRunPoint(job, 1, ref, point, Timing.verifyPointSettleS, &uref, u)) {
                    // Nothing is graded from a failed reading; the run ends here.
                    EndLines(true);
                    EndRun();
                    return 0;
                }
                WriteRunLine(VerifyPoint(&run, ref, job, point, uref, u, RUN_METER_RANGE));
                // The stop request is checked after each graded point, so a stop can leave a job
                // half measured.
                if (NEED_TO_STOP_ATO_PROCESS) {
                    stopped = true;
                    break;
                }
            }
            if (stopped) break;  // an unfinished job gets no pictures
            int pictures[8];
            VerifyJobPictures(run, job, pictures);
            for (int i = 0; i < job.count && i < 8; ++i)
                SetResultPicture(j, k, job.channels[i], pictures[i]);
            // A stop request that arrives after a job's last point lets that job keep its
            // pictures, then ends the loops.
            stopped = NEED_TO_STOP_ATO_PROCESS != 0;
        }
    }
    // The summary is written only for a run that covered every reference and job.
    if (!stopped) WriteRunLines(VerifySummary(run));
    EndLines(stopped);
    EndRun();
    return 0;
}

QMB229_CTRL_CALLBACK(START_VERIFICATION) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    // Only EVENT_COMMIT starts a run; every other event is ignored.
    if (event == EVENT_COMMIT) StartRun(VerifyWorker, QMB229_VERIFICATE_THREAD_HANDLE);
    return 0;
}
