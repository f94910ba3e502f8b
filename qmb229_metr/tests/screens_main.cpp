// qmb229_screens DIR: draws the main panel on each of its pages and both options panels as a
// connected metrologist's station would show them, and saves them as PNG files in DIR, so
// the layout can be looked at without a bench (run it under Xvfb or offscreen).
#include "naladka.h"
#include "qmb229log/log_writers.h"
#include "qmb229metr.h"
#include "qmb229metr_callbacks.h"
#include "qmb229metr_ids.h"
#include "qmb229metr_jobs.h"
#include "qmb229metr_state.h"
#include "qmb229settings/PREF_229_file.h"

#include "uirt/uirt.h"
#include "uirt/uirt_test.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Every field starts at zero before the options are set; userMode decides both the calibrator
// option and the user mode flag. Each range gets five evenly spaced points: for a range of -10 to
// 10 they are -10, -5, 0, 5 and 10.
DefsRecord StationDefs(bool userMode) {
    DefsRecord d;
    std::memset(&d, 0, sizeof d);
    d.useCalibrator = userMode ? 0 : 1;
    d.showBridge = 1;
    d.showFactoryCoeffs = 1;
    d.adjustMode = 1;
    d.saveSettings = 1;
    d.writeLog = 1;
    d.autoConnect = 1;
    d.userMode = userMode ? 1 : 0;
    d.indicatorInterval = 500;
    d.userChannelMode = 2;
    d.refIndex = 1;
    d.meterRangeIndex = 4;
    d.sourceRangeIndex = 4;
    d.sourceVoltage = 5.0;
    for (int r = 0; r < RANGES; ++r) {
        d.pointCount[r] = 5;
        for (int j = 0; j < 5; ++j)
            d.points[r][j] = MIN_RANGES[r] + j * (MAX_RANGES[r] - MIN_RANGES[r]) / 4;
        d.classValue[r] = 0.1;
        d.moduleDigits[r] = 4;
        d.maxValue[r] = MAX_RANGES[r];
        d.minValue[r] = MIN_RANGES[r];
        d.maxOffset[r] = 1.0;
        d.minOffset[r] = -1.0;
        d.maxScale[r] = 1.05;
        d.minScale[r] = 0.95;
    }
    for (int &p : d.meterDigits) p = 4;
    d.errorDigits = 3;
    // The stamp is set to the current DEFS_VERSION.
    d.version = DEFS_VERSION;
    return d;
}

// A connected module of type "M1" with the calibrator on: every control in its working state.
void ShowConnected(const DefsRecord &defs) {
    // The globals and panel fields are set directly, with no connect, so the panels look connected
    // without a bench.
    DEFS = defs;
    IsSettingFileInUse = 1;
    FillUirr();
    QMBONLINE = 1;
    QMB_229_ONLINE = 1;
    // The calibrator shows as online only when the settings use it.
    GS08ONLINE = defs.useCalibrator;
    QMB229.moduleType = 1;
    InsertListItem(panelHandle, PANEL_QMB_CRATE, -1, "QMB-W7 #SN0001", 0);
    InsertListItem(panelHandle, PANEL_QMB229_SLOT, -1, "Slot 3", 3);
    SetCtrlVal(panelHandle, PANEL_QMB_229_SN, "229000123");
    SetCtrlVal(panelHandle, PANEL_QMB_229_TYPE, "M1");
    SetCtrlVal(panelHandle, PANEL_QMB229API_VERSION, "1.0.0.0");
    LoadControlState();
    // As at the end of a connect sequence.
    SetCtrlAttribute(panelHandle, PANEL_OPTIONS_BT, ATTR_DIMMED, 0);
    ControlNaladkaButtons(1);
    RFHAllMee();
    // After the jobs are built, channels 1 to 4 are switched on, and the second refresh draws the
    // panel with those switches on.
    JobGenerator();
    for (int c = 0; c < 4; ++c) SetCtrlVal(MULT_TAB, UIR.chOn[c], 1);
    RFHAllMee();
    const char *values[CHANNELS] = {"4.99987", "5.00012", "-0.00031", "9.49950",
                                    " ",       " ",       " ",        " "};
    // Sample readings fill four channels, and the other four get a blank.
    for (int c = 0; c < CHANNELS; ++c) SetCtrlVal(MULT_TAB, UIR.value[c], values[c]);
    if (defs.useCalibrator) SetCtrlVal(MULT_TAB, MULT_TAB_UADC, "5.00003");
    // The same sample lines go to each of log lists 0, 1 and 2.
    for (int list = 0; list < 3; ++list) {
        WRLINMES(list, LOG_TIME, "RESET ALL");
        WRLINMES(list, LOG_TIME, "START QMB229 VERIFICATION");
        WRCOLORLINES(list, VAL_BLACK, 0xC8F0C8,
                     "CH 1   ±10 mV   4.7500   4.7498   -0.002 %   (±0.100 %)  ГОДЕН");
        WRCOLORLINES(list, VAL_WHITE, VAL_RED,
                     "CH 2   ±10 mV   4.7500   4.7812    0.312 %   (±0.100 %)  НЕ ГОДЕН");
        WRLINMES(list, LOG_TIME, "RESET END");
    }
    UirtTestFlush();
}

