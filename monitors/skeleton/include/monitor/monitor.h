// The monitor skeleton: what every module monitor program (QMB46_metr, QMB136_metr, QMB63_metr)
// does the same way, written once and parameterised per program.
//
// It owns the crate side (crate discovery through the crate server, the slot list of the
// program's module model and the two rings that show them), opening and closing the one module
// through the program's module API, the reset worker with its three levels, the start and stop
// protocol of the program's acquisition worker, the wait panel and the crate close. The settings
// record persistence and its file dialogs are in monitor/defs_file.h.
//
// ─── How a monitor program uses it ────────────────────────────────────────────────────────
//
//   // 1. Describe the model and the program once (static storage; the skeleton keeps a copy).
//   static QMB46HANDLE Module;
//   MonitorModel model;
//   model.moduleTypeId = QMB46_MODULE_ID;
//   model.descriptor = &Module;
//   model.serialOffset = offsetof(QMB46HANDLE, serial);  model.serialSize = sizeof Module.serial;
//   model.init = [](void* d) { return QMB46_Init(static_cast<QMB46HANDLE*>(d)); };
//   ... open, getConfig, close, errorString likewise ...
//   model.initFailedTitle = "Ошибка QMB_INIT!";  model.openFailedTitle = "Ошибка QMB_INIT!";
//   model.getConfigFailedTitle = nullptr;        // QMB46: the GetConfig result is ignored
//   model.inUseOpen = InUseOpen::Fails;          // -10 on the module open: fail (QMB136: GoesOn)
//   model.resetStopPollMs = 100;                 // how the reset worker polls the acquisition
//   model.waitKind = WaitPanelKind::Plain;       // QMB136: Counted (nested show/hide)
//   model.drawAll = DRAW_ALL;                    // the program's redraw
//   model.redrawAfterModuleClose = true;         // QMB46 redraws after the reset's module close
//   model.acquisitionWorker = MeasureWorker;     // started by the reset worker and the page change
//   MonitorSetup(model);
//
//   // 2. After loading the panels, tell the skeleton where its controls are.
//   MonitorSetPanels({mainPanel, PANEL_QMB_CRATE, PANEL_QMB46_SLOT, PANEL_QMB46_SN, waitPanel});
//
//   // 3. Callbacks: CHANGE_ALL, CHANGE_CRATE and CHANGE_SLOT (below) ask for Reset(0, 1, 2);
//   //    page change -> StartAcquisition() / StopAcquisition(100, true); close -> see
//   //    MonitorCloseDevices(). The acquisition worker sets QmbBusy := 1 on entry and 0 on every
//   //    exit, runs while QmbDoBusy is set, reconfigures when NeedRestart is set, and ends
//   //    every failure with `return MonitorAcquisitionFailed(title, code, waitShown);`.
//
// Threads: callbacks run on the UI thread, the reset and acquisition workers on the default
// thread pool. The flags below are atomics: one side writes, the other polls. Every wait on the
// UI thread goes through Delay, so it keeps processing events and never deadlocks with a worker
// that waits for a UI call.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "qmbapi.h"
#include "uirt/uirt.h"

// What -10 (module in use) on the module open means for the program.
enum class InUseOpen {
    Fails,   // treated as a failure: the shared open is closed again, the module stays closed
    GoesOn,  // shown, then the program goes on with the shared module
};

// How the wait panel is shown.
enum class WaitPanelKind {
    Plain,    // every show shows it, every hide hides it
    Counted,  // nested: shown by the first show, hidden by the last matching hide
};

// The module API of the program's model and the program's own hooks.
struct MonitorModel {
    uint16_t moduleTypeId = 0;     // module-type identifier searched for in the crate's slots
    void* descriptor = nullptr;    // the program's module descriptor record
    std::size_t serialOffset = 0;  // module serial number text within the descriptor
    std::size_t serialSize = 0;

    int (*init)(void* descriptor) = nullptr;
    int (*open)(void* descriptor, uint32_t serverAddress, uint16_t serverPort,
                const char* crateSerial, int slot) = nullptr;
    int (*getConfig)(void* descriptor) = nullptr;
    int (*close)(void* descriptor) = nullptr;
    const char* (*errorString)(int code) = nullptr;

