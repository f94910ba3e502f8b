// The skeleton's shared state, the program's model and panels, and the wait panel.
#include <atomic>
#include <mutex>

#include "monitor/monitor.h"
#include "monitor_internal.h"

QMBHANDLE hqmb;
char QmbCrates[QMB_MAX_CRATES][QMB_SERIAL_SIZE];
int CrateCnt = 0;
std::atomic<int> CrateOnline{0};
int CurrCrate = 0;
int QmbModules[QMB_SLOTS];
int QmbCnt = 0;
int CurSlot = 0;
std::atomic<int> QmbOnline{0};
std::atomic<int> ResetNow{0};
std::atomic<int> CurTask{0};
std::atomic<int> QmbDoBusy{0};
std::atomic<int> QmbBusy{0};
std::atomic<int> NeedRestart{0};
std::atomic<int> ListNum{0};
char Error_String[256];
std::atomic<int> res{0};
std::atomic<int> hResetThread{0};
std::atomic<int> hMultQmbThread{0};
std::atomic<int> Closing{0};
std::atomic<int> ValuesStale{0};

namespace {

MonitorModel Model;
MonitorPanels Panels;

// Nesting depth of the counted wait panel; the plain kind ignores it.
std::mutex WaitMutex;
int WaitCount = 0;

}  // namespace

void MonitorSetup(const MonitorModel& model) {
    Model = model;
    Closing = 0;
}

bool MonitorClosing() { return Closing != 0; }

void MonitorSetPanels(const MonitorPanels& panels) { Panels = panels; }

const MonitorModel& MonitorModelInUse() { return Model; }

const MonitorPanels& MonitorPanelsInUse() { return Panels; }

void ShowWait() {
    if (Panels.waitPanel <= 0) return;
    if (Model.waitKind == WaitPanelKind::Counted) {
        std::lock_guard<std::mutex> lock(WaitMutex);
        if (WaitCount++ > 0) return;
    }
    DisplayPanel(Panels.waitPanel);
}

void HideWait() {
    if (Panels.waitPanel <= 0) return;
    if (Model.waitKind == WaitPanelKind::Counted) {
        std::lock_guard<std::mutex> lock(WaitMutex);
        if (WaitCount == 0) return;  // an unmatched hide never drives the count below zero
        if (--WaitCount > 0) return;
    }
    HidePanel(Panels.waitPanel);
}
