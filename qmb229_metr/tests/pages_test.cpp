#include "ui_fixture.h"

#include "naladka.h"
#include "qmb229log/log_writers.h"
#include "qmb229metr_acquisition.h"
#include "qmb229metr_run_guard.h"
#include "worker_waits.h"

#include "base/deadline.h"
#include "station_timing.h"

#include <chrono>
#include <thread>

namespace {

using std::chrono::milliseconds;

// Workers that behave like the acquisition workers: run while requested, announce it,
// and (like a worker finishing its current acquisition) take a while to notice a stop.
std::atomic<int> moduleWorkerRuns{0}, calibratorWorkerRuns{0};
std::atomic<int> stopLatencyMs{0};

int FakeModuleWorker(void *) {
    ++moduleWorkerRuns;
    QMB_229_GENERATE = 1;
    while (QMB_229_DOGENERATE) std::this_thread::sleep_for(milliseconds(5));
    std::this_thread::sleep_for(milliseconds(stopLatencyMs));
    QMB_229_GENERATE = 0;
    return 0;
}

int FakeCalibratorWorker(void *) {
    ++calibratorWorkerRuns;
    GS_RECEIVE = 1;
    while (DO_GS_REC) std::this_thread::sleep_for(milliseconds(5));
    std::this_thread::sleep_for(milliseconds(stopLatencyMs));
    GS_RECEIVE = 0;
    return 0;
}

// Device closes record whether a worker still ran when they were called.
std::atomic<int> calibratorCloses{0}, moduleCloses{0}, closedUnderRunningWorker{0};
int FakeSwitchOffCalibrator() {
    ++calibratorCloses;
    if (GS_RECEIVE) ++closedUnderRunningWorker;
    GS08ONLINE = 0;
    return 0;
}
int FakeSwitchOffModule() {
    ++moduleCloses;
    if (QMB_229_GENERATE) ++closedUnderRunningWorker;
    return 0;
}

// A worker that reports an error in a popup as it stops (as the acquisition workers do when
// their stop call fails): whoever waits for it must keep the popup answerable.
int PopupOnStopWorker(void *) {
    QMB_229_GENERATE = 1;
    while (QMB_229_DOGENERATE) std::this_thread::sleep_for(milliseconds(5));
    MessagePopup("Ошибка ", "QMB229_StopAcquisition");
    QMB_229_GENERATE = 0;
    return 0;
}

std::atomic<int> connectCalls{0};
int SlowConnect(int) {
    ++connectCalls;
    std::this_thread::sleep_for(milliseconds(200));
    return 1;
}

class PagesTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        moduleWorkerRuns = calibratorWorkerRuns = 0;
        calibratorCloses = moduleCloses = closedUnderRunningWorker = 0;
        connectCalls = 0;
        stopLatencyMs = 0;
        Devices.moduleRecvWorker = FakeModuleWorker;
        Devices.calibratorRecvWorker = FakeCalibratorWorker;
        Devices.switchOffCalibrator = FakeSwitchOffCalibrator;
        Devices.switchOffModule = FakeSwitchOffModule;
    }
    void TearDown() override {
        QMB_229_DOGENERATE = 0;
        DO_GS_REC = 0;
        UiTest::TearDown();
    }
    void EnterMultimeterPage() {
        SetActiveTabPage(panelHandle, PANEL_TAB, MANU_PAGE);
        CURRENT_PAGE = MANU_PAGE;
        SelectPage(MULT_PAGE);
    }
    static int LineIndex(const std::vector<std::string> &log, const std::string &text) {
        for (std::size_t i = 0; i < log.size(); ++i)
            if (log[i].find(text) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
    void SelectPage(int page) {
        ASSERT_EQ(UirtTestOperatorSelectTab(panelHandle, PANEL_TAB, page), 0);
        EXPECT_EQ(CURRENT_PAGE, page);
    }
};

TEST_F(PagesTest, LeavingTheMultimeterStopsBothWorkersAndReturningRestartsThem) {
    struct Case {
        int moduleOnline, gsOnline, useCalibrator;
        bool moduleWorker, calibratorWorker;
    };
    const Case cases[] = {
        {1, 1, 1, true, true},   {1, 0, 1, true, false}, {0, 1, 1, false, true},
        {1, 1, 0, true, false},  // calibrator not in use: its worker never starts
        {0, 0, 1, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "module " << c.moduleOnline << " gs " << c.gsOnline
                                        << " use " << c.useCalibrator);
        DefsRecord d = MetrologistDefs();
        d.useCalibrator = c.useCalibrator;
        StartWith(d);
        SetActiveTabPage(panelHandle, PANEL_TAB, MANU_PAGE);
        CURRENT_PAGE = MANU_PAGE;
        QMB_229_ONLINE = c.moduleOnline;
        GS08ONLINE = c.gsOnline;
        moduleWorkerRuns = calibratorWorkerRuns = 0;
        stopLatencyMs = 30;

        SelectPage(MULT_PAGE);
        EXPECT_TRUE(WaitFor([&] {
            return (QMB_229_GENERATE == 1) == c.moduleWorker &&
                   (GS_RECEIVE == 1) == c.calibratorWorker;
        }));
        SelectPage(MANU_PAGE);
        // The page change returns only once both workers have ended and their ids are free.
        EXPECT_EQ(QMB_229_GENERATE, 0);
        EXPECT_EQ(GS_RECEIVE, 0);
        EXPECT_EQ(QMB229_RECV_THREAD_HANDLE, 0);
        EXPECT_EQ(GS_RECV_THREAD_HANDLE, 0);
        SelectPage(MULT_PAGE);
        EXPECT_TRUE(WaitFor([&] {
            return (QMB_229_GENERATE == 1) == c.moduleWorker &&
                   (GS_RECEIVE == 1) == c.calibratorWorker;
        }));
        EXPECT_EQ(moduleWorkerRuns, c.moduleWorker ? 2 : 0);
        EXPECT_EQ(calibratorWorkerRuns, c.calibratorWorker ? 2 : 0);
        SelectPage(AUTO_PAGE);
        EXPECT_EQ(QMB_229_GENERATE, 0);
        EXPECT_EQ(GS_RECEIVE, 0);
    }
}

TEST_F(PagesTest, CloseWaitsForTheWorkersBeforeTheDevicesClose) {
    StartWith(MetrologistDefs());
    QMB_229_ONLINE = 1;
    GS08ONLINE = 1;
    EnterMultimeterPage();
    ASSERT_TRUE(WaitFor([] { return QMB_229_GENERATE == 1 && GS_RECEIVE == 1; }));
    stopLatencyMs = 300;
    // A second close arriving while the first one waits is ignored.
    PostDeferredCall([](void *) { UirtTestOperatorCloseBox(panelHandle); }, nullptr);

    ASSERT_EQ(UirtTestOperatorCloseBox(panelHandle), 0);

    EXPECT_EQ(QMB_229_GENERATE, 0);
    EXPECT_EQ(GS_RECEIVE, 0);
    EXPECT_EQ(calibratorCloses, 1);
    EXPECT_EQ(moduleCloses, 1);
    EXPECT_EQ(closedUnderRunningWorker, 0);
    std::vector<std::string> log = LogTexts(AUTO_TAB, AUTO_TAB_LISTTABLE_2);
    int calibratorLine = LineIndex(log, "SWITCH OFF GS-08");
    int moduleLine = LineIndex(log, "SWITCH QMB229 GS-08");
    EXPECT_GE(calibratorLine, 0);
    EXPECT_GT(moduleLine, calibratorLine);
}

// A worker that shows a popup while it stops: the close answers it (no operator is there to),
// keeps its text in the log, and goes on to close the module once the worker has ended.
TEST_F(PagesTest, CloseAnswersThePopupOfAWorkerItWaitsFor) {
    StartWith(MetrologistDefs());
    QMB_229_ONLINE = 1;
    Devices.moduleRecvWorker = PopupOnStopWorker;
    EnterMultimeterPage();
    ASSERT_TRUE(WaitFor([] { return QMB_229_GENERATE == 1; }));
    UirtTestScriptPopups(false);

    ASSERT_EQ(UirtTestOperatorCloseBox(panelHandle), 0);

    UirtTestScriptPopups(true);
    EXPECT_EQ(QMB_229_GENERATE, 0);
    EXPECT_EQ(moduleCloses, 1);
    EXPECT_EQ(closedUnderRunningWorker, 0);
    std::vector<UirtPopupRecord> popups = UirtTestPopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "Ошибка ");
    EXPECT_FALSE(popups[0].fromGuiThread);
    EXPECT_TRUE(popups[0].answeredByClose);
    EXPECT_GE(LineIndex(LogTexts(AUTO_TAB, AUTO_TAB_LISTTABLE_2), "Ошибка  QMB229_StopAcquisition"),
              0);
}

