// Every failure path of the monitor through the simulator's switches: what the operator is
// told, and that the module ends closed with the worker stopped.
#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_fixture.h"
#include "monitortesting/monitor_testing.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Failures = Qmb46BenchTest;

std::string Crate2(const std::string& command, const std::string& args) {
    return command + " " + BENCH_CRATE + " 2 " + args;
}

TEST_F(Failures, EachAcquisitionStepThatFailsClosesTheModuleWithItsMessage) {
    struct Case {
        const char* name;
        std::string command;  // admin switch, sent while the acquisition runs
        bool restart;         // the switch acts when a page change restarts the acquisition
        const char* title;
        int code;
        bool dimmedFirst = false;  // the values were dimmed before the receive gave up
    };
    const std::string rateNoClockGives = "";  // no switch: the rate ring offers 0 Hz instead
    const Case cases[] = {
        {"receive", std::string("fail-recv 1 error ") + BENCH_CRATE + " 2", false,
         "Ошибка QMB_Recv!", QMB_E_SERVER},
        {"data tags", Crate2("corrupt-tag", "1"), false, "Ошибка QMB46_ProcessData!", QMB46_E_TAG},
        {"configuration", Crate2("fail-command", "set-prescaler 1"), true, "Ошибка QMB46_SetADC!",
         QMB46_E_FAULT},
        {"start", Crate2("fail-command", "start 1"), true, "Ошибка QMB46_Start!", QMB46_E_FAULT},
        {"stop", Crate2("fail-command", "stop 1"), true, "Ошибка QMB46_Stop!", QMB46_E_FAULT},
        // The module stops sending, its connection staying up: no block comes whole in time.
        {"module silent", Crate2("stall", "0"), false, "Ошибка QMB_Recv!", QMB46_E_NO_ANSWER, true},
        // Last: the rate ring keeps the item it gets.
        {"rate", rateNoClockGives, true, "Ошибка QMB46_FindAdcFreqParams!", QMB46_E_FREQ},
    };
    EnableRows({{0, MODE_DC}, {1, MODE_AC}});
    monitortesting::PanelAtPopup atPopup(panelHandle, PANEL_QMB46_LED, PANEL_QMB46_SN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UirtTestClearPopups();
        atPopup.clear();
        ASSERT_TRUE(RunsAfterFullReset());
        ASSERT_TRUE(WaitForBlocks({0}, 1));
        ASSERT_NE(Main(PANEL_QMB46_SN).value, "");
        if (c.command.empty()) {
            InsertListItem(MULT_TAB, TABPANEL_MULT_FREQ, -1, "0", 0.0);
            SetCtrlIndex(MULT_TAB, TABPANEL_MULT_FREQ, 3);
        } else {
            ASSERT_TRUE(Admin(c.command));
        }
        if (c.restart) NeedRestart = 1;  // as a page change does
        ASSERT_TRUE(WaitFor([] { return QmbBusy == 0; }));
        UirtTestFlush();
        EXPECT_FALSE(UirtTestPanelVisible(WAIT_PANEL));
        ASSERT_THAT(PopupTitles(), ElementsAre(c.title));
        EXPECT_EQ(UirtTestPopups()[0].message, QMB46_GetErrorString(c.code));
        EXPECT_STREQ(Error_String, QMB46_GetErrorString(c.code));
        EXPECT_EQ(QmbOnline, 0);
        EXPECT_EQ(Main(PANEL_QMB46_LED).value, "0");  // the worker's own redraw
        EXPECT_EQ(Main(PANEL_QMB46_SN).value, "");    // no serial of a closed module
        EXPECT_TRUE(Page(DUIR.value[0]).dimmed);
        EXPECT_EQ(ValuesStale, c.dimmedFirst ? 1 : 0);
        EXPECT_EQ(Main(PANEL_QMB_LED).value, "1");  // the crate server still answers
        // Already so while the message waits for the operator's OK.
        const auto seen = atPopup.seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].online, 0);
        EXPECT_EQ(seen[0].led, 0);
        EXPECT_EQ(seen[0].serial, "");
        ASSERT_TRUE(Admin(Crate2("stall", "off")));
    }
}

