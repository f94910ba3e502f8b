// Callbacks of the main panel: closing, changing tab pages, the connection controls.
#include "qmb229metr.h"
#include "qmb229metr_callbacks.h"

#include "QMB_229_FUN.h"
#include "naladka.h"
#include "qmb229log/log_writers.h"
#include "qmb229metr_ids.h"
#include "qmb229metr_run_guard.h"
#include "qmb229metr_state.h"
#include "qmb229settings/PREF_229_file.h"
#include "worker_waits.h"

#include "uirt/uirt.h"

namespace {

// Runs of page 1 end at their next stop check.
bool StopRun() {
    if (!DO_CALLIBRATE) return true;
    NEED_TO_STOP_ATO_PROCESS = 1;
    return WaitForWorkerEnd(DO_CALLIBRATE, "калибровка или поверка");
}

void CloseProgram() {
    // Every wait below has its bound: a worker that does not end is reported and left running,
    // and the devices it may still use are not switched off under it.
    // Not the driver's flag: a worker its driver gave up on (one waiting in a popup for a plug)
    // still uses both devices until it returns. A test the stop has reported is not waited for
    // again.
    bool idle = StopTestThread(NALA_PAGE) && WaitForWorkerEnd(AdjustTestAlive, "тест наладки");
    idle = WaitForWorkerEnd(EEPROM_WRITING, "запись EEPROM") && idle;
    // A connect sequence may be about to start workers or open devices: let it finish. It
    // starts none now that the close has begun.
    idle = WaitForWorkerEnd(RESET_NOW, "подключение (RESET)") && idle;
    // Its last redraw included.
    idle = WaitAndRelease(RESET_THREAD_HANDLE, "подключение (RESET)") && idle;
    idle = StopRun() && idle;
    idle = WaitAndRelease(QMB229_CALLIBRATE_THREAD_HANDLE, "калибровка") && idle;
    idle = WaitAndRelease(QMB229_VERIFICATE_THREAD_HANDLE, "поверка") && idle;
    // The indicator ends with the module worker, which waits for it.
    if (StopWorkerAndRelease(QMB_229_DOGENERATE, QMB_229_GENERATE, QMB229_RECV_THREAD_HANDLE,
                             "приём QMB229"))
        idle = WaitAndRelease(QMB229_INDICATE_THREAD_HANDLE, "индикатор") && idle;
    else
        idle = false;
    idle =
        StopWorkerAndRelease(DO_GS_REC, GS_RECEIVE, GS_RECV_THREAD_HANDLE, "приём GS-08") && idle;

    // Only now, with no worker left, the devices close.
    if (!idle) {
        WRLINMES(0, LOG_TIME, "A WORKER STILL RUNS: GS-08 AND QMB229 NOT SWITCHED OFF");
    } else {
        if ((MODE == 0 && DEFS.useCalibrator && !DEFS.userMode) || GS08ONLINE) {
            WRLINMES(0, LOG_TIME, "SWITCH OFF GS-08");
            if (Devices.switchOffCalibrator) Devices.switchOffCalibrator();
        }
        if (QMB_229_ONLINE) {
            WRLINMES(0, LOG_TIME, "SWITCH QMB229 GS-08");
            if (Devices.switchOffModule) Devices.switchOffModule();
        }
    }
    QuitUserInterface(0);
}

}  // namespace

QMB229_PANEL_CALLBACK(FORMCALLBACK) {
    (void)panel, (void)callbackData, (void)eventData2;
    if (event == EVENT_KEYPRESS) {
        if ((eventData1 & VAL_VKEY_MASK) == VAL_ESC_VKEY && CURRENT_PAGE == NALA_PAGE)
            IsEscPressed = 1;
        return 0;
    }
    if (event != EVENT_CLOSE) return 0;
    // A second close while the first one waits for the workers is ignored; from here on
    // nothing new starts (see CLOSING).
    if (CLOSING.exchange(1)) return 0;
    CloseProgram();
    return 0;
}

QMB229_CTRL_CALLBACK(LIST_PAGE) {
    (void)panel, (void)control, (void)callbackData;
    if (event != EVENT_ACTIVE_TAB_CHANGE) return 0;
    const int oldPage = eventData1, newPage = eventData2;
    CURRENT_PAGE = newPage;

    if (oldPage == MULT_PAGE) {
        if (QMB_229_DOGENERATE) StopWorkerAndRelease(QMB_229_DOGENERATE, QMB229_RECV_THREAD_HANDLE);
        if (DO_GS_REC) StopWorkerAndRelease(DO_GS_REC, GS_RECV_THREAD_HANDLE);
    }
    if (oldPage == NALA_PAGE) StopTestThread(NALA_PAGE);

    if (newPage == AUTO_PAGE) {
        if (QMB_229_GENERATE) StopWorkerAndPoll(QMB_229_DOGENERATE, QMB_229_GENERATE);
        if (MODE == 0 && GS08ONLINE == 1 && DO_GS_REC) StopWorkerAndPoll(DO_GS_REC, GS_RECEIVE);
    }
    // During a run the page's workers wait for its end.
    if (newPage == MULT_PAGE) StartMultimeterWorkers();
    RFHAllMee();
    return 0;
}

QMB229_CTRL_CALLBACK(DO_RESET) {
    (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    RESETT(0);
    // The switch shows whether a sequence runs, not where the operator flipped it.
    SetCtrlVal(panel, control, RESET_NOW ? 1 : 0);
    return 0;
}

QMB229_CTRL_CALLBACK(ChangeCrate) {
    (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    // Refused (a run or a test owns the devices): the ring shows the crate still open. While
    // a connect sequence runs, the ring is the sequence's to fill and read.
    if (!RESETT(1) && !RESET_NOW) SetCtrlIndex(panel, control, SELECTED_CRATE);
    return 0;
}

QMB229_CTRL_CALLBACK(Change_229) {
    (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    if (!RESETT(2) && !RESET_NOW) SetCtrlIndex(panel, control, SLOTINUSE);
    return 0;
}

QMB229_CTRL_CALLBACK(EEPOM_SHOW) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event == EVENT_COMMIT) DisplayPanel(EEPROM_HANDLE);
    return 0;
}

QMB229_CTRL_CALLBACK(EXIT_FROM_EEPROM) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event == EVENT_COMMIT) HidePanel(EEPROM_HANDLE);
    return 0;
}

QMB229_PANEL_CALLBACK(EEPROMPANELCALLBACK) {
    (void)callbackData, (void)eventData1, (void)eventData2;
    if (event == EVENT_CLOSE) HidePanel(panel);
    return 0;
}