TEST_F(PagesTest, CloseWithoutCalibratorOrModuleClosesNothing) {
    DefsRecord d = MetrologistDefs();
    d.useCalibrator = 0;
    StartWith(d);
    ASSERT_EQ(UirtTestOperatorCloseBox(panelHandle), 0);
    EXPECT_EQ(calibratorCloses, 0);
    EXPECT_EQ(moduleCloses, 0);
}

TEST_F(PagesTest, CloseLetsARunningConnectSequenceFinishFirst) {
    StartWith(MetrologistDefs());
    Devices.connectDevices = SlowConnect;
    ASSERT_EQ(RESETT(0), 1);
    ASSERT_EQ(UirtTestOperatorCloseBox(panelHandle), 0);
    EXPECT_EQ(RESET_NOW, 0);
    EXPECT_EQ(connectCalls, 1);
    EXPECT_EQ(calibratorCloses, 1);
}

// RESET pressed while the close waits for a worker: a connect sequence started then would
// reopen the devices the close is about to switch off.
void PressResetWhileClosing(void *) { UirtTestOperatorClick(panelHandle, PANEL_RESET_SW); }

TEST_F(PagesTest, CloseWaitsForAWorkerWithinItsBoundAndStartsNothingMeanwhile) {
    DefsRecord d = MetrologistDefs();
    d.useCalibrator = 0;
    StartWith(d);
    Devices.connectDevices = SlowConnect;
    QMB_229_ONLINE = 1;
    EnterMultimeterPage();
    ASSERT_TRUE(WaitFor([] { return QMB_229_GENERATE == 1; }));
    // The module's worker takes longer to stop than the close waits.
    stopLatencyMs = 1500;
    const int usualWait = Timing.workerStopWaitMs;
    Timing.workerStopWaitMs = 300;
    UirtTestClearPopups();
    PostDeferredCall(PressResetWhileClosing, nullptr);
    ASSERT_EQ(UirtTestOperatorCloseBox(panelHandle), 0);
    Timing.workerStopWaitMs = usualWait;

    EXPECT_EQ(RESET_NOW, 0);
    EXPECT_EQ(connectCalls, 0);
    // Nothing switched off under a worker still running, and the operator told which.
    EXPECT_EQ(calibratorCloses + moduleCloses, 0);
    const std::vector<UirtPopupRecord> popups = UirtTestPopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].message.find("«приём QMB229» не завершился за 0.3 с"), std::string::npos)
        << popups[0].message;
    EXPECT_GE(LineIndex(LogTexts(AUTO_TAB, AUTO_TAB_LISTTABLE_2), "NOT SWITCHED OFF"), 0);
    ASSERT_TRUE(WaitFor([] { return QMB_229_GENERATE == 0; }));
}