TEST_F(Failures, ABlockCutShortByAModuleThatStopsSendingIsNeverShown) {
    // 40 Hz on input 1; the module stalls a few frames into a block (one block holds 20000).
    ASSERT_TRUE(Admin(Crate2("signal", "1 0 1 40 0")));
    EnableRows({{0, MODE_AC}});
    ASSERT_TRUE(RunsAfterFullReset());
    ASSERT_TRUE(WaitForBlocks({0}, 2));
    ASSERT_NEAR(std::stod(SecondText(0)), 40.0, 0.5);
    SetCtrlVal(MULT_TAB, DUIR.freq[0], "");
    ASSERT_TRUE(Admin(Crate2("stall", "50")));
    ASSERT_TRUE(WaitFor([] { return QmbBusy == 0; }));
    ASSERT_THAT(PopupTitles(), ElementsAre("Ошибка QMB_Recv!"));
    EXPECT_EQ(UirtTestPopups()[0].message, QMB46_GetErrorString(QMB46_E_NO_ANSWER));
    // Nothing, or the whole block that the stall did not cut.
    const std::string shown = SecondText(0);
    if (!shown.empty()) {
        EXPECT_NEAR(std::stod(shown), 40.0, 0.5) << shown;
    }
    EXPECT_EQ(QmbOnline, 0);
}

