// QMB63_metr's main panel: start-up and close, the position table with its recognition, enables
// and selection sets, the pin table, and the reset and module-change workers.
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "monitor/defs_file.h"
#include "monitor/monitor.h"
#include "monitor/panel_controls.h"
#include "monitor/program.h"
#include "qmb63metr.h"
#include "qmb63metr_ids.h"
#include "uirt/uirt.h"

int panelHandle = 0, WaitPanel = 0, PrefPanel = 0;
int MultTab = 0, GeneralTab = 0, FormatTab = 0;
std::atomic<int> RESET_NOW{0};
std::atomic<int> RESET_THREAD_HANDLE{0};
std::atomic<int> CurrentPage{MEASUREMENT_PAGE};
Qmb63Sett SETT, BUF_SET;
std::mutex SettMutex;
std::vector<SelectionSet> LIST_SETS;

namespace {

constexpr const char* OFF_TEXT = "- - - -";
constexpr double SETTLE_S = 1.0;    // pause of the workers before they start the acquisition
constexpr int WORKER_POLL_MS = 20;  // how a stop looks at the worker it waits for
constexpr const char* SELECTOR_OWN_ITEM = "Positions by hand";
constexpr const char* PIN_TABLE_HEAD[5] = {"Pin", "+", "Mezzanine", "-", "Pin"};
constexpr int TYPE_COLUMN_WIDTH = 110;

// What the panel shows of one position, taken under the lock.
struct PositionView {
    int typeIndex, enabled, kind, channelCount;
    std::string typeName;
};

std::array<PositionView, MZN> Positions() {
    std::array<PositionView, MZN> view;
    std::lock_guard<std::mutex> lock(SettMutex);
    for (int p = 0; p < MZN; ++p) {
        const PositionRecord& r = SETT.positions[p];
        view[p] = {r.typeIndex, r.enabled, r.type.kind, r.type.channelCount,
                   std::string(r.type.name, strnlen(r.type.name, sizeof r.type.name))};
    }
    return view;
}

int Id(int position, int column) {
    std::lock_guard<std::mutex> lock(SettMutex);
    return SETT.controlIds[position][column];
}

// Board text of the carrier's description of position p: name or serial.
std::string BoardText(int p, int offset, int size) {
    const char* text = reinterpret_cast<const char*>(QMB63.descriptions[p] + offset);
    return std::string(text, strnlen(text, static_cast<size_t>(size)));
}

bool OnMeasurementPage() { return CurrentPage == MEASUREMENT_PAGE; }

// The board serials of a carrier in use only, as its own serial: a carrier off line no longer
// vouches for the boards it described, and while a reset or a module change runs its worker
// fills the descriptions (it clears RESET_NOW once they are read).
void ShowPositionSerials() {
    const bool readable = QMB63ONLINE && !RESET_NOW;
    for (int p = 0; p < MZN; ++p)
        SetCtrlVal(MultTab, Id(p, COL_SERIAL),
                   readable ? BoardText(p, QMB63_DESCR_SERIAL, 19).c_str() : "");
}

void Schedule(ThreadFunctionPtr worker) {
    int id = 0;
    if (CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, worker, nullptr, &id) == 0)
        RESET_THREAD_HANDLE = id;
    else
        RESET_NOW = 0;
}

}  // namespace

void FillMEZON() {
    std::lock_guard<std::mutex> lock(SettMutex);
    for (int p = 0; p < MZN; ++p) {
        const PositionIds& ids = POSITION_IDS[p];
        int* row = SETT.controlIds[p];
        std::memset(row, 0, sizeof SETT.controlIds[p]);
        row[COL_EN_SLOT] = ids.enSlot;
        row[COL_CH1_V] = ids.ch1V;
        row[COL_CH2_V] = ids.ch2V;
        row[COL_CH1_TM1] = ids.ch1Tm1;
        row[COL_CH2_TM1] = ids.ch2Tm1;
        row[COL_M_MESS] = ids.mMess;
        row[COL_SERIAL] = ids.serial;
        PositionRecord& r = SETT.positions[p];
        std::memset(&r, 0, sizeof r);
        r.type = SETT.types[0];
        r.type.channelCount = 2;
        r.enabled = 1;
    }
}

