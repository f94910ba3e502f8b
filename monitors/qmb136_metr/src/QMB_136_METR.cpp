// QMB136_metr's main panel: start-up, the redraw rule, and the callbacks of the main panel and
// the measurement page.
#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "monitor/defs_file.h"
#include "monitor/monitor.h"
#include "monitor/panel_controls.h"
#include "monitor/program.h"
#include "qmb136metr.h"
#include "qmb136metr_ids.h"
#include "uirt/uirt.h"

int panelHandle = 0, PnlWait = 0, PnlPref = 0;
int TabMult = 0, TabGeneral = 0, TabPrec = 0;
DuirTable DUIR;
Qmb136Defs Defs, DefsBuff;
std::mutex DefsMutex;

namespace {

// Values of the all-channels mode ring, in the order of MODE_ALL_LABELS. The ring carries mode
// codes, not positions.
constexpr int MODE_ALL_ITEMS[] = {QMB136_MODE_ITEM_DC, QMB136_MODE_ITEM_R, QMB136_MODE_ALL_CUSTOM};
constexpr const char* MODE_ALL_LABELS[] = {"DC", "R", "Custom"};
constexpr const char* RANGE_ALL_LABELS[] = {"10B", "2 B", "0,4B"};
constexpr const char* R_RANGE_ALL_LABELS[] = {"400 Om", "1200 Om", "4000 Om"};
constexpr int POLL_STOP_MS = 100;

// Empties the ring and adds count items. When values is null, each item's value is its position.
void FillRing(int panel, int control, const char* const* labels, const int* values, int count) {
    ClearListCtrl(panel, control);
    for (int i = 0; i < count; ++i)
        InsertListItem(panel, control, -1, labels[i], values ? values[i] : i);
}

// Which items the range rings of inputs 1-8 hold now: 1 resistance, 0 voltage, -1 not filled.
std::array<std::atomic<int>, ChannelCnt / 2> RangeRingKind;

// Range ring of a row with the items of its mode; the range value is kept. A ring that holds
// them already is left alone, so a redraw never empties a ring another thread reads.
void FillRangeRing(int row, int mode) {
    // Any mode code at or above R counts as resistance; every lower code counts as voltage.
    const int kind = mode >= QMB136_MODE_ITEM_R ? 1 : 0;
    // exchange stores the new kind and returns the old one, so a second call with the same kind
    // does nothing. The -1 left by fill_headers makes the first call always fill the ring.
    if (RangeRingKind[static_cast<size_t>(row)].exchange(kind) == kind) return;
    // The range value is read before the ring is cleared and put back afterwards. It falls back to
    // 0 when it lies outside the new items.
    const int range = IntVal(TabMult, DUIR.range[row]);
    const auto items = RangeItems(mode);
    FillRing(TabMult, DUIR.range[row], items.data(), nullptr, QMB136_RANGE_ITEMS);
    SetCtrlVal(TabMult, DUIR.range[row], range >= 0 && range < QMB136_RANGE_ITEMS ? range : 0);
}

// Writes the box, mode and range of the sixteen rows. The range rings keep their items until the
// next DrawAll refills them for a changed mode.
void WriteRows(const std::array<PageRow, QMB136_ROWS>& rows) {
    for (int r = 0; r < ChannelCnt; ++r) {
        SetCtrlVal(TabMult, DUIR.chOn[r], rows[r].checked ? 1 : 0);
        SetCtrlVal(TabMult, DUIR.mode[r], rows[r].mode);
        SetCtrlVal(TabMult, DUIR.range[r], rows[r].range);
    }
}

}  // namespace

