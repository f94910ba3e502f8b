/*
 * A global test environment starts the UI run-time once and loads the panels before any test runs.
 * UiTest then gives each test a clean slate: SetUp clears popups, the device entries and the
 * QMB229 record, and StartWith zeroes the shared flags and sets the page and channel controls back
 * to their start-up values. TearDown waits for any connect sequence and for generation and
 * reception to stop, so no worker outlives its test. The wait helpers poll by processing events,
 * and WaitForWorkerReturn blocks on a thread-pool function by its id.
 */
#include "ui_fixture.h"

#include "naladka.h"
#include "qmb229log/log_writers.h"

#include <cstring>

namespace {

class UiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static char name[] = "qmb229_ui_test";
        static char *argv[] = {name, nullptr};
        static int argc = 1;
        ASSERT_EQ(InitUIRuntime(argc, argv), 0);
        UirtTestScriptPopups(true);
        ASSERT_EQ(LoadQmb229Panels(), 0);
    }
    void TearDown() override { CloseUIRuntime(); }
};

// Registered during static initialisation, so the environment is in place before main runs the
// tests; gtest owns the object and deletes it.
const auto *const environment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

// Zeroes every listed shared flag, including RESET_NOW, CURRENT_PAGE and CLOSING, because these
// are process-wide and an earlier test may have left any of them set. CH_MODE 2 goes with MAX_CH
// 8.
void ResetFlags() {
    for (std::atomic<int> *flag :
         {&RESET_NOW, &MODE, &QMBONLINE, &QMB_229_ONLINE, &GS08ONLINE, &QMB_229_DOGENERATE,
          &QMB_229_GENERATE, &DO_GS_REC, &GS_RECEIVE, &DO_INDIKATE, &NEED_RESTART, &DO_CALLIBRATE,
          &NEED_TO_STOP_ATO_PROCESS, &CURRENT_PAGE, &CLOSING, &IsEscPressed})
        *flag = 0;
    UirtTestForgetClose();
    CH_MODE = 2;
    MAX_CH = 8;
}

}  // namespace

DefsRecord MetrologistDefs() {
    DefsRecord d;
    // Zeroing first means every field not set below is 0, which the startup tests rely on when
    // they change just one or two fields.
    std::memset(&d, 0, sizeof d);
    d.useCalibrator = 1;
    d.showBridge = 1;
    d.showFactoryCoeffs = 1;
    d.saveSettings = 1;
    d.indicatorInterval = 200;
    d.userChannelMode = 2;
    d.version = DEFS_VERSION;
    return d;
}

std::vector<std::string> LogTexts(int panel, int control) {
    UirtTestFlush();
    std::vector<std::string> texts;
    // Rows are numbered from 1, and the text is read from column 1 only.
    int rows = UirtTestTableRowCount(panel, control);
    for (int r = 1; r <= rows; ++r)
        texts.push_back(UirtTestCellState(panel, control, MakePoint(1, r)).text);
    return texts;
}

void UiTest::SetUp() {
    UirtTestClearPopups();
    Devices = DeviceEntries{};
    // The module record is cleared so that no serial number, type or online data carries over from
    // an earlier test.
    std::memset(&QMB229, 0, sizeof QMB229);
}

void UiTest::TearDown() {
    // No connect sequence may outlive its test.
    EXPECT_TRUE(WaitForConnectSequenceEnd());
    // Waits up to 5 s for generation and GS reception to stop; the result is not checked, so a
    // slow stop does not fail the test.
    WaitFor([] { return QMB_229_GENERATE == 0 && GS_RECEIVE == 0; }, 5.0);
    HidePanel(prefHandle);
    HidePanel(umprefHandle);
    SetLogScreen(nullptr);
    SetSettingsDirectory("");
    UirtTestFlush();
}

void UiTest::StartWith(const DefsRecord &defs, int settingsFileInUse) {
    ResetFlags();
    DEFS = defs;
    IsSettingFileInUse = settingsFileInUse;
    // A negative MULT_TAB means the page handles are not filled yet; FillUirr has to run before
    // the SetCtrl calls below can address that page.
    if (MULT_TAB < 0) FillUirr();  // page handles for the resets below
    SetActiveTabPage(panelHandle, PANEL_TAB, MULT_PAGE);
    for (int page = 0; page < MAIN_PAGES; ++page)
        SetTabPageAttribute(panelHandle, PANEL_TAB, page, ATTR_VISIBLE, 1);
    SetCtrlAttribute(MULT_TAB, MULT_TAB_MODEEE, ATTR_VISIBLE, 1);
    SetCtrlIndex(MULT_TAB, MULT_TAB_MODEEE, 2);
    // FillUirr runs again once the mode control is at index 2, so UIR matches the controls used
    // below.
    FillUirr();
    // Controls keep what an earlier test left in them; start from a fresh program's state.
    SetCtrlVal(MULT_TAB, UIR.chOnAll, 0);
    for (int c = 0; c < CHANNELS; ++c) {
        SetCtrlVal(MULT_TAB, UIR.chOn[c], 0);
        SetCtrlIndex(MULT_TAB, UIR.range[c], 0);
    }
    SetCtrlIndex(MULT_TAB, UIR.rangeAll, 0);
    ClearListTable(0);
    ClearListTable(1);
    RFHAllMee();
    UirtTestFlush();
}

bool WaitForWorkerReturn(const std::atomic<int> &functionId, double timeoutS) {
    const int worker = functionId;
    // A worker id of 0 or less means no pool function is running, so there is nothing to wait for.
    // The timeout is passed in milliseconds, and a result of 0 or more counts as completion.
    return worker <= 0 ||
           CmtWaitForThreadPoolFunctionCompletionTimeout(DEFAULT_THREAD_POOL_HANDLE, worker,
                                                         static_cast<int>(timeoutS * 1000)) >= 0;
}

bool WaitForConnectSequenceEnd(double timeoutS) {
    // Each step may use the whole timeoutS, so the total can reach twice that value, for example
    // 20 s with the default 10.
    if (!WaitFor([] { return RESET_NOW == 0; }, timeoutS)) return false;
    if (!WaitForWorkerReturn(RESET_THREAD_HANDLE, timeoutS)) return false;
    UirtTestFlush();
    return true;
}

LinkLedsAtPopup::LinkLedsAtPopup()
    : UirtAtEachPopup([](const UirtPopupRecord &r) {
          Seen seen;
          seen.message = r.message;
          GetCtrlVal(panelHandle, PANEL_GS08_LED, &seen.gs08);
          GetCtrlVal(panelHandle, PANEL_QMB_LED, &seen.crate);
          GetCtrlVal(panelHandle, PANEL_QMB229_LED, &seen.module);
          return seen;
      }) {}
