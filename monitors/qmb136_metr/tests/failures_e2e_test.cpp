// QMB136_metr's failure paths end to end, through the switches of the qmbd program: what the
// operator is told (the acquisition's failures are silent but for the stop's), and that the
// module ends closed with its LED off, ready for the next reset.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "ui_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Failures = Qmb136UiTest;

constexpr const char* MODULE = "R3-0001 9";  // the default bench's QMB136

void RunOneRow() {
    SetCtrlVal(TabMult, DUIR.chOn[0], 1);
    SOME_CHANGED(TabMult, -1, EVENT_COMMIT, nullptr, 0, 0);
    SetCtrlVal(TabMult, TABPANEL_SAMPLETIME, 200.0);
}

void Switch(const std::string& command) {
    int status = -1;
    const std::string reply = BenchAdmin(command, &status);
    ASSERT_EQ(status, 0) << command << ": " << reply;
}

TEST_F(Failures, EachAcquisitionStepThatFailsClosesTheModule) {
    struct Case {
        const char* name;
        std::string command;  // switch, sent while the acquisition runs
        bool restart;         // the switch acts when the page makes the acquisition restart
        const char* title;    // popup, or nullptr for a silent failure
        int code;
    };
    const std::string failCommand = std::string("fail-command ") + MODULE + " ";
    const Case cases[] = {
        {"configuration", failCommand + "config-apply 1", true, nullptr, 0},
        {"self-calibration", failCommand + "calibrate 1", true, nullptr, 0},
        {"start", failCommand + "start 1", true, nullptr, 0},
        {"receive", std::string("fail-recv 1 error ") + MODULE, false, nullptr, 0},
        // The module stops sending, its connection staying up: no block comes whole in time.
        {"module silent", std::string("stall ") + MODULE + " 0", false, nullptr, 0},
        {"stop", failCommand + "stop 1", true, "Ошибка QMB136_Stop!", QMB136_E_MODULE},
    };
    RunOneRow();
    monitortesting::PanelAtPopup atPopup(panelHandle, PANEL_QMB136_LED, PANEL_QMB136_SN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UirtTestClearPopups();
        ResetAndWait();
        atPopup.clear();
        ASSERT_EQ(QmbOnline, 1);
        ASSERT_TRUE(WaitForReadings({0}));
        ASSERT_NE(Main(PANEL_QMB136_SN).value, "");
        Switch(c.command);
        // A new frequency restarts the acquisition with a self-calibration.
        if (c.restart) UirtTestOperatorSetVal(TabMult, TABPANEL_FREQ, Value(TABPANEL_FREQ) ^ 1);
        ASSERT_TRUE(WaitFor([] { return QmbBusy == 0; }));
        UirtTestFlush();
        if (c.title) {
            ASSERT_THAT(PopupTitles(), ElementsAre(c.title));
            EXPECT_EQ(UirtTestPopups()[0].message, QMB136_GetErrorString(c.code));
            // The module already closed while the message waits for the operator's OK.
            const auto seen = atPopup.seen();
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].online, 0);
            EXPECT_EQ(seen[0].led, 0);
            EXPECT_EQ(seen[0].serial, "");
        } else {
            EXPECT_THAT(PopupTitles(), IsEmpty());
        }
        EXPECT_EQ(QmbOnline, 0);
        EXPECT_EQ(Main(PANEL_QMB136_LED).value, "0");  // at once, without another redraw
        EXPECT_EQ(Main(PANEL_QMB136_SN).value, "");    // no serial of a closed module
        Switch(std::string("stall ") + MODULE + " off");
    }
    // The module the failures left is usable again after a reset.
    UirtTestClearPopups();
    ResetAndWait();
    EXPECT_TRUE(WaitForReadings({0}));
    EXPECT_THAT(PopupTitles(), IsEmpty());
}

// The bench at the pace of a real module for one test, and at the tests' pace again after it.
class BenchPace {
public:
    explicit BenchPace(double speed) { Switch("speed " + std::to_string(speed)); }
    ~BenchPace() { Switch("speed " + std::to_string(QMB136_TEST_BENCH_SPEED)); }
};