void FillMEZON_BY_QMB63() {
    {
        std::lock_guard<std::mutex> lock(SettMutex);
        for (int p = 0; p < MZN; ++p) {
            int type = 0;
            if (QMB63.descriptions[p][QMB63_DESCR_ACTIVE] != 0) {
                char name[17] = {};
                std::memcpy(name, QMB63.descriptions[p] + QMB63_DESCR_NAME, 16);
                type = MatchBoardType(name, SETT);
            }
            PositionRecord& r = SETT.positions[p];
            r.typeIndex = type;
            r.type = SETT.types[type];
            r.enabled = type >= 1 ? 1 : 0;
        }
    }
    GenerateSelectionSet();
    FillPINTABLE();
}

void GenerateSelectionSet() {
    int types[MZN];
    std::vector<SelectionSet> sets;
    std::vector<std::string> texts;
    {
        std::lock_guard<std::mutex> lock(SettMutex);
        for (int p = 0; p < MZN; ++p) types[p] = SETT.positions[p].typeIndex;
        sets = GenerateSelectionSets(types, SETT);
        for (const SelectionSet& s : sets) texts.push_back(SelectionItemText(s, SETT));
        LIST_SETS = sets;
    }
    // Item 0 is the ring's own; the sets follow it, and old ones go even when there are none.
    int items = 0;
    GetNumListItems(MultTab, TABPANEL_4_SELECTOR, &items);
    if (items > 1) DeleteListItem(MultTab, TABPANEL_4_SELECTOR, 1, items - 1);
    for (size_t k = 0; k < texts.size(); ++k)
        InsertListItem(MultTab, TABPANEL_4_SELECTOR, -1, texts[k].c_str(), static_cast<int>(k + 1));
}

void FillPINTABLE() {
    const auto view = Positions();
    for (int p = 0; p < MZN; ++p) {
        const int kind = view[p].typeIndex >= 1 ? view[p].kind : 0;
        for (const PinCell& cell : PinCells(p, kind, view[p].typeName.c_str()))
            SetTableCellVal(MultTab, TABPANEL_4_TABLE, MakePoint(cell.column, cell.row),
                            cell.text.c_str());
    }
}

void DIMMED_QMB63() {
    if (!OnMeasurementPage()) return;
    const auto view = Positions();
    for (int p = 0; p < MZN; ++p) {
        const PositionView& v = view[p];
        const bool off = !v.enabled || v.typeIndex < 1;
        for (int column : {COL_CH1_TM1, COL_CH2_TM1}) Dim(MultTab, Id(p, column), off);
        const char* unit = UnitLabel(v.kind);
        SetCtrlAttribute(MultTab, Id(p, COL_CH1_V), ATTR_LABEL_TEXT, unit);
        SetCtrlAttribute(MultTab, Id(p, COL_CH2_V), ATTR_LABEL_TEXT, unit);
        const int second = v.channelCount > 1 ? 1 : 0;
        SetCtrlAttribute(MultTab, Id(p, COL_CH2_V), ATTR_VISIBLE, second);
        SetCtrlAttribute(MultTab, Id(p, COL_CH2_TM1), ATTR_VISIBLE, second);
        SetCtrlVal(MultTab, Id(p, COL_M_MESS), v.typeName.c_str());
        SetCtrlVal(MultTab, Id(p, COL_EN_SLOT), v.enabled ? 1 : 0);
        Dim(MultTab, Id(p, COL_M_MESS), v.typeIndex < 1);
        Dim(MultTab, Id(p, COL_EN_SLOT), v.typeIndex < 1);
    }
    DimPositionValues();
    ShowPositionSerials();
    ClearSTR_MEZ();
}

