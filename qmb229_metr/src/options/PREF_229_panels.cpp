// The two options panels: they edit BUF_DEFS; OK copies it into DEFS, saves it when asked
// and reconnects when a setting that needs it changed.
#include "qmb229metr.h"
#include "qmb229metr_callbacks.h"

#include "logfmt/float_to_str.h"
#include "qmb229log/log_writers.h"
#include "qmb229metr_ids.h"
#include "qmb229metr_state.h"
#include "qmb229settings/PREF_229_file.h"
#include "qmb229settings/PREF_229_points.h"

#include "uirt/uirt.h"

#include <string>

namespace {

// Reads the selected item of a ring or list control. If the read fails, the result stays 0, and a
// negative index is also turned into 0, so the result can always index an array.
int Index(int panel, int control) {
    int index = 0;
    GetCtrlIndex(panel, control, &index);
    return index < 0 ? 0 : index;
}

// If the read fails, this returns 0.
int IntVal(int panel, int control) {
    int v = 0;
    GetCtrlVal(panel, control, &v);
    return v;
}

double DoubleVal(int panel, int control) {
    double v = 0;
    GetCtrlVal(panel, control, &v);
    return v;
}

// The numerics of "Autocallibration" in autoTable order (maxValue .. minScale).
const int autoNumerics[AUTO_TABLES] = {ASET_TAB_NUMERIC,   ASET_TAB_NUMERIC_3, ASET_TAB_NUMERIC_2,
                                       ASET_TAB_NUMERIC_5, ASET_TAB_NUMERIC_4, ASET_TAB_NUMERIC_6,
                                       ASET_TAB_NUMERIC_7};

// Copies BUF_DEFS into the general tab, showing each flag as 0 or 1. GENERAL_CHANGED does the
// reverse, so the two must name the same controls and fields.
void DrawGeneralPage() {
    const DefsRecord &d = BUF_DEFS;
    SetCtrlIndex(GENE_TAB, GENE_TAB_GS_08_port, d.comPortIndex);
    SetCtrlVal(GENE_TAB, GENE_TAB_SHOW_BRIDGE_CONNECT, d.showBridge ? 1 : 0);
    SetCtrlVal(GENE_TAB, GENE_TAB_SHOW_NALADKA_CHECKBOX, d.adjustMode ? 1 : 0);
    SetCtrlVal(GENE_TAB, GENE_TAB_CHECKBOX_3, d.writeLog ? 1 : 0);
    SetCtrlVal(GENE_TAB, GENE_TAB_CHECKBOX_2, d.saveSettings ? 1 : 0);
    SetCtrlVal(GENE_TAB, GENE_TAB_CHECKBOX, d.autoConnect ? 1 : 0);
    SetCtrlVal(GENE_TAB, GENE_TAB_NUMERIC, d.indicatorInterval);
    SetCtrlVal(GENE_TAB, GENE_TAB_USE_GS08, d.useCalibrator ? 1 : 0);
    SetCtrlVal(GENE_TAB, GENE_TAB_SHOW_USE_FAB_COEFFS, d.showFactoryCoeffs ? 1 : 0);
}

// The two digit numerics show the entries for whichever ranges the two rings now select. The
// modulo keeps a ring index inside its array. For example, an index of RANGES + 1 reads entry 1.
void DrawPrecisionPage() {
    const DefsRecord &d = BUF_DEFS;
    SetCtrlVal(PREC_TAB, PREC_TAB_NUMERIC_2,
               d.meterDigits[Index(PREC_TAB, PREC_TAB_UADC_R) % METER_RANGES]);
    SetCtrlVal(PREC_TAB, PREC_TAB_NUMERIC, d.moduleDigits[Index(PREC_TAB, PREC_TAB_RING) % RANGES]);
    SetCtrlVal(PREC_TAB, PREC_TAB_NUMERIC_3, d.errorDigits);
}

// Shows entry r of each of the seven AutoTable arrays in the autoNumerics order. read_new_a stores
// them back in that same order.
void DrawAutoCalibrationPage() {
    const int r = Index(ASET_TAB, ASET_TAB_RING) % RANGES;
    for (int t = 0; t < AUTO_TABLES; ++t)
        SetCtrlVal(ASET_TAB, autoNumerics[t], AutoTable(BUF_DEFS, t)[r]);
}

// Shows the class value of the selected range and rebuilds the point list from the buffered points
// of that range.
void DrawVerificationPage() {
    const DefsRecord &d = BUF_DEFS;
    const int r = Index(VSET_TAB, VSET_TAB_RING) % RANGES;
    SetCtrlVal(VSET_TAB, VSET_TAB_NUMERIC_3, d.classValue[r]);
    // The selection is read before the list is cleared, because clearing loses it.
    int previous = -1;
    GetCtrlIndex(VSET_TAB, VSET_TAB_LISTBOX, &previous);
    ClearListCtrl(VSET_TAB, VSET_TAB_LISTBOX);
    const int count = d.pointCount[r];
    for (int i = 0; i < count; ++i) {
        char text[FLOAT_TO_STR_MAX + 1];
        FloatToStrCut(text, sizeof text, d.points[r][i], 6);
        // Each item's value is the point's index in points[r]. Items are appended in stored order,
        // so list index and point index match.
        InsertListItem(VSET_TAB, VSET_TAB_LISTBOX, -1, text, i);
    }
    // The old selection is restored, clamped to the last item. For example, a selection of 5 with
    // 3 points left selects item 2. A selection of 0 or none is left to the list's default.
    if (count > 0 && previous > 0)
        SetCtrlIndex(VSET_TAB, VSET_TAB_LISTBOX, previous < count ? previous : count - 1);
    SetCtrlIndex(VSET_TAB, VSET_TAB_VERIFICATION_TYPE, d.errorType);
}

// The user-mode panel edits fewer fields than the full panel. Its digit numeric edits only
// moduleDigits[0].
void DrawUserPage() {
    const DefsRecord &d = BUF_DEFS;
    SetCtrlVal(umprefHandle, PANEL_UMPR_CHECKBOX_3, d.writeLog ? 1 : 0);
    SetCtrlVal(umprefHandle, PANEL_UMPR_CHECKBOX_2, d.saveSettings ? 1 : 0);
    SetCtrlVal(umprefHandle, PANEL_UMPR_CHECKBOX_1, d.autoConnect ? 1 : 0);
    SetCtrlVal(umprefHandle, PANEL_UMPR_NUMERIC_2, d.moduleDigits[0]);
    SetCtrlVal(umprefHandle, PANEL_UMPR_NUMERIC_1, d.indicatorInterval);
    SetCtrlVal(umprefHandle, PANEL_UMPR_MODEEE, d.userChannelMode);
}

// Cancelling never touches DEFS. The edits stay in BUF_DEFS until the next GoToOptions overwrites
// them with DEFS.
void CloseOptions(int panel) {
    HidePanel(panel);
    SetCtrlAttribute(panelHandle, PANEL_OPTIONS_BT, ATTR_DIMMED, 0);
}

}  // namespace

