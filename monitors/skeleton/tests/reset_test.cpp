// The reset worker and the crate side against a real crate server and its fault switches.
#include <chrono>
#include <cstring>
#include <thread>

#include <QTimer>

#include <gmock/gmock.h>

#include "monitortesting/monitor_testing.h"
#include "skeleton_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

TEST_F(SkeletonTest, FullResetListsCratesAndSlotsOpensTheFirstModuleAndStartsAcquisition) {
    StartServer();
    ASSERT_TRUE(RunReset(0));

    EXPECT_THAT(Ctrl(SKEL_CRATE).items, ElementsAre("S/N: A-1", "S/N: B-2"));
    EXPECT_FALSE(Ctrl(SKEL_CRATE).dimmed);
    EXPECT_THAT(Ctrl(SKEL_SLOT).items, ElementsAre("SLOT 2", "SLOT 5"));
    EXPECT_FALSE(Ctrl(SKEL_SLOT).dimmed);
    EXPECT_EQ(CrateOnline, 1);
    EXPECT_EQ(QmbOnline, 1);
    EXPECT_EQ(Stub.lastOpenSlot, 2);
    EXPECT_EQ(Ctrl(SKEL_SN).value, "STUB-SLOT-02-XYZ");  // cut at its 16-byte field
    EXPECT_EQ(Stub.workerStarts, 1);
    EXPECT_EQ(QmbDoBusy, 1);
    EXPECT_EQ(ResetNow, 0);
    EXPECT_FALSE(UirtTestPanelVisible(wait_));
    EXPECT_THAT(PopupTitles(), IsEmpty());
}

TEST_F(SkeletonTest, SlotAndCrateLevelsFollowTheRings) {
    StartServer();
    ASSERT_TRUE(RunReset(0));

    // The operator picks the second slot: level 2, the module of that slot; the acquisition is
    // stopped around the change.
    ASSERT_EQ(UirtTestOperatorSetIndex(main_, SKEL_SLOT, 1), 0);
    WaitForReset();
    UirtTestFlush();
    EXPECT_EQ(Stub.lastOpenSlot, 5);
    EXPECT_EQ(QmbOnline, 1);
    EXPECT_EQ(Stub.workerStarts, 2);
    EXPECT_EQ(Stub.closes, 1);

    // The operator picks a crate without the model: level 1, its slots are listed anew, so the
    // slot ring is empty and dimmed and nothing is opened.
    int opens = Stub.opens;
    ASSERT_EQ(UirtTestOperatorSetIndex(main_, SKEL_CRATE, 1), 0);
    WaitForReset();
    UirtTestFlush();
    EXPECT_THAT(Ctrl(SKEL_SLOT).items, IsEmpty());
    EXPECT_TRUE(Ctrl(SKEL_SLOT).dimmed);
    EXPECT_EQ(Stub.opens, opens);
    EXPECT_EQ(QmbOnline, 0);
    EXPECT_EQ(Ctrl(SKEL_SN).value, "");  // no serial of the module closed before
    EXPECT_EQ(QmbBusy, 0);
    EXPECT_THAT(PopupTitles(), IsEmpty());
}

TEST_F(SkeletonTest, ARequestWhileAResetRunsIsDroppedSilently) {
    StartServer();
    ASSERT_TRUE(RunReset(0));
    StopAcquisition(10, true);
    // An acquisition that does not stop holds the next reset in its stop wait.
    QmbBusy = 1;
    ASSERT_EQ(Reset(2), 1);
    EXPECT_EQ(Reset(0), 0);
    EXPECT_EQ(Reset(1), 0);
    EXPECT_EQ(CurTask, 2);
    QmbBusy = 0;
    WaitForReset();
    EXPECT_THAT(PopupTitles(), IsEmpty());
}

TEST_F(SkeletonTest, NoServerIsSilentAndAServerLostLaterIsReportedByTheSlotDiscovery) {
    ASSERT_TRUE(RunReset(0));
    EXPECT_THAT(Ctrl(SKEL_CRATE).items, IsEmpty());
    EXPECT_TRUE(Ctrl(SKEL_CRATE).dimmed);
    EXPECT_EQ(CrateOnline, 0);
    EXPECT_EQ(Stub.opens, 0);
    EXPECT_THAT(PopupTitles(), IsEmpty());

    StartServer();
    ASSERT_TRUE(RunReset(0));
    ASSERT_EQ(QmbOnline, 1);
    ASSERT_NE(Ctrl(SKEL_SN).value, "");
    KillServer();

    // The table keeps the last scan: the ring is rebuilt from it and the crate open fails.
    UirtTestClearPopups();
    ASSERT_TRUE(RunReset(0));
    EXPECT_THAT(Ctrl(SKEL_CRATE).items, ElementsAre("S/N: A-1", "S/N: B-2"));
    ASSERT_THAT(PopupTitles(), ElementsAre("Ошибка QMB_OPEN!"));
    EXPECT_STREQ(Error_String, QMB_GetErrorString(QMB_E_CONNECT));
    EXPECT_EQ(QmbOnline, 0);
    EXPECT_EQ(CrateOnline, 0);  // nothing was found by this reset
    EXPECT_EQ(QmbCnt, 0);
    EXPECT_TRUE(Ctrl(SKEL_SLOT).dimmed);
    EXPECT_EQ(Ctrl(SKEL_SN).value, "");
}