    const char* initFailedTitle = "";
    const char* openFailedTitle = "";
    const char* getConfigFailedTitle = nullptr;  // nullptr: the open ignores GetConfig's result
    InUseOpen inUseOpen = InUseOpen::Fails;

    int resetStopPollMs = 100;  // reset worker's poll of a stopping acquisition
    WaitPanelKind waitKind = WaitPanelKind::Plain;
    void (*drawAll)() = nullptr;          // the program's redraw of the main panel
    bool redrawAfterModuleClose = false;  // the reset worker redraws after closing the module
    bool redrawAfterOpen = false;  // the reset worker redraws after the open (twice at level 0)
    void (*onResetAccepted)() = nullptr;  // e.g. a calibration request; may be nullptr
    // Empties every value field: called by the reset worker once the module they came from is
    // closed, so no reading stands under the next module's serial. May be nullptr.
    void (*blankValues)() = nullptr;
    ThreadFunctionPtr acquisitionWorker = nullptr;
};

// Where the skeleton's controls are; 0 for a control the program does not have.
struct MonitorPanels {
    int mainPanel = 0;
    int crateRing = 0;
    int slotRing = 0;
    int serialField = 0;
    int waitPanel = 0;
};

// Takes the program's model; a program set up (again) accepts resets and acquisition starts.
void MonitorSetup(const MonitorModel& model);
void MonitorSetPanels(const MonitorPanels& panels);
const MonitorModel& MonitorModelInUse();

// ─── Shared state (roles: see each comment) ───────────────────────────────────────────────
extern QMBHANDLE hqmb;                                   // crate handle record
extern char QmbCrates[QMB_MAX_CRATES][QMB_SERIAL_SIZE];  // crate serials; "" = empty entry
extern int CrateCnt;                                     // non-empty crate serials
extern std::atomic<int> CrateOnline;                     // a crate was found (crate LED)
extern int CurrCrate;                                    // index in the crate ring
extern int QmbModules[QMB_SLOTS];                        // slots (1-16) of the model's modules
extern int QmbCnt;                                       // entries in QmbModules
extern int CurSlot;                                      // index in the slot ring
extern std::atomic<int> QmbOnline;                       // the module is open (module LED)
extern std::atomic<int> ResetNow;                        // the reset worker runs
extern std::atomic<int> CurTask;                         // level of the last accepted reset
extern std::atomic<int> QmbDoBusy;                       // acquisition request
extern std::atomic<int> QmbBusy;                         // acquisition running
extern std::atomic<int> NeedRestart;                     // acquisition must reconfigure
extern std::atomic<int> ListNum;                         // active page of the main tab
extern char Error_String[256];                           // text of the last error shown
extern std::atomic<int> res;                             // last module API result
extern std::atomic<int> hResetThread;                    // thread-pool ids (0 = none)
extern std::atomic<int> hMultQmbThread;
extern std::atomic<int> Closing;      // the close has begun: no reset or acquisition start
extern std::atomic<int> ValuesStale;  // no whole block came for two block lengths
                                      // (live_values.h): the values are shown dimmed

// ─── Crate and module access ──────────────────────────────────────────────────────────────
// Fills QmbCrates from the crate server. A server that cannot be reached is silent and leaves
// the table as it was.
void GetQMBCrates();
// Fills QmbModules with the slots of the model's modules in crate CurrCrate; sets CrateOnline
// when the crate opens (also when it answers -10, in use by another client) and clears it when
// it does not. The crate LED is green only for a crate that the last reset opened.
void GetSlotsFromCrate();
// Opens the module in slot QmbModules[CurSlot] of crate CurrCrate; QmbOnline tells the result.
void QmbOpen();
// Closes the module, clears QmbOnline and blanks the serial field.
void QmbClose();
// Closes the crate handle record and clears CrateOnline.
void CrateClose();

// Crate ring: "S/N: <serial>" per crate; dimmed and unchanged when there is none.
void BuiltCrateList();
// Slot ring: "SLOT <n>" per slot of the list; dimmed and empty when there is none.
void BuildListOfModules();

