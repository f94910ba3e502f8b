// Start-up of QMB229_metr: panels, settings, control table, first drawing of the controls.
#include "qmb229metr.h"

#include "naladka.h"
#include "qmb229log/log_writers.h"
#include "qmb229metr_ids.h"
#include "qmb229metr_jobs.h"
#include "qmb229metr_panels.h"
#include "qmb229metr_run_guard.h"
#include "qmb229metr_state.h"
#include "qmb229settings/PREF_229_file.h"
#include "redraw_request.h"
#include "uirt_log_screen.h"

#include "uirt/uirt.h"

#include <cstdio>

// This holds the reason a settings file was refused. It is cleared at each InitAll and stays empty
// when the file was taken.
std::string SettingsLoadMessage;

namespace {

const char *const kUserTitle = "QMB229_metr - 1.0.0";
const char *const kAdjustTitle = "Наладка модуля QMB-229";
const char *const kVerifyTitle = "Метрологическая поверка модуля QMB-229";

// Index c of each channel array is channel c+1. The calibrator order UADC, UDAC_R, UADC_R, UDAC is
// the order RFHAllMee's loop walks. UIR is filled before JobGenerator and before InitAll's first
// RFHAllMee, both of which index it.
void FillControlTable() {
    UIR = UirTable{
        {MULT_TAB_Ch_on_1, MULT_TAB_Ch_on_2, MULT_TAB_Ch_on_3, MULT_TAB_Ch_on_4, MULT_TAB_Ch_on_5,
         MULT_TAB_Ch_on_6, MULT_TAB_Ch_on_7, MULT_TAB_Ch_on_8},
        MULT_TAB_Ch_on_0,
        {MULT_TAB_Range_ch_1, MULT_TAB_Range_ch_2, MULT_TAB_Range_ch_3, MULT_TAB_Range_ch_4,
         MULT_TAB_Range_ch_5, MULT_TAB_Range_ch_6, MULT_TAB_Range_ch_7, MULT_TAB_Range_ch_8},
        MULT_TAB_Range_ch_0,
        {MULT_TAB_Value_CH_1, MULT_TAB_Value_CH_2, MULT_TAB_Value_CH_3, MULT_TAB_Value_CH_4,
         MULT_TAB_Value_CH_5, MULT_TAB_Value_CH_6, MULT_TAB_Value_CH_7, MULT_TAB_Value_CH_8},
        {MULT_TAB_BRIDGE_CONNECT_ch_1, MULT_TAB_BRIDGE_CONNECT_ch_2, MULT_TAB_BRIDGE_CONNECT_ch_3,
         MULT_TAB_BRIDGE_CONNECT_ch_4},
        {MULT_TAB_QB_UNBALANCE_ch_1, MULT_TAB_QB_UNBALANCE_ch_2, MULT_TAB_QB_UNBALANCE_ch_3,
         MULT_TAB_QB_UNBALANCE_ch_4},
        {MULT_TAB_UADC, MULT_TAB_UDAC_R, MULT_TAB_UADC_R, MULT_TAB_UDAC},
        {AUTO_TAB_CALIBRATE, AUTO_TAB_VERIFY, AUTO_TAB_WRITE, AUTO_TAB_STOP},
        {MANU_TAB_WRITE, MANU_TAB_READ, MANU_TAB_SAVE, MANU_TAB_LOAD},
    };
}

// Reads the six grade pictures from column 1, rows 1 to 6, of the picture table. Table cells count
// from 1, hence i + 1.
void LOADPICTURES() {
    for (int i = 0; i < PICTURES; ++i)
        GetTableCellPicture(panelHandle, PANEL_PICTURE_SET, MakePoint(1, i + 1), &picture[i]);
}

// Row and column captions of the coefficient table: a scale and an offset row per channel,
// a column per range.
void DrawCoeffTableFrame() {
    // There are eight range columns, the four bipolar ranges first and then the four unipolar
    // ones.
    static const char *const rangeNames[8] = {"±10 mV",    "±20 mV",    "±40 mV",    "±80 mV",
                                              "0...10 mV", "0...20 mV", "0...40 mV", "0...80 mV"};
    // All rows from row 1 are deleted and 17 are appended: row 1 carries the range captions, and
    // channel c takes rows 2c+2 (scale) and 2c+3 (offset). Channel 1 gets rows 2 and 3, and
    // channel 8 gets rows 16 and 17.
    DeleteTableRows(MANU_TAB, MANU_TAB_TABLE, 1, -1);
    InsertTableRows(MANU_TAB, MANU_TAB_TABLE, -1, 17, VAL_CELL_STRING);
    for (int r = 0; r < 8; ++r) {
        SetTableCellVal(MANU_TAB, MANU_TAB_TABLE, MakePoint(r + 3, 1), rangeNames[r]);
        SetTableCellAttribute(MANU_TAB, MANU_TAB_TABLE, MakePoint(r + 3, 1), ATTR_TEXT_BOLD, 1);
        // Range captions sit in columns 3 to 10; columns 1 and 2 hold the channel name and the row
        // kind.
        SetTableColumnAttribute(MANU_TAB, MANU_TAB_TABLE, r + 3, ATTR_COLUMN_WIDTH, 105);
    }
    for (int c = 0; c < CHANNELS; ++c) {
        char name[8];
        // "CH 8" plus its terminator fits the eight-byte buffer.
        std::snprintf(name, sizeof name, "CH %d", c + 1);
        SetTableCellVal(MANU_TAB, MANU_TAB_TABLE, MakePoint(1, 2 * c + 2), name);
        SetTableCellAttribute(MANU_TAB, MANU_TAB_TABLE, MakePoint(1, 2 * c + 2), ATTR_TEXT_BOLD, 1);
        SetTableCellVal(MANU_TAB, MANU_TAB_TABLE, MakePoint(2, 2 * c + 2), "Scale");
        SetTableCellVal(MANU_TAB, MANU_TAB_TABLE, MakePoint(2, 2 * c + 3), "Offset");
    }
    SetTableColumnAttribute(MANU_TAB, MANU_TAB_TABLE, 1, ATTR_COLUMN_WIDTH, 60);
    SetTableColumnAttribute(MANU_TAB, MANU_TAB_TABLE, 2, ATTR_COLUMN_WIDTH, 70);
}

// A popup the close answered: the operator will not read it, the session log keeps it (stderr
// too when no session log is open, as at the very end).
void KeepPopupAnsweredByClose(const char *title, const char *message) {
    // Title and message are joined, and line breaks become spaces, so the entry takes one log
    // line.
    std::string text = std::string(title) + " " + message;
    for (char &c : text)
        if (c == '\n' || c == '\r') c = ' ';
    WRLINMES(MainLogList(), LOG_TIME, text);
    // An empty log path means no session log is open.
    if (LogFilePath().empty()) std::fprintf(stderr, "QMB229_metr: %s\n", text.c_str());
}

const char *TitleOfMode() {
    // User mode takes precedence over the adjust flag; otherwise the title names adjustment or
    // verification.
    if (DEFS.userMode) return kUserTitle;
    return DEFS.adjustMode ? kAdjustTitle : kVerifyTitle;
}

}  // namespace