TEST_F(SkeletonTest, ACrateInUseIsStillListedAndItsModulesFound) {
    StartServer();
    ASSERT_TRUE(Admin("refuse-open 1"));
    ASSERT_TRUE(RunReset(0));
    EXPECT_EQ(CrateOnline, 1);
    EXPECT_THAT(Ctrl(SKEL_SLOT).items, ElementsAre("SLOT 2", "SLOT 5"));
    EXPECT_EQ(QmbOnline, 1);
    EXPECT_THAT(PopupTitles(), IsEmpty());
}

TEST_F(SkeletonTest, ModuleOpenInUseFailsOrGoesOnByTheProgramsPolicy) {
    struct Case {
        InUseOpen policy;
        int online;
        int closesAfterOpen;  // the shared open is given back only when it counts as a failure
    };
    for (const Case& c : {Case{InUseOpen::Fails, 0, 1}, Case{InUseOpen::GoesOn, 1, 0}}) {
        SCOPED_TRACE(c.policy == InUseOpen::Fails ? "fails" : "goes on");
        StartServer();
        MonitorModel model = StubModel();
        model.inUseOpen = c.policy;
        model.acquisitionWorker = nullptr;
        MonitorSetup(model);
        // Another client holds the module of slot 2.
        QMBHANDLE other;
        std::memset(&other, 0, sizeof other);
        ASSERT_EQ(QMB_Init(&other), 0);
        std::strcpy(other.crateSerial, "A-1");
        other.channel = 2;
        ASSERT_EQ(QMB_Open(&other), 0);
        UirtTestClearPopups();
        Stub.closes = 0;

        ASSERT_TRUE(RunReset(0));
        ASSERT_THAT(PopupTitles(), ElementsAre("Ошибка STUB_Open!"));
        EXPECT_EQ(UirtTestPopups()[0].message, QMB_GetErrorString(QMB_E_IN_USE));
        EXPECT_EQ(QmbOnline, c.online);
        EXPECT_EQ(Stub.closes, c.closesAfterOpen);
        QMB_Close(&other);
        QmbClose();
        KillServer();
    }
}

TEST_F(SkeletonTest, ModuleOpenFailures) {
    struct Case {
        const char* name;
        int initResult;
        int getConfigResult;
        const char* getConfigTitle;
        std::vector<std::string> popups;
        int opens;
        int online;
    };
    const Case cases[] = {
        // Nothing is opened on a descriptor that did not initialise.
        {"init fails", QMB_E_PARAM, 0, nullptr, {"Ошибка STUB_INIT!"}, 0, 0},
        {"GetConfig ignored", 0, -3, nullptr, {}, 1, 1},
        {"GetConfig checked", 0, -3, "Ошибка STUB_GetConfig!", {"Ошибка STUB_GetConfig!"}, 1, 0},
    };
    StartServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorModel model = StubModel();
        model.getConfigFailedTitle = c.getConfigTitle;
        model.acquisitionWorker = nullptr;
        MonitorSetup(model);
        Stub.initResult = c.initResult;
        Stub.getConfigResult = c.getConfigResult;
        Stub.opens = 0;
        UirtTestClearPopups();
        ASSERT_TRUE(RunReset(0));
        EXPECT_EQ(PopupTitles(), c.popups);
        EXPECT_EQ(Stub.opens, c.opens);
        EXPECT_EQ(QmbOnline, c.online);
        QmbClose();
    }
}

TEST_F(SkeletonTest, ALevelZeroResetWithoutCratesEmptiesTheSlotList) {
    StartServer();
    ASSERT_TRUE(RunReset(0));
    ASSERT_EQ(QmbCnt, 2);
    KillServer();
    std::memset(QmbCrates, 0, sizeof QmbCrates);  // as after a scan of a server with no crate
    int opens = Stub.opens;
    ASSERT_TRUE(RunReset(0));
    EXPECT_EQ(QmbCnt, 0);
    EXPECT_THAT(Ctrl(SKEL_SLOT).items, IsEmpty());
    EXPECT_EQ(Stub.opens, opens);
    EXPECT_EQ(CrateOnline, 0);
}

TEST_F(SkeletonTest, CloseWaitsForARunningResetThenClosesModuleAndCrate) {
    StartServer();
    ASSERT_TRUE(RunReset(0));
    StopAcquisition(10, true);
    // An acquisition that stops only after a while holds the reset, so the close meets it.
    QmbBusy = 1;
    ASSERT_EQ(Reset(0), 1);
    std::thread release([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        QmbBusy = 0;
    });
    MonitorCloseDevices(10);
    release.join();
    EXPECT_EQ(ResetNow, 0);
    EXPECT_EQ(QmbBusy, 0);
    EXPECT_EQ(QmbOnline, 0);
    EXPECT_EQ(CrateOnline, 0);
    EXPECT_TRUE(UirtTestPanelVisible(wait_));
}

