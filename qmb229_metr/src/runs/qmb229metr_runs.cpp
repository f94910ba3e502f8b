#include "qmb229metr_runs.h"

#include "naladka.h"
#include "qmb229metr.h"
#include "qmb229metr_connection_lost.h"
#include "qmb229metr_ids.h"
#include "qmb229metr_jobs.h"
#include "qmb229metr_run_devices.h"
#include "qmb229metr_run_guard.h"
#include "qmb229metr_state.h"
#include "worker_waits.h"

#include "qmb229log/log_writers.h"
#include "station_timing.h"
#include "uirt/uirt.h"

namespace {

bool RunDevicesPresent() {
    return RunDev.prepareCalibrator && RunDev.setSource && RunDev.readMeter &&
           RunDev.measureChannels;
}

}  // namespace

std::atomic<int> CalibratedSets{0};

void WriteLogLine(int list, const LogLine &line) {
    if (line.coloured)
        WRCOLORLINES(list, line.textColour, line.backColour, line.text);
    else if (line.text.empty())
        WRLINMES(list, LOG_NEW_ROW, "");
    else
        WRLINMES(list, 0, line.text);
}

void WriteRunLine(const LogLine &line) { WriteLogLine(RUN_LOG_LIST, line); }

void WriteRunLines(const std::vector<LogLine> &lines) {
    for (const LogLine &line : lines) WriteRunLine(line);
}

void StartRun(ThreadFunctionPtr worker, std::atomic<int> &threadHandle) {
    if (!ClaimDevicesForRun(DO_CALLIBRATE)) {
        if (!CloseBegun()) RefusedWhileHeld(true);
        return;
    }
    NEED_TO_STOP_ATO_PROCESS = 0;
    SetCtrlAttribute(panelHandle, PANEL_OPTIONS_BT, ATTR_DIMMED, 1);
    JobGenerator();
    RFHAllMee();
    WaitAndRelease(threadHandle);
    int id = 0;
    if (CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, worker, nullptr, &id) < 0) {
        EndRun();
        return;
    }
    threadHandle = id;
}

void ReportRunFailure(const char *title, const std::string &text) {
    const std::string shown = FailureText(0, text);
    // The reason stays in the run's log (and so in the session log) after the popup is gone.
    std::string line = shown;
    for (char &c : line)
        if (c == '\n') c = ' ';
    WRLINMES(RUN_LOG_LIST, LOG_TIME, LineF("%s %s", title, line.c_str()));
    // Shown by the window: a close waiting for the run does not wait for the operator too.
    MessagePopup(title, shown.c_str());
}

bool BeginRun(const char *refusal) {
    if (!RunDevicesPresent()) {
        MessagePopup("Ошибка", refusal);
        EndRun();
        return false;
    }
    // Nothing may be graded from ranges the instrument did not take.
    if (RunDev.prepareCalibrator() != 0) {
        ReportRunFailure("Ошибка GS08SetConfiguration!",
                         "Калибратор не принял диапазоны источника и вольтметра.");
        EndRun();
        return false;
    }
    Delay(Timing.runSetupDelayS);
    RFHAllMee();
    return true;
}

bool MeasureRunPoint(const AutoJob &job, int useFactoryCoeffs, int ref, double point,
                     double settleS, double *uref, double u[8]) {
    if (RunDev.setSource(point) < 0) {
        ReportRunFailure("Ошибка SET_SDAC!", "Калибратор не принял напряжение источника.");
        return false;
    }
    Delay(settleS);
    if (RunDev.readMeter(uref) < 0) {
        ReportRunFailure("Ошибка GET_UDAC!", "Вольтметр калибратора не дал отсчёта.");
        return false;
    }
    if (RunDev.measureChannels(job, useFactoryCoeffs, ref, u) != 0) {
        ReportRunFailure("Ошибка GET_CHANNEL_VAL!", ":-(");
        return false;
    }
    return true;
}

void EndRun() {
    // Whatever ended the run (the calibrator's failure may come first), a crate server lost
    // meanwhile shows as offline: no green LEDs over a dead connection.
    CheckLinks();
    ReleaseDevicesAfterRun(DO_CALLIBRATE);
    RFHAllMee();
    SetCtrlAttribute(panelHandle, PANEL_OPTIONS_BT, ATTR_DIMMED, 0);
}

bool RefusedDuringRun() {
    // The close is switching the devices off: nothing is started on them any more.
    if (CloseBegun()) return true;
    // A run, a write or an adjustment test (which writes the coefficient table and the EEPROM
    // too), or a test's worker still alive after its bound.
    return RefusedWhileHeld(false);
}