int LoadQmb229Panels() {
    // Panels are registered before any load. Any registration or load failure returns -1, and the
    // hooks below are installed only when all five panels have loaded.
    if (RegisterQmb229Panels() < 0) return -1;
    panelHandle = LoadPanel(0, QMB229_UIR, PANEL);
    prefHandle = LoadPanel(0, QMB229_UIR, PANEL_PREF);
    umprefHandle = LoadPanel(0, QMB229_UIR, PANEL_UMPR);
    EEPROM_HANDLE = LoadPanel(0, QMB229_UIR, EEPROMEL);
    RefHandle = LoadPanel(0, QMB229_UIR, REFPANEL);
    if (panelHandle < 0 || prefHandle < 0 || umprefHandle < 0 || EEPROM_HANDLE < 0 || RefHandle < 0)
        return -1;
    // Closing the main panel ends the program; popups from then on go to the log.
    SetMainPanel(panelHandle);
    SetClosePopupSink(KeepPopupAnsweredByClose);
    // The layer below the pages draws the controls and hands the devices back through these.
    SetRedrawRequest(RFHAllMee);
    SetDevicesReleasedHook(MultimeterWorkersAfterRun);
    return 0;
}

// The tab page handles are fetched first, since every later step addresses the pages through them.
void FillUirr() {
    GetPanelHandleFromTabPage(panelHandle, PANEL_TAB, MULT_PAGE, &MULT_TAB);
    GetPanelHandleFromTabPage(panelHandle, PANEL_TAB, AUTO_PAGE, &AUTO_TAB);
    GetPanelHandleFromTabPage(panelHandle, PANEL_TAB, MANU_PAGE, &MANU_TAB);
    GetPanelHandleFromTabPage(panelHandle, PANEL_TAB, NALA_PAGE, &NALA_TAB);
    GetPanelHandleFromTabPage(prefHandle, PANEL_PREF_TAB, GENE_NOM, &GENE_TAB);
    GetPanelHandleFromTabPage(prefHandle, PANEL_PREF_TAB, PREC_NOM, &PREC_TAB);
    GetPanelHandleFromTabPage(prefHandle, PANEL_PREF_TAB, ASET_NOM, &ASET_TAB);
    GetPanelHandleFromTabPage(prefHandle, PANEL_PREF_TAB, VSET_NOM, &VSET_TAB);
    LOADPICTURES();
    FillControlTable();
    JobGenerator();

    // Log lists 0, 1 and 2 go to the list tables of the automatic, manual and adjustment pages.
    SetLogList(0, AUTO_TAB, AUTO_TAB_LISTTABLE_2);
    SetLogList(1, MANU_TAB, MANU_TAB_LISTTABLE_2);
    SetLogList(2, NALA_TAB, NALA_TAB_LISTTABLE_2);
    SetLogScreen(UirtLogScreen());

    SetCtrlAttribute(panelHandle, PANEL_OPTIONS_BT, ATTR_DIMMED, 1);
    SetCtrlAttribute(MULT_TAB, MULT_TAB_REF_MODE, ATTR_DIMMED, 1);
    SetCtrlAttribute(AUTO_TAB, AUTO_TAB_REF_SELECT, ATTR_DIMMED, 1);
    SetCtrlAttribute(MANU_TAB, MANU_TAB_REF_VOLTAGE, ATTR_DIMMED, 1);
    SetCtrlAttribute(panelHandle, PANEL_QMB_229_SN, ATTR_DIMMED, 1);
    SetCtrlVal(panelHandle, PANEL_QMB_229_SN, "?????????");
    SetCtrlVal(panelHandle, PANEL_QMB_229_TYPE, "??");
    ClearListTable(2);
    ControlNaladkaButtons(0);
    ClearAllTestLeds();
    DrawCoeffTableFrame();
    // Save and Load work on codes, and the table starts in the value view.
    SetCtrlAttribute(MANU_TAB, MANU_TAB_SAVE, ATTR_DIMMED, 1);
    SetCtrlAttribute(MANU_TAB, MANU_TAB_LOAD, ATTR_DIMMED, 1);

    // Options that hide controls hold from the start, not only after a connect.
    const bool bridges = DEFS.showBridge && !DEFS.userMode;
    for (int b = 0; b < BRIDGE_CHANNELS; ++b) {
        SetCtrlAttribute(MULT_TAB, UIR.bridge[b], ATTR_VISIBLE, bridges ? 1 : 0);
        SetCtrlAttribute(MULT_TAB, UIR.unbalance[b], ATTR_VISIBLE, bridges ? 1 : 0);
        SetCtrlAttribute(MULT_TAB, UIR.bridge[b], ATTR_DIMMED, 1);
        SetCtrlAttribute(MULT_TAB, UIR.unbalance[b], ATTR_DIMMED, 1);
    }
    SetCtrlAttribute(MULT_TAB, MULT_TAB_BRIDGE_CAPTION, ATTR_VISIBLE, bridges ? 1 : 0);
    SetCtrlAttribute(MULT_TAB, MULT_TAB_UNBALANCE_CAPTION, ATTR_VISIBLE, bridges ? 1 : 0);
    SetCtrlAttribute(MULT_TAB, MULT_TAB_USE_CALIBR_COEFFS, ATTR_VISIBLE,
                     DEFS.showFactoryCoeffs && !DEFS.userMode ? 1 : 0);
    SetPanelAttribute(panelHandle, ATTR_TITLE, TitleOfMode());

    // User mode also hides the channel mode ring and the automatic and manual pages. The
    // adjustment page is hidden in every mode.
    if (DEFS.userMode) {
        SetCtrlAttribute(MULT_TAB, MULT_TAB_MODEEE, ATTR_VISIBLE, 0);
        SetTabPageAttribute(panelHandle, PANEL_TAB, AUTO_PAGE, ATTR_VISIBLE, 0);
        SetTabPageAttribute(panelHandle, PANEL_TAB, MANU_PAGE, ATTR_VISIBLE, 0);
    }
    SetTabPageAttribute(panelHandle, PANEL_TAB, NALA_PAGE, ATTR_VISIBLE, 0);
}

