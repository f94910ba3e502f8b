// QMB136_metr's own state and routines; the crate, slot and module side is the monitor skeleton
// (monitor/monitor.h), the settings files its defs_file.h.
#pragma once

#include <atomic>
#include <mutex>

#include "QMB136API.h"
#include "qmb136core/defs.h"
#include "qmb136core/page_rows.h"

// Panel handles.
extern int panelHandle, PnlWait, PnlPref;
extern int TabMult, TabGeneral, TabPrec;

// Control ids of the measurement page by channel; index 16 is the all-channels row.
constexpr int ChannelCnt = QMB136_ROWS;
constexpr int ALL_ROW = QMB136_ROWS;
struct DuirTable {
    int chOn[ChannelCnt + 1];
    int range[ChannelCnt + 1];
    int mode[ChannelCnt + 1];
    int value[ChannelCnt];
};
extern DuirTable DUIR;

extern QMB136HANDLE hqmb136;       // the module descriptor
extern Qmb136Defs Defs, DefsBuff;  // live settings record and its edit copy
extern std::mutex DefsMutex;       // the worker reads Defs and stores the sample time in it
extern std::atomic<int> NeedCbr;   // run the self-calibration before the next start

// Program start: registers the panels, loads them and the settings; -1 on failure.
int Qmb136Start(int argc, char* argv[]);
// The whole program: start, UI loop, end. 0, or -1 when it cannot start.
int Qmb136Main(int argc, char* argv[]);

void RegisterQmb136Panels();
void Qmb136SetupSkeleton();
void InitAll();
void fill_headers();
void QmbMultCtrlInit();
void DrawAll();
// Empties every row's value field (the module it came from is closed).
void BlankValues();
void save_ch_params();
int MeasureWorker(void* data);
// Divider field of the descriptor := the divider of entry `index` of the record's frequency
// table (0 when the entry or its divider does not exist). Returns 0.
int QmbSetFrq(int index);
// With the acquisition stopped: configures the first logical channel of the table at the
// frequency of entry `freqIndex`, runs the module's self-calibration and writes its coefficient
// file (qmb136core/coef_file.h) into the settings directory. 0, the failing module API code,
// QMB136_E_CONFIG for a frequency without a divider, or SAVE_INFO_E_FILE.
constexpr int SAVE_INFO_E_FILE = 1;  // the file could not be written (no library code is positive)
int SaveInfo(int freqIndex);
// The record's measurement page fields (frequency, correction, interval, sample time, rows)
// onto the page.
void ApplyRecordToPage();
// The page's rows as the controls hold them.
std::array<PageRow, QMB136_ROWS> ReadRows();

// Preferences.
void DisplayOptions(int generalPage, int precisionPage);
void DisplayTabGeneral(int generalPage);
void DisplayTabPrec(int precisionPage);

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