// ─── Reset worker ─────────────────────────────────────────────────────────────────────────
// Schedules the reset worker at `level` (0 server, crates, slots and module; 1 slots of the
// chosen crate and the module; 2 the module in the chosen slot). Dropped silently while a
// reset runs and once the close has begun. Returns 1 when accepted. The worker waits for a
// running acquisition as MonitorWaitForWorker does; when it does not stop, it is reported and
// the reset ends without touching the module.
int Reset(int level);
// How long a stop or a close waits for a worker before it reports it and goes on.
constexpr int MONITOR_WORKER_WAIT_MS = 15000;

// Waits (on the UI thread processing events) until no reset worker runs, its last redraw and
// the wait panel's hide included; false when one still runs after waitMs.
bool WaitForReset(int waitMs = MONITOR_WORKER_WAIT_MS);

// ─── Waiting for a worker ─────────────────────────────────────────────────────────────────
// The run-time's one bounded wait for a worker (WaitWorkerEnded) with a bound of waitMs: only the
// worker's own time counts, not the time a popup waits for the operator. True when the worker
// ended; *leftMs (may be nullptr) takes what is left of the bound.
bool MonitorWaitForWorker(const std::function<bool()>& running, int pollMs, int waitMs,
                          int* leftMs = nullptr);
// "The <what> did not end within <waitMs/1000> s." in a popup titled "Worker did not end".
void MonitorReportWorkerStillRunning(const char* what, int waitMs = MONITOR_WORKER_WAIT_MS);

// ─── Acquisition start and stop ───────────────────────────────────────────────────────────
// Request := 1 and the model's acquisition worker is scheduled. Returns 1 when scheduled; 0
// also once the close has begun.
int StartAcquisition();
// Shows the wait panel, request := 0 and polls the running flag every pollMs until it clears
// (at most MONITOR_WORKER_WAIT_MS; a worker that does not stop is reported); hides the wait
// panel again when hideAfter is set. False when the worker still runs.
bool StopAcquisition(int pollMs, bool hideAfter);

// Close sequence of a monitor's main panel, devices part. From its first line on, every reset
// request and acquisition start is refused (the close waits processing events, so the operator
// may still click). It waits for a running reset, stops the acquisition (polling every pollMs),
// closes the module and redraws, and closes the crate and redraws when the last accepted reset
// level was 0. The wait panel is shown and left up. The waits together take at most waitMs: a
// worker still running then is reported and left with its module, and false is returned.
bool MonitorCloseDevices(int pollMs, int waitMs = MONITOR_WORKER_WAIT_MS);
// True once the close has begun.
bool MonitorClosing();

// ─── The acquisition worker's failure exit ────────────────────────────────────────────────
// A code that says the connection to the crate server is gone: the crate is off line too.
bool MonitorConnectionLost(int code);
// Ends a failed acquisition, in this order: the wait panel the worker showed goes (waitShown),
// the module is closed (and the crate marked off line when `code` says the connection is lost),
// the panel is redrawn, a titled failure is told with the model's text of `code` (the popup
// waits for the operator, and all that time the LEDs and the serial already say what is
// closed), and last the running flag clears. Returns 0, the worker's result.
int MonitorAcquisitionFailed(const char* title, int code, bool waitShown);

// ─── Reset callbacks ──────────────────────────────────────────────────────────────────────
// Main panel callbacks of the RESET switch, the crate ring and the slot ring: a reset at level
// 0, 1 and 2 on the commit event.
int CHANGE_ALL(int panel, int control, int event, void* data, int eventData1, int eventData2);
int CHANGE_CRATE(int panel, int control, int event, void* data, int eventData1, int eventData2);
int CHANGE_SLOT(int panel, int control, int event, void* data, int eventData1, int eventData2);

// Keeps `text` as the last error shown (Error_String) and shows it in a popup titled `title`
// (MessagePopup, from any thread; the waits above do not count the time it is up).
void ShowLibraryError(const char* title, const char* text);

// ─── Wait panel ───────────────────────────────────────────────────────────────────────────
void ShowWait();
void HideWait();