// The record's measurement page fields onto the page.
void ApplyRecordToPage() {
    // The record is copied under the lock and the controls are set outside it, so no control call
    // here holds DefsMutex.
    auto snapshot = std::make_unique<Qmb136Defs>();
    {
        std::lock_guard<std::mutex> lock(DefsMutex);
        *snapshot = Defs;
    }
    const Qmb136Defs* d = snapshot.get();
    SetCtrlVal(TabMult, TABPANEL_FREQ, d->freqIndex);
    SetCtrlVal(TabMult, TABPANEL_CORRECTMODE, d->correctionMode);
    SetCtrlVal(TabMult, TABPANEL_INTERVAL, d->interval);
    SetCtrlVal(TabMult, TABPANEL_SAMPLETIME, d->sampleTime);
    std::array<PageRow, QMB136_ROWS> rows;
    for (int r = 0; r < ChannelCnt; ++r)
        rows[r] = {d->channels[r].enable != 0, d->channels[r].mode, d->channels[r].range};
    for (int r = 0; r < ChannelCnt; ++r) {
        SetCtrlVal(TabMult, DUIR.chOn[r], rows[r].checked ? 1 : 0);
        SetCtrlVal(TabMult, DUIR.mode[r], rows[r].mode);
        // Inputs 1-8 get the range items of their mode before the range is set, so the stored
        // range picks from the right list.
        if (r < ChannelCnt / 2) FillRangeRing(r, rows[r].mode);
        SetCtrlVal(TabMult, DUIR.range[r], rows[r].range);
    }
}

// Reads only the sixteen input rows; SOME_CHANGED reads the all-channels row separately.
std::array<PageRow, QMB136_ROWS> ReadRows() {
    std::array<PageRow, QMB136_ROWS> rows;
    for (int r = 0; r < ChannelCnt; ++r)
        rows[r] = {IntVal(TabMult, DUIR.chOn[r]) != 0, IntVal(TabMult, DUIR.mode[r]),
                   IntVal(TabMult, DUIR.range[r])};
    return rows;
}

// Looks up the measurement page handle and builds DUIR. Each column's ids are taken as
// consecutive, counting from input 1's control. Everything else on the page depends on this, so
// InitAll calls it first.
void fill_headers() {
    GetPanelHandleFromTabPage(panelHandle, PANEL_TAB, MULT_NOM, &TabMult);
    for (int r = 0; r < ChannelCnt; ++r) {
        DUIR.chOn[r] = TABPANEL_CHANNEL_ON_1 + r;
        DUIR.range[r] = TABPANEL_RANGE_CH_1 + r;
        DUIR.mode[r] = TABPANEL_MODE_CH_1 + r;
        DUIR.value[r] = TABPANEL_VALUE_CH_1 + r;
    }
    DUIR.chOn[ALL_ROW] = TABPANEL_CHANNEL_ON_ALL;
    DUIR.range[ALL_ROW] = TABPANEL_RANGE_CH_ALL;
    DUIR.mode[ALL_ROW] = TABPANEL_MODE_CH_ALL;
    // The rings carry the values the record keeps ("R" is 3, "Custom" 4 or 6).
    const char* dc[] = {"DC"};
    const char* dcR[] = {"DC", "R"};
    const int dcRValues[] = {QMB136_MODE_ITEM_DC, QMB136_MODE_ITEM_R};
    const char* voltage[] = {"10B", "2 B", "0,4B"};
    // Inputs 1-8 offer DC and R, while inputs 9-16 offer only DC. Every range ring starts with the
    // voltage items.
    for (int r = 0; r < ChannelCnt; ++r) {
        if (r < ChannelCnt / 2) {
            FillRing(TabMult, DUIR.mode[r], dcR, dcRValues, 2);
            RangeRingKind[static_cast<size_t>(r)] =
                -1;  // the redraw gives it the items of its mode
        } else {
            FillRing(TabMult, DUIR.mode[r], dc, nullptr, 1);
        }
        FillRing(TabMult, DUIR.range[r], voltage, nullptr, QMB136_RANGE_ITEMS);
        SetCtrlAttribute(TabMult, DUIR.value[r], ATTR_LABEL_TEXT, "mV");
    }
    FillRing(TabMult, TABPANEL_MODE_CH_ALL, MODE_ALL_LABELS, MODE_ALL_ITEMS, 3);
    const char* rangeAll[] = {RANGE_ALL_LABELS[0], RANGE_ALL_LABELS[1], RANGE_ALL_LABELS[2],
                              "Custom"};
    const char* rRangeAll[] = {R_RANGE_ALL_LABELS[0], R_RANGE_ALL_LABELS[1], R_RANGE_ALL_LABELS[2],
                               "Custom"};
    // The three ranges keep their positions as values, and Custom takes QMB136_RANGE_ALL_CUSTOM,
    // in both all-row range rings.
    const int rangeValues[] = {0, 1, 2, QMB136_RANGE_ALL_CUSTOM};
    FillRing(TabMult, TABPANEL_RANGE_CH_ALL, rangeAll, rangeValues, 4);
    FillRing(TabMult, TABPANEL_R_RANGE_CH_ALL, rRangeAll, rangeValues, 4);
    const char* corrections[] = {"Initial Calibration", "AutoCalibration"};
    const int correctionValues[] = {1, 2};
    FillRing(TabMult, TABPANEL_CORRECTMODE, corrections, correctionValues, 2);
}