void DimPositionValues() {
    // While a reset or a module change runs, the values on screen are the carrier's that it is
    // closing, as its serials are (see ShowPositionSerials).
    const bool live = QMB63ONLINE && !RESET_NOW && !ValuesStale;
    const auto view = Positions();
    for (int p = 0; p < MZN; ++p) {
        const bool off = !view[p].enabled || view[p].typeIndex < 1;
        Dim(MultTab, Id(p, COL_CH1_V), off || !live);
        Dim(MultTab, Id(p, COL_CH2_V), off || !live);
    }
}

void BlankPositionValues() {
    for (int p = 0; p < MZN; ++p) {
        SetCtrlVal(MultTab, Id(p, COL_CH1_V), "");
        SetCtrlVal(MultTab, Id(p, COL_CH2_V), "");
    }
}

void ClearSTR_MEZ() {
    const auto view = Positions();
    for (int p = 0; p < MZN; ++p) {
        if (view[p].enabled && view[p].typeIndex >= 1) continue;
        SetCtrlVal(MultTab, Id(p, COL_CH1_V), OFF_TEXT);
        SetCtrlVal(MultTab, Id(p, COL_CH2_V), OFF_TEXT);
    }
}

void GenerateJobAutocall(int control) {
    if (!QMB63ONLINE) return;
    int page = 0;
    GetActiveTabPage(panelHandle, PANEL_TAB, &page);
    CurrentPage = page;
    if (page != MEASUREMENT_PAGE) return;
    int selector = 0;
    GetCtrlIndex(MultTab, TABPANEL_4_SELECTOR, &selector);
    int boxes[MZN];
    for (int p = 0; p < MZN; ++p) GetCtrlVal(MultTab, Id(p, COL_EN_SLOT), &boxes[p]);
    {
        std::lock_guard<std::mutex> lock(SettMutex);
        if (!LIST_SETS.empty()) {
            for (int p = 0; p < MZN; ++p) {
                PositionRecord& r = SETT.positions[p];
                if (control == TABPANEL_4_SELECTOR) {
                    if (selector == 0)
                        r.enabled = boxes[p];
                    else if (selector <= static_cast<int>(LIST_SETS.size()))
                        r.enabled = LIST_SETS[static_cast<size_t>(selector - 1)].member[p];
                } else if (control == SETT.controlIds[p][COL_EN_SLOT]) {
                    r.enabled = r.enabled ? 0 : 1;
                }
            }
        }
    }
    if (control != TABPANEL_4_SELECTOR) SetCtrlIndex(MultTab, TABPANEL_4_SELECTOR, 0);
    DIMMED_QMB63();
    SetCtrlAttribute(MultTab, TABPANEL_4_TABLE, ATTR_VISIBLE, 1);
    FillPINTABLE();
}

void HeadDimming() {
    const bool resetting = RESET_NOW != 0;
    SetCtrlVal(panelHandle, PANEL_QMB_LED, QMBONLINE && !resetting ? 1 : 0);
    SetCtrlVal(panelHandle, PANEL_QMB63_LED, QMB63ONLINE && !resetting ? 1 : 0);
    SetCtrlVal(panelHandle, PANEL_RESET_SW, resetting ? 1 : 0);
    Dim(panelHandle, PANEL_QMB63_SLOT, resetting || !QMB63ONLINE);
    // The serial of a carrier in use only: one that went off line is no longer read, and while
    // a reset or a module change runs its worker owns the descriptor (it clears RESET_NOW once
    // the carrier is read).
    char serial[QMB63_SERIAL_LEN + 1] = {};
    if (QMB63ONLINE && !resetting)
        std::memcpy(serial, QMB63_CarrierSerial(&QMB63), QMB63_SERIAL_LEN);
    SetCtrlVal(panelHandle, PANEL_QMB_63_SN, serial);
    ShowPositionSerials();
    DimPositionValues();
}

void SETNEW63LIST() {
    ClearListCtrl(panelHandle, PANEL_QMB63_SLOT);
    SLOTINUSE = 0;
    for (int k = 0; k < QMB63COUNT; ++k) {
        const std::string text = "Slot № " + std::to_string(QMB63ALL[k]);
        InsertListItem(panelHandle, PANEL_QMB63_SLOT, -1, text.c_str(), k);
    }
}