TEST_F(PagesTest, EscOnTheAdjustmentPageRequestsATestStop) {
    StartWith(MetrologistDefs());
    CURRENT_PAGE = MULT_PAGE;
    UirtTestOperatorKey(panelHandle, 0, VAL_ESC_VKEY);
    EXPECT_EQ(IsEscPressed, 0);
    CURRENT_PAGE = NALA_PAGE;
    UirtTestOperatorKey(panelHandle, 0, VAL_ESC_VKEY);
    EXPECT_EQ(IsEscPressed, 1);
}

TEST_F(PagesTest, TwoQuickResetPressesRunOneSequence) {
    DefsRecord d = MetrologistDefs();
    d.adjustMode = 1;
    StartWith(d);
    Devices.connectDevices = SlowConnect;
    ASSERT_EQ(UirtTestOperatorClick(panelHandle, PANEL_RESET_SW), 0);
    ASSERT_EQ(UirtTestOperatorClick(panelHandle, PANEL_RESET_SW), 0);
    ASSERT_TRUE(WaitForConnectSequenceEnd());
    EXPECT_EQ(connectCalls, 1);
    std::vector<std::string> log = LogTexts(AUTO_TAB, AUTO_TAB_LISTTABLE_2);
    ASSERT_GE(log.size(), 2u);
    EXPECT_NE(log[0].find("RESET ALL"), std::string::npos);
    EXPECT_NE(log[1].find("RESET END"), std::string::npos);
    EXPECT_FALSE(UirtTestState(panelHandle, PANEL_OPTIONS_BT).dimmed);
    EXPECT_EQ(UirtTestState(panelHandle, PANEL_RESET_SW).value, "0");
    // Metrologist with the adjustment option: the sequence ends on the adjustment page.
    EXPECT_TRUE(UirtTestTabPageVisible(panelHandle, PANEL_TAB, NALA_PAGE));
    EXPECT_EQ(CURRENT_PAGE, NALA_PAGE);
    EXPECT_EQ(UirtTestState(panelHandle, PANEL_TAB).index, NALA_PAGE);
}