// Under the lock, builds the frequency ring from the record's table, using each entry's index as
// its value. It also caps the correction mode and resets the sample time to its start value. Then
// it puts the record onto the page.
void QmbMultCtrlInit() {
    ClearListCtrl(TabMult, TABPANEL_FREQ);
    {
        std::lock_guard<std::mutex> lock(DefsMutex);
        for (int i = 0; i < Defs.freqCount; ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "%5.1f", Defs.freqTable[i]);
            InsertListItem(TabMult, TABPANEL_FREQ, -1, text, i);
        }
        if (Defs.correctionMode > QMB136_CORRECTION_MAX)
            Defs.correctionMode = QMB136_CORRECTION_MAX;
        Defs.sampleTime = QMB136_START_SAMPLE_TIME_MS;
    }
    ApplyRecordToPage();
    // Control -1 re-derives the all-channels row from the rows just written, copies them into
    // Defs, asks for a restart and redraws.
    SOME_CHANGED(TabMult, -1, EVENT_COMMIT, nullptr, 0, 0);
}

// Order matters here. The controls and DUIR come first, then the defaults, which a loaded file
// overwrites. The page is built last, from the result.
void InitAll() {
    fill_headers();
    InitDefs(&Defs);
    // A missing or foreign file: the defaults.
    LoadDefsAtStart(DefsPath(QMB136_DEFS_FILE).c_str(), Defs);
    AdjustDefsAtStart(&Defs, MAIN_PAGES);
    QmbMultCtrlInit();
    SetActiveTabPage(panelHandle, PANEL_TAB, Defs.lastPage);
    int page = 0;
    // ListNum takes the page the tab actually shows, not the stored number.
    GetActiveTabPage(panelHandle, PANEL_TAB, &page);
    ListNum = page;
    DrawAll();
    // Reset(0) runs only when the record asks for a reset after start.
    if (Defs.resetAfterStart) Reset(0);
}