bool WaitForWorker(int id, const char* what) {
    const bool ended = MonitorWaitForWorker(
        [id] {
            int status = kCmtThreadFunctionComplete;
            CmtGetThreadPoolFunctionAttribute(DEFAULT_THREAD_POOL_HANDLE, id,
                                              ATTR_TP_FUNCTION_EXECUTION_STATUS, &status);
            return status != kCmtThreadFunctionComplete;
        },
        WORKER_POLL_MS, MONITOR_WORKER_WAIT_MS);
    // A function still running finishes on its own; only its id is given up.
    CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id);
    if (!ended) MonitorReportWorkerStillRunning(what);
    return ended;
}

void STOP_RESET() {
    // Waited for up to its last statement, not only until RESET_NOW clears: after that the worker
    // still draws and may start the acquisition, which the caller is about to stop and close.
    const int id = RESET_THREAD_HANDLE;
    if (id > 0) {
        WaitForWorker(id, "reset");
        RESET_THREAD_HANDLE = 0;
    }
}

void CloseALL() {
    DisplayPanel(WaitPanel);
    STOP_RESET();
    STOP_RECIVE63();
    // Also a carrier or crate that a failed start or receive marked off line is still open
    // here; closing it lets the next reset open it again.
    SETOFFQMB63();
    SETOFFQMB();
    HidePanel(WaitPanel);
}

namespace {

// What both workers do once a carrier is (or is not) open: recognise its boards, draw them, and
// start the acquisition after a pause.
void OpenCarrierAndStart() {
    // No reading of the carrier closed before may stand under the next one's serials.
    BlankPositionValues();
    SETONQMB63();
    FillMEZON_BY_QMB63();
    if (!QMB63ONLINE) FillMEZON();
    DIMMED_QMB63();
    Delay(SETTLE_S);
    RESET_NOW = 0;
    HeadDimming();
    TryToStartRecive();
    HidePanel(WaitPanel);
}

}  // namespace

int ResetWorker(void*) {
    DisplayPanel(WaitPanel);
    SETOFFQMB63();
    SETOFFQMB();
    SETONQMB();
    SETNEW63LIST();
    OpenCarrierAndStart();
    return 0;
}

int ChangeModuleWorker(void*) {
    DisplayPanel(WaitPanel);
    SETOFFQMB63();
    OpenCarrierAndStart();
    return 0;
}

void InintAll() {
    GetPanelHandleFromTabPage(panelHandle, PANEL_TAB, MEASUREMENT_PAGE, &MultTab);
    ClearListCtrl(MultTab, TABPANEL_4_SELECTOR);
    InsertListItem(MultTab, TABPANEL_4_SELECTOR, -1, SELECTOR_OWN_ITEM, 0);
    for (int block = 0; block < 2; ++block) {
        for (int k = 0; k < 5; ++k)
            SetTableCellVal(MultTab, TABPANEL_4_TABLE, MakePoint(6 * block + 1 + k, 1),
                            PIN_TABLE_HEAD[k]);
        SetTableColumnAttribute(MultTab, TABPANEL_4_TABLE, 6 * block + 3, ATTR_COLUMN_WIDTH,
                                TYPE_COLUMN_WIDTH);
    }
    FillMEZON();
    DIMMED_QMB63();
    Initialize();
    HeadDimming();
    SetCtrlAttribute(MultTab, TABPANEL_4_TABLE, ATTR_VISIBLE, 1);
    // The load may tell of a file it refuses in a popup, whose event loop must not run while
    // the settings are locked: it loads into a copy, taken over under the lock afterwards.
    auto loaded = std::make_unique<Qmb63Sett>();
    {
        std::lock_guard<std::mutex> lock(SettMutex);
        std::memcpy(static_cast<void*>(loaded.get()), &SETT, sizeof SETT);
    }
    const bool taken = LoadDefsImageAtStart(DefsPath(QMB63_SETT_FILE).c_str(), loaded.get(),
                                            QMB63_SETT_STORED, QMB63_SETT_STAMP_OFFSET) == 0;
    std::lock_guard<std::mutex> lock(SettMutex);
    if (taken) CopyStoredPart(*loaded, &SETT);
    ClampSett(&SETT);
}