// The bench settings (qmb136_bench_settings): every input, resistance on inputs 2 and 5, whose
// sense inputs 10 and 13 then take no part; a sample time of 1000 ms, so a block holds about two
// seconds of words and its receive waits X = 19 block lengths.
constexpr int SENSE_ROWS[] = {9, 12};
void BenchSettings() {
    Defs.correctionMode = 2;
    Defs.interval = 1;
    ApplyRecordToPage();
    for (int r = 0; r < ChannelCnt; ++r) {
        SetCtrlVal(TabMult, DUIR.chOn[r], 1);
        SetCtrlVal(TabMult, DUIR.mode[r], QMB136_MODE_ITEM_DC);
        SetCtrlVal(TabMult, DUIR.range[r], 0);
    }
    SetCtrlVal(TabMult, DUIR.mode[1], QMB136_MODE_ITEM_R);
    SetCtrlVal(TabMult, DUIR.mode[4], QMB136_MODE_ITEM_R);
    SetCtrlVal(TabMult, DUIR.range[4], 1);
    SOME_CHANGED(TabMult, -1, EVENT_COMMIT, nullptr, 0, 0);
    SetCtrlVal(TabMult, TABPANEL_SAMPLETIME, 1000.0);
}

// How many value fields of the taken rows are dimmed.
int DimmedValues() {
    int dimmed = 0;
    for (int r = 0; r < ChannelCnt; ++r) {
        if (r == SENSE_ROWS[0] || r == SENSE_ROWS[1]) continue;
        if (UirtTestState(TabMult, DUIR.value[r]).dimmed) ++dimmed;
    }
    return dimmed;
}
constexpr int TAKEN_ROWS = QMB136_ROWS - 2;

TEST_F(Failures, AtTheModulesOwnPaceItsValuesStayLiveAndAStallDimsThemLongBeforeTheTimeOut) {
    BenchPace pace(1.0);
    BenchSettings();
    ResetAndWait();
    ASSERT_TRUE(WaitForReadings({0, 15}));
    // Six blocks, about twelve seconds: a module that sends never has its values dimmed, not
    // even while the next block comes or the worker pauses between blocks.
    int dimmedSeen = 0;
    bool staleSeen = false;
    for (int block = 0; block < 6; ++block) {
        SetCtrlVal(TabMult, DUIR.value[0], "");
        SetCtrlVal(TabMult, DUIR.value[15], "");
        UirtTestFlush();
        ASSERT_TRUE(WaitFor([&] {
            dimmedSeen = std::max(dimmedSeen, DimmedValues());
            staleSeen = staleSeen || ValuesStale != 0;
            return !Page(DUIR.value[0]).value.empty() && !Page(DUIR.value[15]).value.empty();
        })) << "block "
            << block;
    }
    EXPECT_EQ(dimmedSeen, 0);
    EXPECT_FALSE(staleSeen);
    // The module stops sending: every value is dimmed while the receive still waits for its
    // block (it would give up only after 19 block lengths).
    Switch(std::string("stall ") + MODULE + " 0");
    ASSERT_TRUE(WaitFor([] { return DimmedValues() == TAKEN_ROWS; }, 60.0));
    EXPECT_EQ(QmbBusy, 1);
    EXPECT_EQ(QmbOnline, 1);
    EXPECT_EQ(Main(PANEL_QMB136_LED).value, "1");
    // Sending again: the next whole block brings the values back to life.
    Switch(std::string("stall ") + MODULE + " off");
    ASSERT_TRUE(WaitFor([] { return DimmedValues() == 0; }, 60.0));
    EXPECT_TRUE(WaitForReadings({0, 15}));
    EXPECT_THAT(PopupTitles(), IsEmpty());
}