// Dims each row as DimRows decides from the page as it stands and from whether the module is open.
// A value field is also dimmed while ValuesStale is set. Without the module, the all-channels row
// and the settings controls are dimmed.
void DrawAll() {
    const bool moduleOpen = QmbOnline != 0;
    const std::array<PageRow, QMB136_ROWS> rows = ReadRows();
    const auto dim = DimRows(rows, moduleOpen);
    for (int r = 0; r < ChannelCnt; ++r) {
        if (r < ChannelCnt / 2) FillRangeRing(r, rows[r].mode);
        Dim(TabMult, DUIR.chOn[r], dim[r].checkbox);
        Dim(TabMult, DUIR.mode[r], dim[r].controls);
        Dim(TabMult, DUIR.range[r], dim[r].controls);
        Dim(TabMult, DUIR.value[r], dim[r].controls || ValuesStale);
    }
    SetCtrlVal(panelHandle, PANEL_CRATE_LED, CrateOnline ? 1 : 0);
    SetCtrlVal(panelHandle, PANEL_QMB136_LED, moduleOpen ? 1 : 0);
    SetCtrlVal(panelHandle, PANEL_RESET_SW, ResetNow ? 1 : 0);
    Dim(panelHandle, PANEL_QMB_CRATE, !CrateOnline);
    Dim(panelHandle, PANEL_QMB136_SLOT, !moduleOpen);
    for (int control : {TABPANEL_CHANNEL_ON_ALL, TABPANEL_RANGE_CH_ALL, TABPANEL_MODE_CH_ALL,
                        TABPANEL_R_RANGE_CH_ALL, TABPANEL_FREQ, TABPANEL_CORRECTMODE,
                        TABPANEL_INTERVAL, TABPANEL_SAMPLETIME})
        Dim(TabMult, control, !moduleOpen);
}

void BlankValues() {
    for (int r = 0; r < ChannelCnt; ++r) SetCtrlVal(TabMult, DUIR.value[r], "");
}

// The page is read before the lock is taken; only the copy into Defs runs under it.
void save_ch_params() {
    const std::array<PageRow, QMB136_ROWS> rows = ReadRows();
    std::lock_guard<std::mutex> lock(DefsMutex);
    for (int r = 0; r < ChannelCnt; ++r)
        Defs.channels[r] = {rows[r].checked ? 1 : 0, rows[r].range, rows[r].mode};
}

// On close, the devices are stopped first. The record is then written under the lock if
// saveAfterClose is set, and finally the UI loop ends.
int CVI_MAIN_CALLBACK(int, int event, void*, int, int) {
    if (event != EVENT_CLOSE) return 0;
    MonitorCloseDevices(POLL_STOP_MS);
    {
        std::lock_guard<std::mutex> lock(DefsMutex);
        if (Defs.saveAfterClose)
            SaveDefsAtExit("QMB136_metr", DefsPath(QMB136_DEFS_FILE).c_str(), Defs);
    }
    QuitUserInterface(0);
    return 0;
}

// The new page number arrives in the last argument. Entering the measurement page asks for
// calibration and starts acquisition if the module is open and idle. Leaving it stops a running
// acquisition. Both happen behind the wait panel, after WaitForReset returns.
int LIST_PAGE(int, int, int event, void*, int, int newPage) {
    if (event != EVENT_ACTIVE_TAB_CHANGE) return 0;
    ListNum = newPage;
    {
        std::lock_guard<std::mutex> lock(DefsMutex);
        Defs.lastPage = newPage;
    }
    ShowWait();
    WaitForReset();
    if (newPage == MULT_NOM) {
        NeedCbr = 1;
        if (!QmbBusy && QmbOnline) StartAcquisition();
    } else if (QmbBusy) {
        StopAcquisition(POLL_STOP_MS, false);
    }
    HideWait();
    return 0;
}