// Opens the options. It refuses when no settings file was found at start-up. Otherwise it dims the
// options button so the panel cannot be opened twice, and fills one of the two panels, chosen by
// DEFS.userMode.
QMB229_CTRL_CALLBACK(GoToOptions) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    if (!IsSettingFileInUse) {
        GenericMessagePopup("НАСТРОЙКИ", "При запуске программы не был найден файл настроек!!!",
                            "OK");
        return 0;
    }
    SetCtrlAttribute(panelHandle, PANEL_OPTIONS_BT, ATTR_DIMMED, 1);
    // All editing works on this copy. Only Save_ok_pressed copies it back into DEFS.
    BUF_DEFS = DEFS;
    if (DEFS.userMode) {
        DrawUserPage();
        DisplayPanel(umprefHandle);
        return 0;
    }
    // The full panel always opens on the general tab, with every tab drawn from the fresh copy.
    SetActiveTabPage(prefHandle, PANEL_PREF_TAB, GENE_NOM);
    DrawGeneralPage();
    DrawPrecisionPage();
    DrawAutoCalibrationPage();
    DrawVerificationPage();
    DisplayPanel(prefHandle);
    return 0;
}

// Both panels share this callback, and the panel argument picks which set of controls is read.
// Every control of that page is read back on any commit, not only the one that changed.
QMB229_CTRL_CALLBACK(GENERAL_CHANGED) {
    (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    DefsRecord &d = BUF_DEFS;
    if (panel == umprefHandle) {
        d.writeLog = IntVal(panel, PANEL_UMPR_CHECKBOX_3);
        d.saveSettings = IntVal(panel, PANEL_UMPR_CHECKBOX_2);
        d.autoConnect = IntVal(panel, PANEL_UMPR_CHECKBOX_1);
        d.moduleDigits[0] = IntVal(panel, PANEL_UMPR_NUMERIC_2);
        d.indicatorInterval = IntVal(panel, PANEL_UMPR_NUMERIC_1);
        d.userChannelMode = IntVal(panel, PANEL_UMPR_MODEEE);
        return 0;
    }
    d.comPortIndex = Index(GENE_TAB, GENE_TAB_GS_08_port);
    d.showBridge = IntVal(GENE_TAB, GENE_TAB_SHOW_BRIDGE_CONNECT);
    d.adjustMode = IntVal(GENE_TAB, GENE_TAB_SHOW_NALADKA_CHECKBOX);
    d.writeLog = IntVal(GENE_TAB, GENE_TAB_CHECKBOX_3);
    d.saveSettings = IntVal(GENE_TAB, GENE_TAB_CHECKBOX_2);
    d.autoConnect = IntVal(GENE_TAB, GENE_TAB_CHECKBOX);
    d.indicatorInterval = IntVal(GENE_TAB, GENE_TAB_NUMERIC);
    d.useCalibrator = IntVal(GENE_TAB, GENE_TAB_USE_GS08);
    d.showFactoryCoeffs = IntVal(GENE_TAB, GENE_TAB_SHOW_USE_FAB_COEFFS);
    return 0;
}

// Stores the digits into the slots of the ranges the rings select now. It must index the same way
// DrawPrecisionPage does, or a value would land in a different range than the one shown.
QMB229_CTRL_CALLBACK(READ_PREC_VAL) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    BUF_DEFS.errorDigits = IntVal(PREC_TAB, PREC_TAB_NUMERIC_3);
    BUF_DEFS.meterDigits[Index(PREC_TAB, PREC_TAB_UADC_R) % METER_RANGES] =
        IntVal(PREC_TAB, PREC_TAB_NUMERIC_2);
    BUF_DEFS.moduleDigits[Index(PREC_TAB, PREC_TAB_RING) % RANGES] =
        IntVal(PREC_TAB, PREC_TAB_NUMERIC);
    return 0;
}

