// QMB46_metr's main panel: start-up, the redraw rule, and the callbacks of the main panel and
// the measurement page.
#include <string>

#include "monitor/defs_file.h"
#include "monitor/monitor.h"
#include "monitor/panel_controls.h"
#include "monitor/program.h"
#include "qmb46metr.h"
#include "qmb46metr_ids.h"
#include "uirt/uirt.h"

int panelHandle = 0, WAIT_PANEL = 0, PanelPref = 0;
int MULT_TAB = 0, GENE_TAB = 0, PREC_TAB = 0;
DuirTable DUIR;
// Starts at 16 rows. It is atomic because the worker reads it while SOME_CHANGED writes it.
std::atomic<int> MAIN_CH_MODE{16};
Qmb46Defs DEFS, BUF_DEFS;
std::mutex DefsMutex;

namespace {

// Ring indices of the all-channels "Custom" entries. FollowRows shows them when rows differ, and
// SOME_CHANGED never copies them to the rows.
constexpr int RANGE_CUSTOM = 4;
constexpr int MODE_CUSTOM = 3;
// Rates in Hz, stored as the ring's item values and labelled in kHz. The worker reads the value,
// not the label.
const double ADC_RATES[] = {400000.0, 100000.0, 20000.0};
const char* const ADC_RATE_LABELS[] = {"400", "100", "20"};

// The all-channels row follows the rows in use: their common value, or "off" / "Custom".
void FollowRows(int rows) {
    // Compares every row in use with row 0. With rows 0 and 1 on and row 2 off, the all-channels
    // box shows 0.
    bool sameOn = true, sameRange = true, sameMode = true;
    const int on0 = IntVal(MULT_TAB, DUIR.chOn[0]);
    const int range0 = RingIndex(MULT_TAB, DUIR.range[0]);
    const int mode0 = RingIndex(MULT_TAB, DUIR.mode[0]);
    for (int r = 1; r < rows; ++r) {
        sameOn = sameOn && IntVal(MULT_TAB, DUIR.chOn[r]) == on0;
        sameRange = sameRange && RingIndex(MULT_TAB, DUIR.range[r]) == range0;
        sameMode = sameMode && RingIndex(MULT_TAB, DUIR.mode[r]) == mode0;
    }
    SetCtrlVal(MULT_TAB, DUIR.chOn[ALL_ROW], sameOn ? on0 : 0);
    SetCtrlIndex(MULT_TAB, DUIR.range[ALL_ROW], sameRange ? range0 : RANGE_CUSTOM);
    SetCtrlIndex(MULT_TAB, DUIR.mode[ALL_ROW], sameMode ? mode0 : MODE_CUSTOM);
}

}  // namespace

void HEADER_S_FILL() {
    // Row r of each column gets the column's first id + r. The all-channels row has ids of its own
    // and no value or frequency field.
    GetPanelHandleFromTabPage(panelHandle, PANEL_TAB, MULT_NOM, &MULT_TAB);
    for (int r = 0; r < QMB46_ROWS; ++r) {
        DUIR.chOn[r] = TABPANEL_CHANNEL_ON_1 + r;
        DUIR.range[r] = TABPANEL_RANGE_CH_1 + r;
        DUIR.mode[r] = TABPANEL_MODE_CH_1 + r;
        DUIR.value[r] = TABPANEL_VALUE_CH_1 + r;
        DUIR.freq[r] = TABPANEL_FREQ_CH_1 + r;
    }
    DUIR.chOn[ALL_ROW] = TABPANEL_CHANNEL_ON_0;
    DUIR.range[ALL_ROW] = TABPANEL_Range_ch_0;
    DUIR.mode[ALL_ROW] = TABPANEL_MODE_CH_33;
    // The rate ring carries the rates themselves, in Hz.
    ClearListCtrl(MULT_TAB, TABPANEL_MULT_FREQ);
    for (int i = 0; i < 3; ++i)
        InsertListItem(MULT_TAB, TABPANEL_MULT_FREQ, -1, ADC_RATE_LABELS[i], ADC_RATES[i]);
    // Index 2 starts the ring at 20000 Hz.
    SetCtrlIndex(MULT_TAB, TABPANEL_MULT_FREQ, 2);
}

void InitALL() {
    // DUIR and MULT_TAB must be set before DRAW_ALL uses them, and DEFS must be loaded before
    // resetAfterStart is tested.
    HEADER_S_FILL();
    LoadDefsAtStart(DefsPath(QMB46_DEFS_FILE).c_str(), DEFS);  // a missing or foreign file: zero
    int page = 0;
    GetActiveTabPage(panelHandle, PANEL_TAB, &page);
    ListNum = page;
    DRAW_ALL();
    if (DEFS.resetAfterStart) Reset(0);
}