TEST_F(PagesTest, ConnectSequenceStopsTheModuleWorkerAndEndsOnTheRunPage) {
    StartWith(MetrologistDefs());
    QMB_229_ONLINE = 1;
    GS08ONLINE = 1;
    EnterMultimeterPage();
    ASSERT_TRUE(WaitFor([] { return QMB_229_GENERATE == 1 && GS_RECEIVE == 1; }));
    ASSERT_EQ(RESETT(2), 1);
    ASSERT_TRUE(WaitForConnectSequenceEnd());
    EXPECT_EQ(QMB_229_GENERATE, 0);
    EXPECT_EQ(QMB_229_ONLINE, 0);  // level 2 reopens the module (not linked in here)
    // The calibrator stays open at level 2, but its worker belongs to the page left behind:
    // it must not run behind the run buttons.
    EXPECT_EQ(GS_RECEIVE, 0);
    EXPECT_EQ(DO_GS_REC, 0);
    EXPECT_EQ(calibratorCloses, 0);
    EXPECT_EQ(CURRENT_PAGE, AUTO_PAGE);
    std::vector<std::string> log = LogTexts(AUTO_TAB, AUTO_TAB_LISTTABLE_2);
    ASSERT_GE(log.size(), 4u);
    EXPECT_NE(log[0].find("RESET QMB229"), std::string::npos);
    EXPECT_NE(log[1].find("STOP QMB229"), std::string::npos);
    EXPECT_NE(log[2].find("STOP GS-08"), std::string::npos);
}