int DO_RESET(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    if (Closing) {
        HeadDimming();  // the switch shows no reset
        return 0;
    }
    CloseALL();
    RESET_NOW = 1;
    Schedule(ResetWorker);
    HeadDimming();
    return 0;
}

int Change_63(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int index = 0;
    GetCtrlIndex(panelHandle, PANEL_QMB63_SLOT, &index);
    if (index == SLOTINUSE || Closing) return 0;
    STOP_RESET();
    STOP_RECIVE63();
    SLOTINUSE = index;
    RESET_NOW = 1;
    Schedule(ChangeModuleWorker);
    HeadDimming();
    return 0;
}

int EN_CHANGED(int, int control, int event, void*, int, int) {
    if (event == EVENT_COMMIT) GenerateJobAutocall(control);
    return 0;
}

int TAB_CHANGED(int, int, int event, void*, int, int newPage) {
    if (event != EVENT_ACTIVE_TAB_CHANGE) return 0;
    DisplayPanel(WaitPanel);
    CurrentPage = newPage;
    if (newPage == MEASUREMENT_PAGE) {
        TryToStartRecive();
        GenerateJobAutocall(TABPANEL_4_SELECTOR);
    } else {
        TryToStopRecive();
    }
    DIMMED_QMB63();
    HidePanel(WaitPanel);
    return 0;
}

int FORMCALLBACK(int, int event, void*, int, int) {
    if (event != EVENT_CLOSE) return 0;
    Closing = 1;
    CloseALL();
    QuitUserInterface(0);
    return 0;
}

void WriteSettingsAtClose() {
    auto file = std::make_unique<Qmb63Sett>();
    auto out = std::make_unique<Qmb63Sett>();
    {
        std::lock_guard<std::mutex> lock(SettMutex);
        std::memcpy(static_cast<void*>(file.get()), &BUF_SET, sizeof BUF_SET);
        const bool loaded = LoadDefsImage(DefsPath(QMB63_SETT_FILE).c_str(), file.get(),
                                          QMB63_SETT_STORED, QMB63_SETT_STAMP_OFFSET) == 0;
        RecordForClose(SETT, loaded ? file.get() : nullptr, out.get());
    }
    SaveDefsImageAtExit("QMB63_metr", DefsPath(QMB63_SETT_FILE).c_str(), out.get(),
                        QMB63_SETT_STORED, QMB63_SETT_STAMP_OFFSET);
}

int Qmb63Start(int argc, char* argv[]) {
    Closing = 0;
    if (MonitorInitRuntime(argc, argv) < 0) return -1;
    RegisterQmb63Panels();
    panelHandle = LoadPanel(0, QMB63_UIR, PANEL);
    WaitPanel = LoadPanel(0, QMB63_UIR, WAITT);
    PrefPanel = LoadPanel(0, QMB63_PREF_UIR, PANELPREF);
    if (panelHandle < 0 || WaitPanel < 0 || PrefPanel < 0) return -1;
    GetPanelHandleFromTabPage(PrefPanel, PANELPREF_TABP, GENERAL_PAGE, &GeneralTab);
    GetPanelHandleFromTabPage(PrefPanel, PANELPREF_TABP, FORMAT_PAGE, &FormatTab);
    MonitorSetEditDefs(&BUF_SET, QMB63_SETT_STORED, QMB63_SETT_STAMP_OFFSET);
    DisplayPanel(panelHandle);
    InintAll();
    if (SETT.resetAfterStart) {
        CloseALL();
        RESET_NOW = 1;
        Schedule(ResetWorker);
    }
    HeadDimming();
    return 0;
}

int Qmb63Main(int argc, char* argv[]) {
    if (Qmb63Start(argc, argv) < 0) return -1;
    MonitorRunUserInterface(panelHandle, WriteSettingsAtClose);
    return 0;
}
