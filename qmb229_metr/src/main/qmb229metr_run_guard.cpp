/*
 * Starts the multimeter page's acquisition workers. This happens either on entering that page or
 * after a run hands the devices back, through a deferred call on the UI thread that first checks
 * the page is still shown.
 */
#include "qmb229metr_run_guard.h"

#include "qmb229metr_ids.h"
#include "qmb229metr_state.h"
#include "qmb229settings/PREF_229_file.h"
#include "worker_waits.h"

#include "qmb229log/log_writers.h"
#include "uirt/uirt.h"

namespace {

void StartMultimeterWorkersIfShown(void *) {
    if (CURRENT_PAGE == MULT_PAGE) StartMultimeterWorkers();
}

}  // namespace

void MultimeterWorkersAfterRun() { PostDeferredCall(StartMultimeterWorkersIfShown, nullptr); }

void StartMultimeterWorkers() {
    // A close, a run or a connect sequence blocks both starts. Each worker then starts only if its
    // own flags show it idle.
    if (CloseBegun() || DevicesOwnedByRun() || RESET_NOW) return;
    if (QMB_229_ONLINE && !QMB_229_DOGENERATE && !QMB_229_GENERATE && Devices.moduleRecvWorker) {
        WRLINMES(0, LOG_TIME, "START QMB229");
        StartWorker(Devices.moduleRecvWorker, QMB_229_DOGENERATE, QMB229_RECV_THREAD_HANDLE);
    }
    if (DEFS.useCalibrator && GS08ONLINE == 1 && !CalibratorWorkerActive() &&
        Devices.calibratorRecvWorker) {
        WRLINMES(0, LOG_TIME, "START GS-08");
        StartWorker(Devices.calibratorRecvWorker, DO_GS_REC, GS_RECV_THREAD_HANDLE);
    }
}
