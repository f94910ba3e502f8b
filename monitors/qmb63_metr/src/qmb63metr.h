// QMB63_metr: the live monitor of a QMB63 carrier and its mezzanine boards. Process-wide state
// and the routines of its three source modules (main panel, module access and acquisition,
// preferences). The settings files and their dialogs are the monitor skeleton's defs_file.h.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "QMB63API.h"
#include "monitor/block_receive.h"
#include "monitor/monitor.h"
#include "qmb63core/boards.h"
#include "qmb63core/sett.h"
#include "qmbapi.h"

// Panel handles.
extern int panelHandle, WaitPanel, PrefPanel;
extern int MultTab, GeneralTab, FormatTab;

extern QMBHANDLE QMB;                 // the crate (opened with an empty serial)
extern QMB63HANDLE QMB63;             // the carrier
extern std::atomic<int> QMBONLINE;    // crate open (QMB_LED)
extern std::atomic<int> QMB63ONLINE;  // carrier open (QMB63_LED)
extern int QMB63COUNT;                // QMB63 carriers found in the crate
extern int QMB63ALL[QMB_SLOTS];       // their slots (1-16)
extern std::atomic<int> SLOTINUSE;    // index into QMB63ALL of the carrier to open
extern std::atomic<int> RESET_NOW;    // reset or module-change worker running
extern std::atomic<int> RESET_THREAD_HANDLE;
extern std::atomic<int> RECIVE63ON;  // receive worker shall run
extern std::atomic<int> RECIVE_63_THREAD_HANDLE;
extern std::atomic<int> CurrentPage;  // main tab's current page
// The monitors' shared close flag (Closing, monitor/monitor.h) is set when the close begins:
// from then on no reset, module change or acquisition starts, so nothing clicked while the
// close waits can start a worker it would wait for.
constexpr int MZN = QMB63_MZN;

// Live working record and its edit copy; SettMutex guards every access that may meet another
// thread (the workers fill the position table and read the type table).
extern Qmb63Sett SETT, BUF_SET;
extern std::mutex SettMutex;
// The selection sets last generated (read by the position enables).
extern std::vector<SelectionSet> LIST_SETS;

int Qmb63Start(int argc, char* argv[]);
int Qmb63Main(int argc, char* argv[]);
// Writes the settings file back as the program does at its end.
void WriteSettingsAtClose();
void RegisterQmb63Panels();

// Main panel (qmb63metr).
void InintAll();
void CloseALL();
void STOP_RESET();
// Waits for the thread-pool function `id` as MonitorWaitForWorker does and releases its id; a
// function still running then is reported as `what`. False when it runs.
bool WaitForWorker(int id, const char* what);
void HeadDimming();
void SETNEW63LIST();
void FillMEZON();
void FillMEZON_BY_QMB63();
void GenerateSelectionSet();
void FillPINTABLE();
void DIMMED_QMB63();
// Dims the values of every position at once while the carrier is off line or silent
// (ValuesStale), and those of a position that is off.
void DimPositionValues();
// Empties the values of every position: they belong to the carrier that was closed.
void BlankPositionValues();
void ClearSTR_MEZ();
void GenerateJobAutocall(int control);
int ResetWorker(void* data);
int ChangeModuleWorker(void* data);

// Module access and acquisition (Qmb63Fun).
void Initialize();
void SETONQMB();
void SETONQMB63();
void SETOFFQMB63();
void SETOFFQMB();
void RECIVE_GO63();
void STOP_RECIVE63();
void TryToStartRecive();
void TryToStopRecive();
int QMB63_START_RECIVE();
// One block of `words` words into the 16 channel values: 1 when they were taken, 0 on a
// failure (the connection lost, a module that stopped sending, the processing refused), -1 when
// a stop came before the block was whole (nothing taken: a cut block is no reading),
// BLOCK_NO_READING when the carrier paused within the block (nothing taken either).
// `live` dims the values when the block is late (live_values.h).
constexpr int BLOCK_NO_READING = -2;
int QMB63_GET_ALL_CHANNEL(double* values, int words, LiveValues& live);
void QMB63_STOP_RECIVE();
void SHOW_VALUES_MEZONS();
int ReceiveWorker(void* data);

// Preferences (PREF).
void LOADREFERENCES();
void DRAW_GENERAL_TAB();
void DRAW_PRECISION_OPTIONS(int rebuild);
void NEW_TYPE_MEZ();

// Callbacks.
int FORMCALLBACK(int panel, int event, void* data, int eventData1, int eventData2);
int DO_RESET(int panel, int control, int event, void* data, int eventData1, int eventData2);
int Change_63(int panel, int control, int event, void* data, int eventData1, int eventData2);
int EN_CHANGED(int panel, int control, int event, void* data, int eventData1, int eventData2);
int TAB_CHANGED(int panel, int control, int event, void* data, int eventData1, int eventData2);
int START_OPTIONS(int panel, int control, int event, void* data, int eventData1, int eventData2);
int CONFIRM_SETTYNGS(int panel, int control, int event, void* data, int eventData1, int eventData2);
int CANCELING_SETTINGS(int panel, int control, int event, void* data, int eventData1,
                       int eventData2);
int PREFF_CALL(int panel, int event, void* data, int eventData1, int eventData2);
int CHANGED_GENERAL(int panel, int control, int event, void* data, int eventData1, int eventData2);
int SOME_RANGE_CHANGE(int panel, int control, int event, void* data, int eventData1,
                      int eventData2);
int some_val_changed(int panel, int control, int event, void* data, int eventData1, int eventData2);
int TAB_LISTED(int panel, int control, int event, void* data, int eventData1, int eventData2);
void LOAD_US(int menuBar, int menuItem, void* data, int panel);
void SAVE_US(int menuBar, int menuItem, void* data, int panel);
void LOAD_DEFFF(int menuBar, int menuItem, void* data, int panel);
void SAVE_DEFFF(int menuBar, int menuItem, void* data, int panel);