bool Save(int panel, const std::string &dir, const char *name) {
    UirtTestFlush();
    // There is a 0.2 s pause after the flush and before the capture.
    Delay(0.2);
    std::string path = dir + "/" + name;
    // A nonzero return counts as a failed save, reported on stderr; on success the path is printed
    // on stdout.
    if (SavePanelImage(panel, path.c_str()) != 0) {
        std::fprintf(stderr, "qmb229_screens: %s not written\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace

int main(int argc, char *argv[]) {
    // A missing DIR gives exit code 2, and a failed start of the runtime or panels gives 1.
    if (argc < 2) {
        std::fprintf(stderr, "usage: qmb229_screens DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    if (InitUIRuntime(argc, argv) < 0 || LoadQmb229Panels() < 0) return 1;
    UirtTestScriptPopups(true);
    bool ok = true;

    ShowConnected(StationDefs(false));
    // The adjustment page is made visible here so that it can be captured along with the others.
    SetTabPageAttribute(panelHandle, PANEL_TAB, NALA_PAGE, ATTR_VISIBLE, 1);
    DisplayPanel(panelHandle);
    const char *pages[MAIN_PAGES] = {"main_0_multimeter.png", "main_1_auto.png",
                                     "main_2_manual.png", "main_3_adjust.png"};
    for (int page = 0; page < MAIN_PAGES; ++page) {
        // The active tab and CURRENT_PAGE are set to the same page before each refresh.
        SetActiveTabPage(panelHandle, PANEL_TAB, page);
        CURRENT_PAGE = page;
        RFHAllMee();
        // A failed save does not stop the later ones; any failure makes the exit code 1.
        ok &= Save(panelHandle, dir, pages[page]);
    }

    const char *optionPages[4] = {"pref_0_general.png", "pref_1_format.png", "pref_2_autocal.png",
                                  "pref_3_verification.png"};
    // The options button opens the options panel; its four tabs are saved and the panel is hidden
    // before the user-mode pass.
    UirtTestOperatorClick(panelHandle, PANEL_OPTIONS_BT);
    for (int page = 0; page < 4; ++page) {
        SetActiveTabPage(prefHandle, PANEL_PREF_TAB, page);
        ok &= Save(prefHandle, dir, optionPages[page]);
    }
    HidePanel(prefHandle);

    // The second pass rebuilds the connected state with user-mode settings, and there the options
    // button gives the user-mode options panel.
    ShowConnected(StationDefs(true));
    SetActiveTabPage(panelHandle, PANEL_TAB, MULT_PAGE);
    CURRENT_PAGE = MULT_PAGE;
    SetMainPanelTitle(nullptr);
    RFHAllMee();
    ok &= Save(panelHandle, dir, "main_user_mode.png");
    UirtTestOperatorClick(panelHandle, PANEL_OPTIONS_BT);
    ok &= Save(umprefHandle, dir, "umpr_user_options.png");

    CloseUIRuntime();
    return ok ? 0 : 1;
}