// RFHAllMee posts this as a deferred call while a connect sequence runs. CURRENT_PAGE is written
// along with the tab, so checks such as StartMultimeterWorkersIfShown see the page now shown.
void SetMainPanelTitle(void *) {
    if (DEFS.userMode) {
        CURRENT_PAGE = MULT_PAGE;
        SetActiveTabPage(panelHandle, PANEL_TAB, MULT_PAGE);
    } else {
        CURRENT_PAGE = AUTO_PAGE;
        SetActiveTabPage(panelHandle, PANEL_TAB, AUTO_PAGE);
    }
    SetPanelAttribute(panelHandle, ATTR_TITLE, TitleOfMode());
}

// Restores the calibrator's meter and source ranges and the source voltage from the settings.
void LoadControlState() {
    SetCtrlIndex(MULT_TAB, MULT_TAB_UADC_R, DEFS.meterRangeIndex);
    SetCtrlIndex(MULT_TAB, MULT_TAB_UDAC_R, DEFS.sourceRangeIndex);
    SetCtrlVal(MULT_TAB, MULT_TAB_UDAC, DEFS.sourceVoltage);
}

// Settings load first, because FillUirr and RFHAllMee read DEFS. The settings messages go to the
// main log only after FillUirr has bound the log lists. With autoConnect 1 a connect sequence at
// level 0 starts, as the reset switch starts it.
void InitAll() {
    IsEscPressed = 0;
    SettingsLoadMessage.clear();
    std::string why, note;
    // A nonzero result keeps the defaults, and the reason goes both to stderr and, later, to the
    // log. The note is reported on its own, whether or not the file was taken.
    if (LoadDEFS(&why, &note) != 0) {
        SettingsLoadMessage = why;
        std::fprintf(stderr, "QMB229_metr: no settings file taken, defaults in use (%s)\n",
                     why.c_str());
    }
    if (!note.empty()) std::fprintf(stderr, "QMB229_metr: %s\n", note.c_str());
    SetLogDirectory(SettingsDirectory());
    FillUirr();
    // The first redraw sets the controls' dimming from the loaded settings before the saved
    // control values are put back.
    RFHAllMee();
    LoadControlState();
    if (!SettingsLoadMessage.empty())
        WRLINMES(
            MainLogList(), LOG_TIME,
            "Файл настроек не принят, действуют настройки по умолчанию: " + SettingsLoadMessage);
    if (!note.empty())
        WRLINMES(MainLogList(), LOG_TIME, "Файл настроек длиннее одной записи: " + note);
    if (DEFS.autoConnect == 1) RESETT(0);
    ShowApiVersion();
}