TEST_F(Failures, ABlockAcrossAPauseOfTheModuleIsNoReading) {
    // All 16 inputs at 200 ms: blocks of 94 frames, 400 ms of the module's words, whose receive
    // waits 17 block lengths, long after the values are dimmed.
    BenchPace pace(1.0);
    Defs.correctionMode = 2;
    Defs.interval = 1;
    ApplyRecordToPage();
    for (int r = 0; r < ChannelCnt; ++r) SetCtrlVal(TabMult, DUIR.chOn[r], 1);
    SOME_CHANGED(TabMult, -1, EVENT_COMMIT, nullptr, 0, 0);
    SetCtrlVal(TabMult, TABPANEL_SAMPLETIME, 200.0);
    Switch(std::string("input ") + MODULE + " 1 1.0");
    ResetAndWait();
    ASSERT_TRUE(WaitFor([&] { return std::fabs(Reading(0) - 1000.0) < 1.0; }));
    // Every live reading is one input or the other, never a mix of both.
    std::set<std::string> mixed;
    const auto watch = [&] {
        const UirtCtrlState shown = Page(DUIR.value[0]);
        const double v = Reading(0);
        if (!shown.dimmed && std::fabs(v - 1000.0) >= 1.0 && std::fabs(v - 4000.0) >= 1.0)
            mixed.insert(shown.value);
    };
    // The module pauses some frames into a block, until its values are dimmed (two block
    // lengths), and the input changes meanwhile.
    Switch(std::string("stall ") + MODULE + " 30");
    ASSERT_TRUE(WaitFor([&] {
        watch();
        return Page(DUIR.value[0]).dimmed;
    }));
    Switch(std::string("input ") + MODULE + " 1 4.0");
    Switch(std::string("stall ") + MODULE + " off");
    ASSERT_TRUE(WaitFor([&] {
        watch();
        return !Page(DUIR.value[0]).dimmed && std::fabs(Reading(0) - 4000.0) < 1.0;
    }));
    EXPECT_THAT(mixed, IsEmpty());
    EXPECT_EQ(QmbBusy, 1);
}

TEST_F(Failures, ABlockCutShortByAModuleThatStopsSendingIsNeverShown) {
    // The module sends a few frames of the first block (one block holds hundreds), then none.
    RunOneRow();
    SetCtrlVal(TabMult, DUIR.value[0], "");
    Switch(std::string("stall ") + MODULE + " 20");
    ResetAndWait();
    EXPECT_TRUE(WaitFor([] { return QmbBusy == 0; }));
    UirtTestFlush();
    EXPECT_EQ(Page(DUIR.value[0]).value, "");  // the few frames made no reading
    EXPECT_EQ(QmbOnline, 0);
    EXPECT_EQ(Main(PANEL_QMB136_LED).value, "0");
    Switch(std::string("stall ") + MODULE + " off");
}

TEST_F(Failures, AResetShowsNoReadingUntilTheFirstWholeBlockOfTheModuleItOpens) {
    RunOneRow();
    ResetAndWait();
    ASSERT_TRUE(WaitForReadings({0}));
    // The module sends nothing after the reset: what its serial stands over came before it.
    Switch(std::string("stall ") + MODULE + " 0");
    ResetAndWait(2);
    ASSERT_EQ(QmbOnline, 1);
    ASSERT_NE(Main(PANEL_QMB136_SN).value, "");
    EXPECT_EQ(Page(DUIR.value[0]).value, "");
    Switch(std::string("stall ") + MODULE + " off");
    EXPECT_TRUE(WaitForReadings({0}));
    EXPECT_THAT(PopupTitles(), IsEmpty());
}

TEST_F(Failures, CrateAndModuleFailuresOfTheResetAreShown) {
    struct Case {
        const char* name;
        std::string command;
        int level;  // of the reset that meets the failure
        const char* title;
        int code;
        int online;  // the module after it
    };
    const Case cases[] = {
        {"crate list", "fail-crate-list 1", 0, "Ошибка QMB_GetCrates!", QMB_E_SERVER, 0},
        {"module list in use", "refuse-module-list 1", 0, "MODULE IN USE, do not Afraid!",
         QMB_E_IN_USE, 0},
        // The module held elsewhere is taken over (the first refusal goes to the library's look
        // at the crate): shown, and the program goes on with it.
        {"module open in use", "refuse-open 2", 2, "Ошибка QMB136_Open!", QMB_E_IN_USE, 1},
        {"configuration read", std::string("fail-command ") + MODULE + " read-serial 1", 2,
         "Ошибка QMB136_GetConfig!", QMB136_E_NO_ANSWER, 0},  // the serial's words never come
    };
    RunOneRow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(QmbCrates, 0, sizeof QmbCrates);
        ResetAndWait();  // crates and slots listed, the module open
        ASSERT_NE(Main(PANEL_QMB136_SN).value, "");
        StopAcquisition(10, true);
        UirtTestClearPopups();
        Switch(c.command);
        if (c.level == 0) std::memset(QmbCrates, 0, sizeof QmbCrates);
        ResetAndWait(c.level);
        ASSERT_THAT(PopupTitles(), ElementsAre(c.title));
        EXPECT_EQ(UirtTestPopups()[0].message, QMB136_GetErrorString(c.code));
        EXPECT_STREQ(Error_String, QMB136_GetErrorString(c.code));
        EXPECT_EQ(QmbOnline, c.online);
        EXPECT_EQ(Main(PANEL_QMB136_LED).value, c.online ? "1" : "0");
        EXPECT_EQ(Main(PANEL_QMB136_SN).value.empty(), !c.online);
        if (c.online) {
            EXPECT_TRUE(WaitForReadings({0}));
        }
    }
}

