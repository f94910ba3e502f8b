// The calibration run of page 1 ("Calibrate") and "Write": per reference and job the
// calibrator applies two or three points, the module reads them without its coefficients,
// and each channel gets new codes in the set of that reference when its scale is accepted.
// Nothing reaches the module before "Write".
#include "QMB_229_FUN.h"
#include "qmb229metr.h"
#include "qmb229metr_callbacks.h"
#include "qmb229metr_coeff_write.h"
#include "qmb229metr_coeffs.h"
#include "qmb229metr_connection_lost.h"
#include "qmb229metr_ids.h"
#include "qmb229metr_jobs.h"
#include "qmb229metr_run_devices.h"
#include "qmb229metr_runs.h"
#include "qmb229metr_state.h"
#include "qmb229settings/PREF_229_file.h"

#include "qmb229log/log_writers.h"
#include "qmb229metrology/calibration.h"
#include "station_timing.h"
#include "uirt/uirt.h"

#include <cstring>
#include <string>

namespace {

// Applies a point, reads the voltmeter and the job's channels without coefficients, logs
// the line. False (and the operator told) when a reading failed.
bool CalibrationPoint(const AutoJob &job, int ref, double point, double settleS, double *u,
                      double m[8]) {
    if (!MeasureRunPoint(job, 0, ref, point, settleS, u, m)) return false;
    const int r = job.range & 7;
    LogDigits digits{DEFS.meterDigits[RUN_METER_RANGE], DEFS.moduleDigits[r], DEFS.errorDigits};
    WriteRunLine(CalibrationPointLine(point, *u, m, job.count, digits));
    return true;
}

enum class JobOutcome { Done, Stopped, Failed };

JobOutcome CalibrateOneJob(const AutoJob &job, int jobIndex, int refsDone, int ref) {
    const int r = job.range & 7;
    WriteRunLines(CalibrationJobHeaderLines(job));
    const CalibrationPoints pts =
        CalibrationPointsFor(r, DEFS.maxValue[r], DEFS.zeroValue[r], DEFS.minValue[r]);
    CalibrationJobReadings in{};
    if (!CalibrationPoint(job, ref, pts.p1, Timing.calibrationFirstPointSettleS, &in.U[0], in.M[0]))
        return JobOutcome::Failed;
    if (NEED_TO_STOP_ATO_PROCESS) return JobOutcome::Stopped;
    if (!CalibrationPoint(job, ref, pts.p2, Timing.calibrationNextPointSettleS, &in.U[1], in.M[1]))
        return JobOutcome::Failed;
    if (NEED_TO_STOP_ATO_PROCESS) return JobOutcome::Stopped;
    if (pts.usesPoint3) {
        if (!CalibrationPoint(job, ref, pts.p3, Timing.calibrationNextPointSettleS, &in.U[2],
                              in.M[2]))
            return JobOutcome::Failed;
    } else {
        in.U[2] = in.U[1];
        std::memcpy(in.M[2], in.M[1], sizeof in.M[2]);
    }
    if (NEED_TO_STOP_ATO_PROCESS) return JobOutcome::Stopped;

    // Each reference has its own set: a run at 2.5 V never touches the 5.0 V codes.
    const int set = ref == REF_2V5 ? COEFF_SET_2V5 : COEFF_SET_5V0;
    CalibrationJobResult result{};
    CalibrateJob(&coeffs[set], r, job.channels, job.count, in, DEFS.minScale[r], DEFS.maxScale[r],
                 &result);
    for (int i = 0; i < result.count; ++i) {
        SetResultPicture(jobIndex, refsDone, job.channels[i], result.channel[i].picture);
        if (result.channel[i].accepted) CalibratedSets |= 1 << set;
    }
    WriteRunLines(CalibrationResultLines(result.channel, result.count));
    return NEED_TO_STOP_ATO_PROCESS ? JobOutcome::Stopped : JobOutcome::Done;
}

}  // namespace

int CalibrateWorker(void *) {
    if (!BeginRun("Калибратор или модуль недоступны: калибровка не начата.")) return 0;
    WRLINMES(RUN_LOG_LIST, LOG_TIME, CALIBRATE_START_TEXT);

    int refs[2];
    const int refCount = RunReferences(refs);
    const AutoJobList jobs = AUTO_WORK;
    JobOutcome outcome = JobOutcome::Done;
    for (int k = 0; k < refCount && outcome == JobOutcome::Done; ++k) {
        WriteRunLines(ReferenceHeaderLines(refs[k]));
        for (int j = 0; j < jobs.quantity && outcome == JobOutcome::Done; ++j)
            outcome = CalibrateOneJob(jobs.jobs[j], j, k, refs[k]);
    }
    DrawCFTable(ShownCoeffSet());
    WRLINMES(RUN_LOG_LIST, LOG_TIME, "");
    if (outcome != JobOutcome::Done) {
        WRCOLORLINES(RUN_LOG_LIST, COLOUR_BLACK, COLOUR_MAGENTA, CALIBRATE_TERMINATE_TEXT);
    } else {
        WRLINMES(RUN_LOG_LIST, LOG_TIME, CALIBRATE_STOP_TEXT);
        WRLINMES(RUN_LOG_LIST, LOG_TIME, CALIBRATE_WRITE_HINT_TEXT);
    }
    EndRun();
    return 0;
}

QMB229_CTRL_CALLBACK(START_CALLIBRATION) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event == EVENT_COMMIT) StartRun(CalibrateWorker, QMB229_CALLIBRATE_THREAD_HANDLE);
    return 0;
}

QMB229_CTRL_CALLBACK(WRITE_AFTER_CALL) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT || RefusedDuringRun()) return 0;
    SetCtrlAttribute(panelHandle, PANEL_OPTIONS_BT, ATTR_DIMMED, 1);
    ProcessSystemEvents();
    // Every set the calibration changed, and only those: codes the module already holds are
    // never written back as if they were new.
    const int changed = CalibratedSets.load();
    if (changed == 0) {
        WRLINMES(RUN_LOG_LIST, LOG_TIME, "NO NEW COEFFICIENTS TO WRITE: RUN 'Calibrate' FIRST");
    } else {
        WriteCoeffSetsShown(changed, RUN_LOG_LIST);
    }
    SetCtrlAttribute(panelHandle, PANEL_OPTIONS_BT, ATTR_DIMMED, 0);
    return 0;
}
