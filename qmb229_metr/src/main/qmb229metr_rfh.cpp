// RFHAllMee: the one place that derives the dimmed and visible state of the controls from
// the program's state flags and settings.
#include "qmb229metr.h"

#include "qmb229metr_coeffs.h"
#include "qmb229metr_ids.h"
#include "qmb229metr_run_guard.h"
#include "qmb229metr_state.h"
#include "qmb229settings/PREF_229_file.h"

#include "uirt/uirt.h"

namespace {

void Dim(int panel, int control, bool dimmed) {
    SetCtrlAttribute(panel, control, ATTR_DIMMED, dimmed ? 1 : 0);
}
void Show(int panel, int control, bool visible) {
    SetCtrlAttribute(panel, control, ATTR_VISIBLE, visible ? 1 : 0);
}

const int calibratorCaptions[] = {MULT_TAB_CALIBRATOR_BOX, MULT_TAB_CALIBRATOR_CAPTION,
                                  MULT_TAB_SOURCE_CAPTION, MULT_TAB_METER_CAPTION,
                                  MULT_TAB_CALIBRATOR_LINE};

// Bridge rows and the factory-coefficient tick are never shown in user mode.
bool ShowBridgeRows() { return DEFS.showBridge && !DEFS.userMode; }
bool ShowFactoryCoeffs() { return DEFS.showFactoryCoeffs && !DEFS.userMode; }

void ResetBridgeRow(int b, bool visible) {
    Dim(MULT_TAB, UIR.bridge[b], true);
    Dim(MULT_TAB, UIR.unbalance[b], true);
    SetCtrlIndex(MULT_TAB, UIR.bridge[b], 0);
    SetCtrlVal(MULT_TAB, UIR.unbalance[b], 0);
    Show(MULT_TAB, UIR.bridge[b], visible);
    Show(MULT_TAB, UIR.unbalance[b], visible);
}

}  // namespace

