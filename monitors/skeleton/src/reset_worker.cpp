// The reset worker: rebuilds crate list, slot list and module at one of three levels, with the
// acquisition stopped around it, and restarts the acquisition when the module is open again.
#include <cstdint>
#include <cstring>
#include <string>

#include "monitor/monitor.h"
#include "monitor/panel_controls.h"
#include "monitor_internal.h"

namespace {

// Reset workers from their accepted request to their last statement: a worker still redraws and
// hides the wait panel after it clears ResetNow (so the reset switch shows it off), while the
// next request may already be accepted.
std::atomic<int> ResetWorkersActive{0};

bool AcquisitionRunning() { return QmbBusy != 0; }
bool ResetRunning() { return ResetWorkersActive != 0; }

constexpr int RESET_POLL_MS = 50;  // how a stop or the close looks at a running reset

// Index chosen in a ring of the main panel; 0 for a ring the program does not have.
int ChosenIndex(int control) {
    return control == 0 ? 0 : RingIndex(MonitorPanelsInUse().mainPanel, control);
}

// The module's serial number text, never read past its field.
std::string DescriptorSerial() {
    const MonitorModel& m = MonitorModelInUse();
    if (!m.descriptor || m.serialSize == 0) return "";
    const char* field = static_cast<const char*>(m.descriptor) + m.serialOffset;
    return std::string(field, strnlen(field, m.serialSize));
}

int ResetWorker(void* data) {
    const int level = static_cast<int>(reinterpret_cast<intptr_t>(data));
    const MonitorModel& m = MonitorModelInUse();
    const MonitorPanels& p = MonitorPanelsInUse();

    MonitorRedraw();  // shows the running reset on the reset switch
    ShowWait();

    bool stopped = true;
    if (QmbBusy) {
        QmbDoBusy = 0;
        stopped =
            MonitorWaitForWorker(AcquisitionRunning, m.resetStopPollMs, MONITOR_WORKER_WAIT_MS);
    }
    if (!stopped) {
        // The module stays with the worker that still uses it; nothing is reopened.
        MonitorReportWorkerStillRunning("acquisition");
        ResetNow = 0;
        MonitorRedraw();
        HideWait();
        --ResetWorkersActive;
        return 0;
    }
    if (QmbOnline) {
        QmbClose();
        if (m.redrawAfterModuleClose) MonitorRedraw();
    }
    // Whatever module opens below, the values on screen are not its own.
    if (m.blankValues) m.blankValues();

    if (level == 0) {
        CrateClose();
        MonitorRedraw();
        GetQMBCrates();
        BuiltCrateList();
        // The crate LED stays off until the chosen crate opens below: a server that is gone
        // leaves the last scan's serials in the table, which find nothing.
        if (CrateCnt < 1) {
            // No crate listed: no slot of an earlier scan may be opened.
            QmbCnt = 0;
            BuildListOfModules();
        }
    }

    CurrCrate = ChosenIndex(p.crateRing);
    if (level < 2 && (level == 0 ? CrateCnt >= 1 : CrateOnline != 0)) {
        GetSlotsFromCrate();
        BuildListOfModules();
    }
    CurSlot = ChosenIndex(p.slotRing);

    if (QmbCnt >= 1) {
        QmbOpen();
        if (QmbOnline && m.getConfig) m.getConfig(m.descriptor);
    }
    // The serial of the module the reset opened; none when it opened none.
    if (p.serialField)
        SetCtrlVal(p.mainPanel, p.serialField, QmbOnline ? DescriptorSerial().c_str() : "");

    if (m.redrawAfterOpen) {
        MonitorRedraw();
        if (level == 0) MonitorRedraw();
    }

    if (QmbOnline == 1 && ListNum == 0 && !QmbBusy) StartAcquisition();

    ResetNow = 0;
    MonitorRedraw();
    HideWait();
    --ResetWorkersActive;
    return 0;
}

}  // namespace

int Reset(int level) {
    if (level < 0 || level > 2 || Closing) return 0;
    // Claimed before scheduling, so two quick requests run one sequence.
    int idle = 0;
    if (!ResetNow.compare_exchange_strong(idle, 1)) return 0;
    ++ResetWorkersActive;
    CurTask = level;
    const MonitorModel& m = MonitorModelInUse();
    if (m.onResetAccepted) m.onResetAccepted();
    int previous = hResetThread.exchange(0);
    if (previous) CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, previous);
    int id = 0;
    if (CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, ResetWorker,
                                      reinterpret_cast<void*>(static_cast<intptr_t>(level)),
                                      &id) < 0) {
        ResetNow = 0;
        --ResetWorkersActive;
        return 0;
    }
    hResetThread = id;
    return 1;
}

bool WaitForReset(int waitMs) { return MonitorWaitForWorker(ResetRunning, RESET_POLL_MS, waitMs); }

int StartAcquisition() {
    const MonitorModel& m = MonitorModelInUse();
    if (!m.acquisitionWorker || Closing) return 0;
    QmbDoBusy = 1;
    // Running from now on, so a stop that comes before the worker's first line still waits.
    QmbBusy = 1;
    int previous = hMultQmbThread.exchange(0);
    if (previous) CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, previous);
    int id = 0;
    if (CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, m.acquisitionWorker, nullptr,
                                      &id) < 0) {
        QmbDoBusy = 0;
        QmbBusy = 0;
        return 0;
    }
    hMultQmbThread = id;
    return 1;
}

bool StopAcquisition(int pollMs, bool hideAfter) {
    ShowWait();
    QmbDoBusy = 0;
    const bool stopped = MonitorWaitForWorker(AcquisitionRunning, pollMs, MONITOR_WORKER_WAIT_MS);
    if (!stopped) MonitorReportWorkerStillRunning("acquisition");
    if (hideAfter) HideWait();
    return stopped;
}

bool MonitorCloseDevices(int pollMs, int waitMs) {
    Closing = 1;
    // A running reset first, so its end cannot take the close's wait panel down. Both waits
    // share one bound: the close ends even when a worker does not.
    int left = waitMs;
    bool ended = MonitorWaitForWorker(ResetRunning, RESET_POLL_MS, waitMs, &left);
    ShowWait();
    if (ended && QmbBusy) {
        QmbDoBusy = 0;
        ended = MonitorWaitForWorker(AcquisitionRunning, pollMs, left);
    }
    if (!ended) {
        // A worker that still runs keeps the module it uses; the end of the process closes its
        // connection.
        MonitorReportWorkerStillRunning(ResetNow ? "reset" : "acquisition", waitMs);
        return false;
    }
    if (QmbOnline) {
        QmbClose();
        MonitorRedraw();
    }
    if (CurTask == 0) {
        CrateClose();
        MonitorRedraw();
    }
    return true;
}
