// The connect sequence: one worker at a time redoes the connections at a level (0 all,
// 1 the chosen crate, 2 the module), with the workers stopped around it.
#include "qmb229metr.h"

#include "naladka.h"
#include "qmb229log/log_writers.h"
#include "qmb229metr_ids.h"
#include "qmb229metr_jobs.h"
#include "qmb229metr_run_guard.h"
#include "qmb229metr_state.h"
#include "qmb229settings/PREF_229_file.h"
#include "worker_waits.h"

#include "uirt/uirt.h"

#include <cstdint>

namespace {

const char *const TXT_MODE[3] = {"ALL", "CRATE", "QMB229"};

int ResetWorker(void *data) {
    const int level = static_cast<int>(reinterpret_cast<intptr_t>(data));
    const int list = MainLogList();

    // A running adjustment test stops; what this level reopens counts as closed from now on.
    StopTestThread(NALA_PAGE);
    RESET_NOW = 1;
    QMB_229_ONLINE = 0;
    if (level <= 1) QMBONLINE = 0;
    if (level == 0) GS08ONLINE = 0;

    // A new session log, and the controls in their connecting state.
    SetCtrlAttribute(panelHandle, PANEL_OPTIONS_BT, ATTR_DIMMED, 1);
    std::string logError;
    bool logFailed = OpenLOGFile(DEFS.writeLog, &logError) < 0;
    RFHAllMee();
    ProcessSystemEvents();
    ClearListTable(0);
    ClearListTable(2);
    ClearAllTestLeds();
    SetCtrlAttribute(AUTO_TAB, AUTO_TAB_REF_SELECT, ATTR_DIMMED, 1);
    SetCtrlAttribute(MANU_TAB, MANU_TAB_REF_VOLTAGE, ATTR_DIMMED, 1);
    if (logFailed) WRLINMES(list, LOG_TIME, "Файл протокола не создан: " + logError);

    // The sequence shows the user's multimeter page or the metrologist's run page, and that
    // page is the one in effect: no acquisition worker starts behind page 1.
    CURRENT_PAGE = DEFS.userMode ? MULT_PAGE : AUTO_PAGE;
    SetActiveTabPage(panelHandle, PANEL_TAB, CURRENT_PAGE);
    WRLINMES(list, LOG_TIME, LineF("RESET %s", TXT_MODE[level]));

    // No worker may use a device while it is closed and reopened. A worker scheduled just
    // before has its request up but may not have started yet: it is stopped as well, and
    // waited for until it has returned, or it would start on the devices later.
    // A worker that does not stop keeps its device: the sequence then ends without the
    // device steps, as the operator is told.
    bool workersStopped = !TestRunning;
    if (QMB_229_DOGENERATE || QMB_229_GENERATE) {
        WRLINMES(list, LOG_TIME, "STOP QMB229");
        workersStopped = StopWorkerAndRelease(QMB_229_DOGENERATE, QMB_229_GENERATE,
                                              QMB229_RECV_THREAD_HANDLE, "приём QMB229") &&
                         workersStopped;
    }
    // The calibrator's worker belongs to the multimeter page: it stops when the sequence
    // leaves that page, and at level 0, which closes the calibrator.
    if ((level == 0 || CURRENT_PAGE != MULT_PAGE) && CalibratorWorkerActive()) {
        WRLINMES(list, LOG_TIME, "STOP GS-08");
        workersStopped =
            StopWorkerAndRelease(DO_GS_REC, GS_RECEIVE, GS_RECV_THREAD_HANDLE, "приём GS-08") &&
            workersStopped;
    }

    // Crates, module and calibrator, closed and opened again as far as the level reaches.
    bool completed = workersStopped;
    if (completed && Devices.connectDevices) completed = Devices.connectDevices(level) != 0;

    // The end: the controls follow the new state, the job list is rebuilt for the module found,
    // and a metrologist gets the adjustment page when the settings ask for it.
    if (completed) WRLINMES(list, LOG_TIME, "RESET END");
    MODE = 0;
    RESET_NOW = 0;
    RFHAllMee();
    if (completed) JobGenerator();
    SetCtrlAttribute(panelHandle, PANEL_OPTIONS_BT, ATTR_DIMMED, 0);
    if (completed && !DEFS.userMode) {
        ControlNaladkaButtons(1);
        SetCtrlAttribute(panelHandle, PANEL_TAB, ATTR_DIMMED, 0);
        SetTabPageAttribute(panelHandle, PANEL_TAB, NALA_PAGE, ATTR_VISIBLE,
                            DEFS.adjustMode ? 1 : 0);
        if (DEFS.adjustMode) SetActiveTabPage(panelHandle, PANEL_TAB, NALA_PAGE);
    }
    int page = 0;
    GetActiveTabPage(panelHandle, PANEL_TAB, &page);
    CURRENT_PAGE = page;
    return 0;
}

}  // namespace

int RESETT(int level) {
    if (level < 0 || level > 2 || CloseBegun()) return 0;
    // A run owns the module and the calibrator: nothing may close them under it.
    if (DevicesOwnedByRun()) return 0;
    // Claimed before scheduling, so two quick requests run one sequence.
    int idle = 0;
    if (!RESET_NOW.compare_exchange_strong(idle, 1)) return 0;
    MODE = level;
    int previous = RESET_THREAD_HANDLE.exchange(0);
    if (previous) CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, previous);
    int id = 0;
    if (CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, ResetWorker,
                                      reinterpret_cast<void *>(static_cast<intptr_t>(level)),
                                      &id) < 0) {
        MODE = 0;
        RESET_NOW = 0;
        return 0;
    }
    RESET_THREAD_HANDLE = id;
    return 1;
}