void DRAW_ALL() {
    // Rows past the rows in use also lose their checkbox. A row in use is dimmed when it is off or
    // the module is closed, and its value and frequency fields are also dimmed while ValuesStale.
    const int rows = MAIN_CH_MODE;
    const bool moduleOpen = QmbOnline != 0;
    for (int r = 0; r < QMB46_ROWS; ++r) {
        const bool inUse = r < rows;
        Dim(MULT_TAB, DUIR.chOn[r], !inUse);
        const bool off = !inUse || IntVal(MULT_TAB, DUIR.chOn[r]) == 0;
        const bool dimmed = off || !moduleOpen;
        Dim(MULT_TAB, DUIR.freq[r], dimmed || ValuesStale);
        Dim(MULT_TAB, DUIR.mode[r], dimmed);
        Dim(MULT_TAB, DUIR.range[r], dimmed);
        Dim(MULT_TAB, DUIR.value[r], dimmed || ValuesStale);
    }
    SetCtrlVal(panelHandle, PANEL_QMB_LED, CrateOnline ? 1 : 0);
    SetCtrlVal(panelHandle, PANEL_QMB46_LED, moduleOpen ? 1 : 0);
    SetCtrlVal(panelHandle, PANEL_RESET_SW, ResetNow ? 1 : 0);
    Dim(panelHandle, PANEL_QMB_CRATE, !CrateOnline);
    Dim(panelHandle, PANEL_QMB46_SLOT, !moduleOpen);
    Dim(panelHandle, PANEL_OPTIONS_BT, !moduleOpen);
    Dim(MULT_TAB, TABPANEL_CHANNEL_ON_0, !moduleOpen);
    Dim(MULT_TAB, TABPANEL_Range_ch_0, !moduleOpen);
    Dim(MULT_TAB, TABPANEL_MODE_CH_33, !moduleOpen);
    // MODE_CH_34 is the 16/32-rows ring, read by SOME_CHANGED.
    Dim(MULT_TAB, TABPANEL_MODE_CH_34, !moduleOpen);
}

void BlankValues() {
    for (int r = 0; r < QMB46_ROWS; ++r) {
        SetCtrlVal(MULT_TAB, DUIR.value[r], "");
        SetCtrlVal(MULT_TAB, DUIR.freq[r], "");
    }
}

int CVI_MAIN_CALLBACK(int, int event, void*, int, int) {
    if (event != EVENT_CLOSE) return 0;
    // Devices are closed before DEFS is saved and the UI loop quits.
    MonitorCloseDevices(1000);
    if (DEFS.saveAfterClose) SaveDefsAtExit("QMB46_metr", DefsPath(QMB46_DEFS_FILE).c_str(), DEFS);
    QuitUserInterface(0);
    return 0;
}

int LIST_PAGE(int, int, int event, void*, int, int newPage) {
    if (event != EVENT_ACTIVE_TAB_CHANGE) return 0;
    ListNum = newPage;
    DEFS.lastPage = newPage;
    if (newPage == MULT_NOM) {
        // Entering the measurement page starts acquisition only when it is not already running and
        // the module is online. Leaving the page stops a running acquisition.
        if (!QmbBusy && QmbOnline) {
            ShowWait();
            StartAcquisition();
            HideWait();
        }
    } else if (QmbBusy) {
        StopAcquisition(100, true);
    }
    return 0;
}

int SOME_CHANGED(int panel, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // Ring index 0 gives 16 rows and 1 gives 32. It is recomputed on every commit, so the loops
    // below cover exactly the rows now in use.
    MAIN_CH_MODE = 16 * RingIndex(panel, TABPANEL_MODE_CH_34) + 16;
    const int rows = MAIN_CH_MODE;
    if (control == TABPANEL_CHANNEL_ON_0) {
        const int on = IntVal(panel, control);
        for (int r = 0; r < rows; ++r) SetCtrlVal(panel, DUIR.chOn[r], on);
    } else if (control == TABPANEL_Range_ch_0) {
        const int range = RingIndex(panel, control);
        // The Custom entry changes no row; it only reports that rows differ.
        if (range != RANGE_CUSTOM)
            for (int r = 0; r < rows; ++r) SetCtrlIndex(panel, DUIR.range[r], range);
    } else if (control == TABPANEL_MODE_CH_33) {
        const int mode = RingIndex(panel, control);
        if (mode != MODE_CUSTOM)
            for (int r = 0; r < rows; ++r) SetCtrlIndex(panel, DUIR.mode[r], mode);
    }
    // Runs after any change, so a single-row edit also updates the all-channels row.
    FollowRows(rows);
    // Ends the worker's block loop, so the module is stopped and set up again from the page.
    NeedRestart = 1;
    DRAW_ALL();
    return 0;
}

int Qmb46Start(int argc, char* argv[]) {
    if (MonitorInitRuntime(argc, argv) < 0) return -1;
    // Panels must be registered before LoadPanel. Any failed load returns -1 before the skeleton
    // is set up.
    RegisterQmb46Panels();
    panelHandle = LoadPanel(0, QMB46_UIR, PANEL);
    WAIT_PANEL = LoadPanel(0, QMB46_UIR, WAIT_PAN);
    PanelPref = LoadPanel(0, QMB46_UIR, PREF_PANEL);
    if (panelHandle < 0 || WAIT_PANEL < 0 || PanelPref < 0) return -1;
    GetPanelHandleFromTabPage(PanelPref, PREF_PANEL_TAB, GENE_NOM, &GENE_TAB);
    GetPanelHandleFromTabPage(PanelPref, PREF_PANEL_TAB, PREC_NOM, &PREC_TAB);
    Qmb46SetupSkeleton();
    MonitorSetPanels({panelHandle, PANEL_QMB_CRATE, PANEL_QMB46_SLOT, PANEL_QMB46_SN, WAIT_PANEL});
    MonitorSetEditDefs(&BUF_DEFS, sizeof BUF_DEFS, offsetof(Qmb46Defs, stamp));
    InitALL();
    return 0;
}

int Qmb46Main(int argc, char* argv[]) {
    if (Qmb46Start(argc, argv) < 0) return -1;
    MonitorRunUserInterface(panelHandle, nullptr);
    return 0;
}