// Workers scheduled just before a connect sequence whose threads start only once the sequence
// has passed its stop, as under load: each waits while its request stands and no device step
// has begun, then runs as the fake workers do.
constexpr int LATE_START_LIMIT_MS = 5000;
std::atomic<int> deviceStepBegun{0}, lateWorkersPending{0}, stepBesidePendingWorker{0};
template <std::atomic<int> &request, ThreadFunctionPtr body>
int LateWorker(void *) {
    const base::Deadline limit = base::Deadline::afterMs(LATE_START_LIMIT_MS);
    while (request && !deviceStepBegun && !limit.expired())
        std::this_thread::sleep_for(milliseconds(5));
    const int rc = body(nullptr);
    --lateWorkersPending;
    return rc;
}
int DeviceStepNotingPendingWorkers(int) {
    deviceStepBegun = 1;
    if (lateWorkersPending) ++stepBesidePendingWorker;
    return 1;
}

TEST_F(PagesTest, ConnectSequenceStopsWorkersWhoseThreadsHaveNotStartedYet) {
    struct Case {
        const char *name;
        int level;
        bool module, calibrator;
    } cases[] = {
        {"module worker", 2, true, false},
        {"calibrator worker", 2, false, true},
        {"both, closing everything", 0, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartWith(MetrologistDefs());
        SelectPage(AUTO_PAGE);
        QMB_229_ONLINE = c.module;
        GS08ONLINE = c.calibrator;
        deviceStepBegun = stepBesidePendingWorker = 0;
        lateWorkersPending = int(c.module) + int(c.calibrator);
        Devices.moduleRecvWorker = LateWorker<QMB_229_DOGENERATE, FakeModuleWorker>;
        Devices.calibratorRecvWorker = LateWorker<DO_GS_REC, FakeCalibratorWorker>;
        Devices.connectDevices = DeviceStepNotingPendingWorkers;
        SelectPage(MULT_PAGE);
        ASSERT_EQ(QMB_229_DOGENERATE, int(c.module));
        ASSERT_EQ(DO_GS_REC, int(c.calibrator));

        ASSERT_EQ(RESETT(c.level), 1);
        ASSERT_TRUE(WaitForConnectSequenceEnd());
        // No device was closed or opened while a worker could still start on it, and none
        // runs behind the run page the sequence ends on.
        EXPECT_EQ(stepBesidePendingWorker, 0);
        EXPECT_EQ(lateWorkersPending, 0);
        EXPECT_EQ(CURRENT_PAGE, AUTO_PAGE);
        EXPECT_EQ(QMB_229_DOGENERATE, 0);
        EXPECT_EQ(DO_GS_REC, 0);
        EXPECT_EQ(QMB229_RECV_THREAD_HANDLE, 0);
        EXPECT_EQ(GS_RECV_THREAD_HANDLE, 0);
        // Whatever the outcome, no worker of this case outlives it.
        StopWorkerAndRelease(QMB_229_DOGENERATE, QMB229_RECV_THREAD_HANDLE);
        StopWorkerAndRelease(DO_GS_REC, GS_RECV_THREAD_HANDLE);
    }
}

// A calibrator worker stopped before it ever ran a pass (the connect sequence stops one that
// was only scheduled) has read no page: the operator's stored source and meter settings stay.
TEST_F(PagesTest, ACalibratorWorkerStoppedBeforeItsFirstPassKeepsTheStoredSourceSettings) {
    StartWith(MetrologistDefs());
    DEFS.meterRangeIndex = 2;
    DEFS.sourceRangeIndex = 1;
    DEFS.sourceVoltage = 123.5;
    DO_GS_REC = 0;
    EXPECT_EQ(CalibratorRecvWorker(nullptr), 0);
    EXPECT_EQ(DEFS.meterRangeIndex, 2);
    EXPECT_EQ(DEFS.sourceRangeIndex, 1);
    EXPECT_EQ(DEFS.sourceVoltage, 123.5);
    EXPECT_EQ(GS_RECEIVE, 0);
}

TEST_F(PagesTest, ARunOwnsTheModuleAndTheCalibratorUntilItEnds) {
    StartWith(MetrologistDefs());
    Devices.connectDevices = SlowConnect;
    QMB_229_ONLINE = 1;
    GS08ONLINE = 1;
    SelectPage(AUTO_PAGE);
    ASSERT_TRUE(ClaimDevicesForRun(DO_CALLIBRATE));
    RFHAllMee();
    UirtTestFlush();

    // Nothing that closes or reopens the devices can be used or started.
    for (int control : {PANEL_RESET_SW, PANEL_QMB_CRATE, PANEL_QMB229_SLOT})
        EXPECT_TRUE(UirtTestState(panelHandle, control).dimmed) << "control " << control;
    EXPECT_NE(UirtTestOperatorClick(panelHandle, PANEL_RESET_SW), 0);
    for (int level : {0, 1, 2}) EXPECT_EQ(RESETT(level), 0) << "level " << level;
    EXPECT_EQ(RESET_NOW, 0);
    // A second run cannot claim them either.
    std::atomic<int> secondRun{0};
    EXPECT_FALSE(ClaimDevicesForRun(secondRun));

    // The multimeter page waits for the run's end before its workers start.
    SelectPage(MULT_PAGE);
    Delay(0.2);
    EXPECT_EQ(moduleWorkerRuns, 0);
    EXPECT_EQ(calibratorWorkerRuns, 0);
    ReleaseDevicesAfterRun(DO_CALLIBRATE);
    RFHAllMee();
    EXPECT_TRUE(WaitFor([] { return QMB_229_GENERATE == 1 && GS_RECEIVE == 1; }));
    UirtTestFlush();
    for (int control : {PANEL_RESET_SW, PANEL_QMB_CRATE, PANEL_QMB229_SLOT})
        EXPECT_FALSE(UirtTestState(panelHandle, control).dimmed) << "control " << control;
    EXPECT_EQ(connectCalls, 0);

    // A run that ends with another page shown starts nothing.
    SelectPage(AUTO_PAGE);
    moduleWorkerRuns = calibratorWorkerRuns = 0;
    ASSERT_TRUE(ClaimDevicesForRun(DO_CALLIBRATE));
    ReleaseDevicesAfterRun(DO_CALLIBRATE);
    Delay(0.2);
    EXPECT_EQ(moduleWorkerRuns, 0);
    EXPECT_EQ(calibratorWorkerRuns, 0);
}

TEST_F(PagesTest, NoRunOrReferenceMeasurementStartsBesideACalibratorWorker) {
    StartWith(MetrologistDefs());
    QMB_229_ONLINE = 1;
    GS08ONLINE = 1;
    SelectPage(AUTO_PAGE);
    ASSERT_TRUE(StartWorker(FakeCalibratorWorker, DO_GS_REC, GS_RECV_THREAD_HANDLE));
    ASSERT_TRUE(WaitFor([] { return GS_RECEIVE == 1; }));
    const int worker = GS_RECV_THREAD_HANDLE;
    RFHAllMee();
    UirtTestFlush();
    UirtTestClearPopups();

    for (int button : {AUTO_TAB_VERIFY, AUTO_TAB_CALIBRATE}) {
        ASSERT_EQ(UirtTestOperatorClick(AUTO_TAB, button), 0);
        UirtTestFlush();
        EXPECT_EQ(DO_CALLIBRATE, 0) << "button " << button;
    }
    EXPECT_EQ(UirtTestPopups().size(), 2u);
    EXPECT_FALSE(ClaimDevicesForRun(DO_CALLIBRATE));
    ASSERT_EQ(UirtTestOperatorClick(AUTO_TAB, AUTO_TAB_GET_REF), 0);
    EXPECT_EQ(GS_RECV_THREAD_HANDLE, worker);
    EXPECT_EQ(calibratorWorkerRuns, 1);
    HidePanel(RefHandle);
    StopWorkerAndRelease(DO_GS_REC, GS_RECV_THREAD_HANDLE);
}

}  // namespace