int SOME_CHANGED(int panel, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // A new frequency index needs both a restart and a calibration.
    if (control == TABPANEL_FREQ) {
        {
            std::lock_guard<std::mutex> lock(DefsMutex);
            Defs.freqIndex = IntVal(panel, control);
        }
        NeedRestart = 1;
        NeedCbr = 1;
        return 0;
    }
    if (control == TABPANEL_CORRECTMODE) {
        const int mode = IntVal(panel, control);
        int interval;
        {
            std::lock_guard<std::mutex> lock(DefsMutex);
            Defs.correctionMode = mode;
            // Automatic correction needs an interval; the other modes run without one.
            if (mode == 2 && Defs.interval == 0) Defs.interval = 1;
            if (mode != 2 && Defs.interval != 0) Defs.interval = 0;
            interval = Defs.interval;
        }
        // The interval field shows the value the record now holds. For example, switching to mode
        // 2 with interval 0 shows 1.
        SetCtrlVal(panel, TABPANEL_INTERVAL, interval);
        NeedRestart = 1;
        // Calibration is asked for in every mode except 0; the ring itself holds only the values 1
        // and 2.
        NeedCbr = mode != 0 ? 1 : 0;
        return 0;
    }
    // An interval change restarts the module without asking for calibration.
    if (control == TABPANEL_INTERVAL) {
        {
            std::lock_guard<std::mutex> lock(DefsMutex);
            Defs.interval = IntVal(panel, control);
        }
        NeedRestart = 1;
        return 0;
    }
    // Any other control, input rows included, arrives here with which set to None and value 0.
    // Only an all-row control supplies a value.
    AllControl which = AllControl::None;
    if (control == TABPANEL_CHANNEL_ON_ALL) which = AllControl::On;
    if (control == TABPANEL_RANGE_CH_ALL) which = AllControl::Range;
    if (control == TABPANEL_R_RANGE_CH_ALL) which = AllControl::ResRange;
    if (control == TABPANEL_MODE_CH_ALL) which = AllControl::Mode;
    const int value = which == AllControl::None ? 0 : IntVal(TabMult, control);
    std::array<PageRow, QMB136_ROWS> rows = ReadRows();
    // The all-row's current values are passed in so ApplyAllRow can return them updated. The dim
    // map is taken from the rows before the change.
    AllRow all{IntVal(TabMult, TABPANEL_CHANNEL_ON_ALL), IntVal(TabMult, TABPANEL_MODE_CH_ALL),
               IntVal(TabMult, TABPANEL_RANGE_CH_ALL), IntVal(TabMult, TABPANEL_R_RANGE_CH_ALL)};
    ApplyAllRow(which, value, &rows, DimRows(rows, QmbOnline != 0), &all);
    WriteRows(rows);
    SetCtrlVal(TabMult, TABPANEL_CHANNEL_ON_ALL, all.on);
    SetCtrlVal(TabMult, TABPANEL_MODE_CH_ALL, all.mode);
    SetCtrlVal(TabMult, TABPANEL_RANGE_CH_ALL, all.range);
    SetCtrlVal(TabMult, TABPANEL_R_RANGE_CH_ALL, all.resRange);
    // Every row change restarts the acquisition and is copied into Defs. DrawAll then refills the
    // range rings for any new modes and re-dims the rows.
    NeedRestart = 1;
    save_ch_params();
    DrawAll();
    return 0;
}

// Loads the three panels and returns -1 if any handle is negative. The skeleton model and its
// panels are set up before InitAll, which may call Reset.
int Qmb136Start(int argc, char* argv[]) {
    if (MonitorInitRuntime(argc, argv) < 0) return -1;
    RegisterQmb136Panels();
    panelHandle = LoadPanel(0, QMB136_UIR, PANEL);
    PnlWait = LoadPanel(0, QMB136_UIR, WAIT_PAN);
    PnlPref = LoadPanel(0, QMB136_UIR, PREF_PANEL);
    if (panelHandle < 0 || PnlWait < 0 || PnlPref < 0) return -1;
    GetPanelHandleFromTabPage(PnlPref, PREF_PANEL_TAB, GENE_NOM, &TabGeneral);
    GetPanelHandleFromTabPage(PnlPref, PREF_PANEL_TAB, PREC_NOM, &TabPrec);
    Qmb136SetupSkeleton();
    MonitorSetPanels({panelHandle, PANEL_QMB_CRATE, PANEL_QMB136_SLOT, PANEL_QMB136_SN, PnlWait});
    MonitorSetEditDefs(&DefsBuff, sizeof DefsBuff, offsetof(Qmb136Defs, stamp));
    InitAll();
    return 0;
}

// Returns -1 when start-up fails. Otherwise it runs the UI loop and returns 0.
int Qmb136Main(int argc, char* argv[]) {
    if (Qmb136Start(argc, argv) < 0) return -1;
    MonitorRunUserInterface(panelHandle, nullptr);
    return 0;
}