TEST_F(SkeletonTest, NothingAskedForDuringTheCloseStartsAWorkerAndTheCloseEnds) {
    StartServer();
    ASSERT_TRUE(RunReset(0));
    ASSERT_EQ(QmbBusy, 1);
    // The worker ends only after the operator's clicks, so they land while the close waits.
    Stub.holdWorker = 1;
    int accepted = -1;
    ASSERT_TRUE(monitortesting::RunWhileClosing([] { EXPECT_TRUE(MonitorCloseDevices(10)); },
                                                [&] {
                                                    EXPECT_TRUE(MonitorClosing());
                                                    accepted = Reset(0) + Reset(1) + Reset(2) +
                                                               StartAcquisition();
                                                    Stub.holdWorker = 0;
                                                }));
    EXPECT_EQ(accepted, 0);
    UirtTestFlush();
    EXPECT_EQ(ResetNow, 0);
    EXPECT_EQ(QmbBusy, 0);
    EXPECT_EQ(QmbOnline, 0);
    EXPECT_EQ(CrateOnline, 0);
    EXPECT_EQ(Stub.workerStarts, 1);
    EXPECT_THAT(PopupTitles(), IsEmpty());

    // Set up anew, the program takes requests again.
    MonitorSetup(StubModel());
    EXPECT_FALSE(MonitorClosing());
    EXPECT_TRUE(RunReset(0));
    EXPECT_EQ(QmbOnline, 1);
}

TEST_F(SkeletonTest, ACloseReportsAWorkerThatDoesNotEndAndStillEnds) {
    StartServer();
    ASSERT_TRUE(RunReset(0));
    Stub.holdWorker = 1;
    EXPECT_FALSE(MonitorCloseDevices(10, 300));
    EXPECT_THAT(PopupTitles(), ElementsAre("Worker did not end"));
    EXPECT_EQ(QmbOnline, 1);  // left to the worker that still uses it
    Stub.holdWorker = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (QmbBusy && std::chrono::steady_clock::now() < until) Delay(0.01);
    EXPECT_EQ(QmbBusy, 0);
    MonitorSetup(StubModel());
}

TEST_F(SkeletonTest, AWorkerWhosePopupWaitsForTheOperatorIsNotTakenForAStuckOne) {
    // The acquisition's stop fails at the close; its popup is read three times the bound.
    StartServer();
    ASSERT_TRUE(RunReset(0));
    Stub.failStop = 1;
    UirtTestScriptPopups(false);
    bool ended = false;
    {
        const UirtTestOperatorReads operatorReads(0.9);
        ended = MonitorCloseDevices(10, 300);
    }
    UirtTestScriptPopups(true);
    EXPECT_TRUE(ended);
    EXPECT_THAT(PopupTitles(), ElementsAre(STUB_STOP_FAILED));  // no "did not end"
    EXPECT_EQ(QmbBusy, 0);
    EXPECT_EQ(QmbOnline, 0);
    EXPECT_EQ(CrateOnline, 0);  // the close went on to the crate
    MonitorSetup(StubModel());
}

// The close waits for a reset whose stop of the acquisition fails: that popup comes up inside the
// close's own wait and is read longer than the bound, and the reset works on after it. Only the
// reset's own time counts, so the close does not report it stuck and closes module and crate.
TEST_F(SkeletonTest, APopupShownInsideTheCloseWaitIsNotCountedAgainstItsBound) {
    StartServer();
    ASSERT_TRUE(RunReset(0));
    Stub.failStop = 1;
    Stub.openPauseMs = 600;  // the reset's own time after the popup, within the bound
    UirtTestScriptPopups(false);
    const double before = PopupWaitSeconds();
    QTimer operatorReads;
    QObject::connect(&operatorReads, &QTimer::timeout, [before] {
        if (PopupWaitSeconds() - before > 2.5) UirtTestAnswerOpenPopup(1);
    });
    operatorReads.start(10);
    ASSERT_EQ(Reset(0), 1);
    const bool ended = MonitorCloseDevices(10, 2000);
    operatorReads.stop();
    UirtTestScriptPopups(true);
    EXPECT_TRUE(ended);
    EXPECT_THAT(PopupTitles(), ElementsAre(STUB_STOP_FAILED));  // no "did not end"
    EXPECT_EQ(QmbOnline, 0);
    EXPECT_EQ(CrateOnline, 0);
    MonitorSetup(StubModel());
}

TEST_F(SkeletonTest, CountedWaitPanelStaysUpUntilTheLastHide) {
    MonitorModel model = StubModel();
    model.waitKind = WaitPanelKind::Counted;
    MonitorSetup(model);
    ShowWait();
    ShowWait();
    HideWait();
    UirtTestFlush();
    EXPECT_TRUE(UirtTestPanelVisible(wait_));
    HideWait();
    UirtTestFlush();
    EXPECT_FALSE(UirtTestPanelVisible(wait_));
    HideWait();  // unmatched: the next show still shows
    ShowWait();
    UirtTestFlush();
    EXPECT_TRUE(UirtTestPanelVisible(wait_));
    HideWait();
}

}  // namespace