void RFHAllMee() {
    const bool calibrator = DEFS.useCalibrator != 0;
    const bool reset = RESET_NOW != 0;
    const bool gsOnline = GS08ONLINE != 0;
    const bool moduleOnline = QMB_229_ONLINE != 0;
    const bool running = DO_CALLIBRATE != 0;
    const int type = ModuleType();

    // Reference selectors follow the setting.
    SetCtrlIndex(MULT_TAB, MULT_TAB_REF_MODE, DEFS.refIndex);
    SetCtrlIndex(MANU_TAB, MANU_TAB_REF_VOLTAGE, DEFS.refIndex);

    // Status lamps.
    SetCtrlVal(panelHandle, PANEL_GS08_LED, calibrator && gsOnline ? 1 : 0);
    Show(panelHandle, PANEL_GS08_LED, calibrator);
    SetCtrlVal(panelHandle, PANEL_QMB_LED, QMBONLINE ? 1 : 0);
    SetCtrlVal(panelHandle, PANEL_QMB229_LED, moduleOnline ? 1 : 0);
    SetCtrlVal(panelHandle, PANEL_RESET_SW, reset ? 1 : 0);

    // While connecting, nothing acquires: channels off, per-module options reset.
    if (reset) {
        PostDeferredCall(SetMainPanelTitle, nullptr);
        SetCtrlVal(MULT_TAB, UIR.chOnAll, 0);
        for (int c = 0; c < CHANNELS; ++c) SetCtrlVal(MULT_TAB, UIR.chOn[c], 0);
        Dim(MULT_TAB, MULT_TAB_USE_CALIBR_COEFFS, true);
        Show(MULT_TAB, MULT_TAB_USE_CALIBR_COEFFS, ShowFactoryCoeffs());
        for (int b = 0; b < BRIDGE_CHANNELS; ++b) ResetBridgeRow(b, ShowBridgeRows());
        ProcessSystemEvents();
    }

    // Crate and slot rings, and the reset switch: a run owns the devices they reopen.
    const bool owned = DevicesOwnedByRun();
    Dim(panelHandle, PANEL_QMB_CRATE, reset || owned);
    Dim(panelHandle, PANEL_QMB229_SLOT, reset || owned);
    Dim(panelHandle, PANEL_RESET_SW, owned);
    if (reset && MODE == 0) {
        ClearListCtrl(panelHandle, PANEL_QMB_CRATE);
        ClearListCtrl(panelHandle, PANEL_QMB229_SLOT);
    } else if (reset && MODE == 1) {
        ClearListCtrl(panelHandle, PANEL_QMB229_SLOT);
    }

    // The bridge columns' captions go with the rows.
    Show(MULT_TAB, MULT_TAB_BRIDGE_CAPTION, ShowBridgeRows());
    Show(MULT_TAB, MULT_TAB_UNBALANCE_CAPTION, ShowBridgeRows());

    // Calibrator controls of page 0.
    for (int i = 0; i < 4; ++i) {
        Show(MULT_TAB, UIR.calibrator[i], calibrator);
        if (calibrator) Dim(MULT_TAB, UIR.calibrator[i], !(gsOnline && !reset));
    }
    for (int caption : calibratorCaptions) Show(MULT_TAB, caption, calibrator);
    Show(panelHandle, PANEL_SPLITTER, calibrator);

    // Run buttons of page 1.
    if (calibrator) {
        // Not while anything else holds the devices: a test's worker that outlived its bound
        // holds them until it returns, and a click could only be refused.
        const bool ready = gsOnline && moduleOnline && !reset && !DevicesOwnedByRun();
        // Shown again here: the calibrator option can be switched on during the run.
        for (int control : {AUTO_TAB_CALIBRATE, AUTO_TAB_VERIFY, AUTO_TAB_WRITE})
            Show(AUTO_TAB, control, true);
        for (int control : {AUTO_TAB_CALIBRATE, AUTO_TAB_VERIFY, AUTO_TAB_WRITE, AUTO_TAB_CH_SEL,
                            AUTO_TAB_Range_ch1_0})
            Dim(AUTO_TAB, control, !ready);
        Dim(AUTO_TAB, AUTO_TAB_REF_SELECT, !(ready && type != 0));
        Show(AUTO_TAB, AUTO_TAB_STOP, true);
        // The reference is measured and stored like a run: only with both devices idle.
        // Dimmed for good, the stored reference could never be measured from the station.
        for (int control : {AUTO_TAB_GET_REF, AUTO_TAB_WRITE_REF, AUTO_TAB_CURRENT_REF}) {
            Show(AUTO_TAB, control, true);
            Dim(AUTO_TAB, control, !ready);
        }
    } else {
        for (int control : {AUTO_TAB_CALIBRATE, AUTO_TAB_VERIFY, AUTO_TAB_WRITE, AUTO_TAB_STOP,
                            AUTO_TAB_GET_REF, AUTO_TAB_WRITE_REF})
            Show(AUTO_TAB, control, false);
    }

    // "Stop" only while a run is active.
    Dim(AUTO_TAB, AUTO_TAB_STOP, !running);

    // Coefficient table buttons: Write and Read with an idle module, Save and Load also only
    // in the code view, as the spreadsheet exchange works on codes.
    const bool tableUsable = moduleOnline && !reset && !EEPROM_WRITING;
    const bool codesShown = CoeffCodesShown() != 0;
    for (int i = 0; i < 4; ++i)
        Dim(MANU_TAB, UIR.manuButtons[i], !(tableUsable && (i < 2 || codesShown)));

    // Channel mode. In user mode the mode comes from the user options (MODEEE is hidden).
    // The module record is left alone: the acquisition worker or a run that owns the module
    // fills it from the page when it configures a pass.
    const bool idle = moduleOnline && !reset && !running;
    int mode = CH_MODE;
    if (DEFS.userMode) {
        mode = DEFS.userChannelMode;
    } else if (CURRENT_PAGE == 0 && !owned) {
        GetCtrlIndex(MULT_TAB, MULT_TAB_MODEEE, &mode);
    }
    CH_MODE = mode;
    MAX_CH = mode < 2 ? 4 : 8;

    // Channel rows: the first MAX_CH usable while idle.
    for (int c = 0; c < CHANNELS; ++c) {
        if (c < MAX_CH) {
            int ticked = 0;
            GetCtrlVal(MULT_TAB, UIR.chOn[c], &ticked);
            Dim(MULT_TAB, UIR.chOn[c], !idle);
            Dim(MULT_TAB, UIR.range[c], !idle);
            Dim(MULT_TAB, UIR.value[c], !(idle && ticked));
        } else {
            Dim(MULT_TAB, UIR.chOn[c], true);
            Dim(MULT_TAB, UIR.range[c], true);
            Dim(MULT_TAB, UIR.value[c], true);
        }
    }
    for (int control : {UIR.chOnAll, UIR.rangeAll, (int)MULT_TAB_MODEEE, (int)MULT_TAB_REF_MODE})
        Dim(MULT_TAB, control, !idle);
    SetCtrlIndex(MULT_TAB, MULT_TAB_MODEEE, CH_MODE);

    // Serial number field.
    Dim(panelHandle, PANEL_QMB_229_SN, reset);
    if (reset) {
        SetCtrlVal(panelHandle, PANEL_QMB_229_SN, "?????????");
        SetCtrlVal(panelHandle, PANEL_QMB_229_TYPE, "??");
    }

    // Reference selectors need an open module.
    if (!moduleOnline) return;
    Dim(MULT_TAB, MULT_TAB_REF_MODE, false);
    if (type != 0) {
        if (gsOnline && reset) {
            Dim(AUTO_TAB, AUTO_TAB_REF_SELECT, false);
            SetCtrlIndex(AUTO_TAB, AUTO_TAB_REF_SELECT, 2);
        }
        if (!reset) Dim(MANU_TAB, MANU_TAB_REF_VOLTAGE, false);
    } else {
        // An "M3" module has the 5.0 V reference only.
        Dim(AUTO_TAB, AUTO_TAB_REF_SELECT, true);
        Dim(MANU_TAB, MANU_TAB_REF_VOLTAGE, true);
        SetCtrlIndex(AUTO_TAB, AUTO_TAB_REF_SELECT, 1);
        SetCtrlIndex(MANU_TAB, MANU_TAB_REF_VOLTAGE, 1);
    }

    // Factory coefficients tick.
    Dim(MULT_TAB, MULT_TAB_USE_CALIBR_COEFFS, !ShowFactoryCoeffs());
    Show(MULT_TAB, MULT_TAB_USE_CALIBR_COEFFS, ShowFactoryCoeffs());

    // Bridge rows: only an "M1" module takes sensor connections.
    for (int b = 0; b < BRIDGE_CHANNELS; ++b) {
        if (type == 1 && ShowBridgeRows()) {
            int item = 0;
            GetCtrlIndex(MULT_TAB, UIR.bridge[b], &item);
            Dim(MULT_TAB, UIR.bridge[b], false);
            Show(MULT_TAB, UIR.bridge[b], true);
            Show(MULT_TAB, UIR.unbalance[b], true);
            Dim(MULT_TAB, UIR.unbalance[b], item == 0);
        } else if (type == 1) {
            ResetBridgeRow(b, false);
        } else {
            ResetBridgeRow(b, ShowBridgeRows());
        }
    }
}