TEST_F(Failures, ACrateServerThatGoesAwayTurnsTheModuleOffSilently) {
    RunOneRow();
    ResetAndWait();
    ASSERT_TRUE(WaitForReadings({0}));
    ASSERT_NE(Main(PANEL_QMB136_SN).value, "");
    monitortesting::StopBench();
    ASSERT_TRUE(WaitFor([] { return QmbBusy == 0; }));
    UirtTestFlush();
    EXPECT_THAT(PopupTitles(), IsEmpty());
    EXPECT_EQ(QmbOnline, 0);
    EXPECT_EQ(Main(PANEL_CRATE_LED).value, "0");  // the crate went with its server
    EXPECT_EQ(Main(PANEL_QMB136_LED).value, "0");
    EXPECT_TRUE(Page(DUIR.value[0]).dimmed);
    EXPECT_EQ(Main(PANEL_QMB136_SN).value, "");
    // The next full reset finds no server: the crates of the last listing stay, and opening
    // the chosen one is what fails.
    ResetAndWait();
    EXPECT_THAT(PopupTitles(), ElementsAre("Ошибка QMB_OPEN!"));
    EXPECT_EQ(QmbOnline, 0);
    EXPECT_EQ(Main(PANEL_CRATE_LED).value, "0");  // nothing was found by this reset
    EXPECT_EQ(Main(PANEL_QMB136_LED).value, "0");
    EXPECT_EQ(Main(PANEL_QMB136_SN).value, "");

    // The server back: the next reset reads again.
    UirtTestClearPopups();
    monitortesting::RestartBench();
    ResetAndWait();
    EXPECT_TRUE(WaitForReadings({0}));
    EXPECT_THAT(PopupTitles(), IsEmpty());
}

TEST_F(Failures, AStopFailureTheOperatorReadsAtTheCloseIsNoStuckWorker) {
    // The close stops the acquisition, the stop fails, and its message is read longer than the
    // close's bound: the close waits for the OK and goes on to close the crate.
    RunOneRow();
    ResetAndWait();
    ASSERT_TRUE(WaitForReadings({0}));
    Switch(std::string("fail-command ") + MODULE + " stop 1");
    UirtTestScriptPopups(false);
    {
        const UirtTestOperatorReads operatorReads(0.9);
        EXPECT_TRUE(MonitorCloseDevices(100, 300));
    }
    UirtTestScriptPopups(true);
    UirtTestFlush();
    EXPECT_THAT(PopupTitles(), ElementsAre("Ошибка QMB136_Stop!"));  // no "did not end"
    EXPECT_EQ(QmbBusy, 0);
    EXPECT_EQ(Main(PANEL_QMB136_LED).value, "0");
    EXPECT_EQ(Main(PANEL_CRATE_LED).value, "0");
    Qmb136SetupSkeleton();
    HidePanel(PnlWait);
}

TEST_F(Failures, ResetOrCrateChosenDuringTheCloseIsRefusedAndTheCloseEnds) {
    struct Case {
        const char* name;
        void (*click)();
    };
    const Case cases[] = {
        {"RESET", [] { UirtTestOperatorClick(panelHandle, PANEL_RESET_SW); }},
        {"crate", [] { UirtTestOperatorSetIndex(panelHandle, PANEL_QMB_CRATE, 1); }},
    };
    RunOneRow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Qmb136SetupSkeleton();
        ResetAndWait();
        ASSERT_TRUE(WaitForReadings({0}));
        ASSERT_NO_FATAL_FAILURE(monitortesting::ExpectTheCloseRefusesAClick(
            [] { CVI_MAIN_CALLBACK(panelHandle, EVENT_CLOSE, nullptr, 0, 0); }, c.click));
        HidePanel(PnlWait);
        SetCtrlIndex(panelHandle, PANEL_QMB_CRATE, 0);
    }
}

}  // namespace
