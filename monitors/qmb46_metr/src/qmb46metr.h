// QMB46_metr's own state and routines; the crate, slot and module side is the monitor skeleton
// (monitor/monitor.h), the settings files its defs_file.h.
#pragma once

#include <atomic>
#include <mutex>

#include "QMB46API.h"
#include "qmb46core/channel_plan.h"
#include "qmb46core/qmb46_defs.h"

// Panel handles.
extern int panelHandle, WAIT_PANEL, PanelPref;
extern int MULT_TAB, GENE_TAB, PREC_TAB;

// Control ids of the measurement page by channel; index 32 is the all-channels row.
struct DuirTable {
    int chOn[QMB46_ROWS + 1];
    int range[QMB46_ROWS + 1];
    int mode[QMB46_ROWS + 1];
    int value[QMB46_ROWS];
    int freq[QMB46_ROWS];
};
extern DuirTable DUIR;
constexpr int ALL_ROW = QMB46_ROWS;

extern QMB46HANDLE QMB46H;             // the module descriptor
extern std::atomic<int> MAIN_CH_MODE;  // channel rows in use: 16 or 32
extern Qmb46Defs DEFS, BUF_DEFS;       // live settings record and its edit copy
extern std::mutex DefsMutex;           // the worker reads DEFS while OK may replace it

// Program start: registers the panels, loads them and the settings; -1 on failure.
int Qmb46Start(int argc, char* argv[]);
// The whole program: start, UI loop, end. 0, or -1 when it cannot start.
int Qmb46Main(int argc, char* argv[]);

void RegisterQmb46Panels();
void Qmb46SetupSkeleton();
void InitALL();
void HEADER_S_FILL();
void DRAW_ALL();
// Empties every row's value fields (the module they came from is closed).
void BlankValues();
int MeasureWorker(void* data);

// Preferences.
void DisplayALL(int generalPage, int precisionPage);
void DisplayGENERAL(int generalPage);
void DisplayPRECISION(int precisionPage);

// Callbacks.
int CVI_MAIN_CALLBACK(int panel, int event, void* data, int eventData1, int eventData2);
int LIST_PAGE(int panel, int control, int event, void* data, int eventData1, int eventData2);
int SOME_CHANGED(int panel, int control, int event, void* data, int eventData1, int eventData2);
int GO_TO_OPTIONS(int panel, int control, int event, void* data, int eventData1, int eventData2);
int EXIT_OPTIONS_NO_SAVE(int panel, int control, int event, void* data, int eventData1,
                         int eventData2);
int ACCEPT_CHANGES(int panel, int control, int event, void* data, int eventData1, int eventData2);
int Changed_GENER(int panel, int control, int event, void* data, int eventData1, int eventData2);
int LIST_PREC(int panel, int control, int event, void* data, int eventData1, int eventData2);
int Changed_PREC(int panel, int control, int event, void* data, int eventData1, int eventData2);
int PREF_PANEL_CALLBACK(int panel, int event, void* data, int eventData1, int eventData2);