// Redraws the precision numerics from BUF_DEFS for the current ring selections. Nothing is read
// first, so only values READ_PREC_VAL already stored survive.
QMB229_CTRL_CALLBACK(FFFFRTTT) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event == EVENT_COMMIT) DrawPrecisionPage();
    return 0;
}

// Redraws the seven numerics for the newly selected range from the buffer.
QMB229_CTRL_CALLBACK(CALL_RANGE) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event == EVENT_COMMIT) DrawAutoCalibrationPage();
    return 0;
}

// Stores all seven numerics into range r of their tables, matched by position in autoNumerics.
QMB229_CTRL_CALLBACK(read_new_a) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    const int r = Index(ASET_TAB, ASET_TAB_RING) % RANGES;
    for (int t = 0; t < AUTO_TABLES; ++t)
        AutoTable(BUF_DEFS, t)[r] = DoubleVal(ASET_TAB, autoNumerics[t]);
    return 0;
}

// Redraws the class value, the point list and the error type for the selected range.
QMB229_CTRL_CALLBACK(CHANGE_RANGE) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event == EVENT_COMMIT) DrawVerificationPage();
    return 0;
}

// The class of the selected range: a precision typed there is kept, not only shown.
QMB229_CTRL_CALLBACK(new_precision) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event == EVENT_COMMIT)
        BUF_DEFS.classValue[Index(VSET_TAB, VSET_TAB_RING) % RANGES] =
            DoubleVal(VSET_TAB, VSET_TAB_NUMERIC_3);
    return 0;
}