TEST_F(Failures, ListFailuresAreShownAndNothingIsOpened) {
    struct Case {
        const char* name;
        const char* command;
        const char* title;
        int code;
    };
    const Case cases[] = {
        {"crate list", "fail-crate-list 1", "Ошибка QMB_GetCrates!", QMB_E_SERVER},
        {"module list in use", "refuse-module-list 1", "MODULE IN USE, do not Afraid!",
         QMB_E_IN_USE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(QmbCrates, 0, sizeof QmbCrates);
        UirtTestClearPopups();
        ASSERT_TRUE(Admin(c.command));
        ASSERT_EQ(Reset(0), 1);
        WaitForReset();
        ASSERT_THAT(PopupTitles(), ElementsAre(c.title));
        EXPECT_EQ(UirtTestPopups()[0].message, QMB_GetErrorString(c.code));
        EXPECT_EQ(QmbOnline, 0);
        EXPECT_EQ(QmbBusy, 0);
    }
}

TEST_F(Failures, AModuleHeldByAnotherClientIsNotOpened) {
    QMB46HANDLE other;
    std::memset(&other, 0, sizeof other);
    ASSERT_EQ(QMB46_Init(&other), 0);
    QMBHANDLE address;
    std::memset(&address, 0, sizeof address);
    ASSERT_EQ(QMB_Init(&address), 0);
    ASSERT_EQ(QMB46_Open(&other, address.serverAddress, address.serverPort, BENCH_CRATE, 2), 0);

    ASSERT_EQ(Reset(0), 1);
    WaitForReset();
    ASSERT_THAT(PopupTitles(), ElementsAre("Ошибка QMB_INIT!"));
    EXPECT_EQ(UirtTestPopups()[0].message, "module in use");
    EXPECT_EQ(QmbOnline, 0);
    EXPECT_EQ(QmbBusy, 0);
    QMB46_Close(&other);

    // Given back, the module opens at the next reset of its slot.
    UirtTestClearPopups();
    ASSERT_TRUE(Reset(2));
    WaitForReset();
    EXPECT_EQ(QmbOnline, 1);
    EXPECT_THAT(PopupTitles(), IsEmpty());
}

TEST_F(Failures, ASlotChangeShowsNoReadingOfTheModuleBeforeUnderTheNewSerial) {
    EnableRows({{0, MODE_AC}});
    ASSERT_TRUE(RunsAfterFullReset());
    ASSERT_TRUE(WaitForBlocks({0}, 1));
    const std::string before = Main(PANEL_QMB46_SN).value;
    // The module of slot 4 sends nothing yet: what its serial stands over is not its own.
    ASSERT_TRUE(Admin(std::string("stall ") + BENCH_CRATE + " 4 0"));
    ASSERT_EQ(UirtTestOperatorSetIndex(panelHandle, PANEL_QMB46_SLOT, 1), 0);
    WaitForReset();
    UirtTestFlush();
    ASSERT_EQ(QmbOnline, 1);
    ASSERT_NE(Main(PANEL_QMB46_SN).value, before);
    EXPECT_EQ(ValueText(0), "");
    EXPECT_EQ(SecondText(0), "");
    // Its first whole block fills them.
    ASSERT_TRUE(Admin(std::string("stall ") + BENCH_CRATE + " 4 off"));
    EXPECT_TRUE(WaitForBlocks({0}, 1));
    EXPECT_THAT(PopupTitles(), IsEmpty());
}

TEST_F(Failures, ACrateInUseIsListedAndItsModuleOpened) {
    ASSERT_TRUE(Admin("refuse-open 1"));
    EnableRows({{0, MODE_DC}});
    ASSERT_TRUE(RunsAfterFullReset());
    EXPECT_EQ(Main(PANEL_QMB_LED).value, "1");
    EXPECT_THAT(Main(PANEL_QMB46_SLOT).items, ElementsAre("SLOT 2", "SLOT 4"));
    EXPECT_THAT(PopupTitles(), IsEmpty());
}

TEST_F(Failures, AFailedIdentityQueryAfterTheOpenIsIgnored) {
    ASSERT_TRUE(Admin(Crate2("fail-command", "read-id 2")));
    EnableRows({{0, MODE_DC}});
    ASSERT_TRUE(RunsAfterFullReset());
    EXPECT_THAT(PopupTitles(), IsEmpty());
}

TEST_F(Failures, AServerThatGoesAwayEndsTheAcquisitionWithTheReceiveMessage) {
    EnableRows({{0, MODE_DC}});
    ASSERT_TRUE(RunsAfterFullReset());
    ASSERT_TRUE(WaitForBlocks({0}, 1));  // receiving, past the start
    ASSERT_NE(Main(PANEL_QMB46_SN).value, "");
    StopServer();
    ASSERT_TRUE(WaitFor([] { return QmbBusy == 0; }));
    ASSERT_THAT(PopupTitles(), ElementsAre("Ошибка QMB_Recv!"));
    EXPECT_EQ(UirtTestPopups()[0].message, QMB46_GetErrorString(QMB_E_DISCONNECTED));
    EXPECT_EQ(QmbOnline, 0);
    EXPECT_EQ(Main(PANEL_QMB_LED).value, "0");  // the crate went with its server
    EXPECT_EQ(Main(PANEL_QMB46_LED).value, "0");
    EXPECT_EQ(Main(PANEL_QMB46_SN).value, "");
    EXPECT_TRUE(Page(DUIR.value[0]).dimmed);
    // The next full reset finds no server: silent, the last scan's crates stay listed and the
    // crate open reports the failure. No LED is green: nothing was found.
    UirtTestClearPopups();
    ASSERT_EQ(Reset(0), 1);
    WaitForReset();
    UirtTestFlush();
    EXPECT_THAT(PopupTitles(), ElementsAre("Ошибка QMB_OPEN!"));
    EXPECT_EQ(Main(PANEL_QMB_LED).value, "0");
    EXPECT_EQ(Main(PANEL_QMB46_LED).value, "0");
    EXPECT_EQ(Main(PANEL_QMB46_SN).value, "");
    EXPECT_TRUE(Main(PANEL_QMB_CRATE).dimmed);
}

// The window closed while a full reset waits on an acquisition that a muted server starves: the
// acquisition's failure popup comes up during the close, which answers it at once (no operator
// reads it) instead of spending its bound on it. No worker is reported stuck, and the close
// closes the module and the crate.
TEST_F(Failures, ACloseDuringAResetOverAMutedServerAnswersThePopupsAndCloses) {
    EnableRows({{0, MODE_DC}});
    ASSERT_TRUE(RunsAfterFullReset());
    ASSERT_TRUE(WaitForBlocks({0}, 1));
    ASSERT_TRUE(Admin("mute on"));
    UirtTestClearPopups();
    ASSERT_EQ(Reset(0), 1);       // RESET switched on and off
    SetMainPanel(panelHandle);    // as the program's UI loop has it
    UirtTestScriptPopups(false);  // no operator: a popup that waited for one would hang here
    ASSERT_EQ(UirtTestOperatorCloseBox(panelHandle), 0);
    UirtTestScriptPopups(true);
    SetMainPanel(0);
    UirtTestForgetClose();
    HidePanel(WAIT_PANEL);

    for (const UirtPopupRecord& p : UirtTestPopups()) {
        EXPECT_NE(p.title, "Worker did not end") << p.message;
        EXPECT_TRUE(p.answeredByClose) << p.title;
    }
    EXPECT_EQ(ResetNow, 0);
    EXPECT_EQ(QmbBusy, 0);
    EXPECT_EQ(QmbOnline, 0);
    EXPECT_EQ(CrateOnline, 0);
    ASSERT_TRUE(Admin("mute off"));
}

TEST_F(Failures, ResetOrSlotChosenDuringTheCloseIsRefusedAndTheCloseEnds) {
    struct Case {
        const char* name;
        void (*click)();
    };
    const Case cases[] = {
        {"RESET", [] { UirtTestOperatorClick(panelHandle, PANEL_RESET_SW); }},
        {"slot", [] { UirtTestOperatorSetIndex(panelHandle, PANEL_QMB46_SLOT, 1); }},
    };
    EnableRows({{0, MODE_DC}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Qmb46SetupSkeleton();
        ASSERT_TRUE(RunsAfterFullReset());
        ASSERT_TRUE(WaitForBlocks({0}, 1));
        ASSERT_NO_FATAL_FAILURE(monitortesting::ExpectTheCloseRefusesAClick(
            [] { CVI_MAIN_CALLBACK(panelHandle, EVENT_CLOSE, nullptr, 0, 0); }, c.click));
        HidePanel(WAIT_PANEL);
    }
}

}  // namespace