QMB229_CTRL_CALLBACK(VERIFICATION_TYPE_CHANGED) {
    (void)panel, (void)callbackData, (void)eventData1, (void)eventData2;
    // The verification type is stored as the index of the control that sent the event.
    if (event == EVENT_COMMIT) BUF_DEFS.errorType = Index(VSET_TAB, control);
    return 0;
}

QMB229_CTRL_CALLBACK(NEW_POINT) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    // AddPoint refuses an out-of-range index, a full list or a value already present. Its result
    // is ignored, so a refused point simply does not appear after the redraw.
    AddPoint(BUF_DEFS, Index(VSET_TAB, VSET_TAB_RING), DoubleVal(VSET_TAB, VSET_TAB_NUMERIC));
    DrawVerificationPage();
    return 0;
}

QMB229_CTRL_CALLBACK(Delete_point) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    int selected = -1;
    // When nothing is selected, the index stays -1, and DeletePoint then changes nothing.
    GetCtrlIndex(VSET_TAB, VSET_TAB_LISTBOX, &selected);
    DeletePoint(BUF_DEFS, Index(VSET_TAB, VSET_TAB_RING), selected);
    DrawVerificationPage();
    return 0;
}

QMB229_CTRL_CALLBACK(DELL_ALL) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    // Clears the selected range only.
    DeleteAllPoints(BUF_DEFS, Index(VSET_TAB, VSET_TAB_RING));
    DrawVerificationPage();
    return 0;
}

QMB229_CTRL_CALLBACK(POINT_GENERATOR) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    // With the checkbox set, every range gets n evenly spaced points. Otherwise only the selected
    // range does. An n of zero or less leaves the lists as they are.
    const int n = IntVal(VSET_TAB, VSET_TAB_NUMERIC_2);
    if (IntVal(VSET_TAB, VSET_TAB_CHECKBOX)) {
        for (int r = 0; r < RANGES; ++r) GeneratePoints(BUF_DEFS, r, n);
    } else {
        GeneratePoints(BUF_DEFS, Index(VSET_TAB, VSET_TAB_RING), n);
    }
    DrawVerificationPage();
    return 0;
}

QMB229_CTRL_CALLBACK(Save_ok_pressed) {
    (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    // This must be worked out before the copy below. Afterwards BUF_DEFS and DEFS would always
    // compare equal.
    const bool restart = BUF_DEFS.writeLog != DEFS.writeLog ||
                         BUF_DEFS.adjustMode != DEFS.adjustMode ||
                         BUF_DEFS.useCalibrator != DEFS.useCalibrator;
    DEFS = BUF_DEFS;
    // The new value of saveSettings decides, so turning saving off in this dialog means this very
    // OK does not write the file.
    if (DEFS.saveSettings == 1) {
        std::string error, kept;
        // A failed write is reported. A kept name is logged even when the write fails, because it
        // tells where the previous file now is.
        if (WriteDEFSToFile(SettingsPath(DefsFileName(DEFS)), DEFS, &error, &kept) != 0)
            MessagePopup("НАСТРОЙКИ", ("Настройки не записаны в файл:\n" + error).c_str());
        if (!kept.empty())
            WRLINMES(MainLogList(), LOG_TIME, "Прежний файл настроек сохранён как " + kept);
    }
    HidePanel(panel);
    // The redraw and the button re-enable are reached only when no restart is needed or when
    // RESETT returns 0.
    if (restart && RESETT(0))
        return 0;  // the connect sequence enables the options again at its end
    RFHAllMee();
    SetCtrlAttribute(panelHandle, PANEL_OPTIONS_BT, ATTR_DIMMED, 0);
    return 0;
}

QMB229_CTRL_CALLBACK(CLOSE_OPTIONS) {
    (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    // Both the Cancel button and the close box go through CloseOptions.
    if (event == EVENT_COMMIT) CloseOptions(panel);
    return 0;
}

QMB229_PANEL_CALLBACK(OPTIONSPANELCALLBACK) {
    (void)callbackData, (void)eventData1, (void)eventData2;
    if (event == EVENT_CLOSE) CloseOptions(panel);
    return 0;
}
