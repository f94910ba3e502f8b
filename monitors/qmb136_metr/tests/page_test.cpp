// The measurement page of QMB136_metr without a module: start values, the redraw rule, the
// all-channels row and the acquisition settings.
#include <gmock/gmock.h>

#include "ui_fixture.h"

// Drives the measurement page of the program inside the test process, through the Qmb136UiTest
// fixture, with no module open or with one only pretended open. It checks what the page shows and
// what reaches the record Defs and the NeedCbr and NeedRestart flags. Operator actions go through
// UirtTestOperatorClick and UirtTestOperatorSetVal, and the page is read only after UirtTestFlush,
// so every check follows a flush. BENCH_KIND tells the fixture to keep the bench in this process.
const monitortesting::BenchKind BENCH_KIND = monitortesting::BenchKind::InProcess;

namespace {

using MeasurementPage = Qmb136UiTest;

TEST_F(MeasurementPage, AFreshStartShowsTheDefaults) {
    EXPECT_EQ(Value(TABPANEL_FREQ), 0);
    EXPECT_EQ(Page(TABPANEL_FREQ).items.at(0), "4000.0");
    EXPECT_EQ(Page(TABPANEL_FREQ).items.at(10), "  5.0");
    EXPECT_EQ(Page(TABPANEL_FREQ).items.size(), 11u);
    EXPECT_EQ(Page(TABPANEL_CORRECTMODE).value, "Initial Calibration");
    EXPECT_EQ(Value(TABPANEL_INTERVAL), 0);
    double sampleTime = 0;
    GetCtrlVal(TabMult, TABPANEL_SAMPLETIME, &sampleTime);
    EXPECT_EQ(sampleTime, 1000.0);
    // Every row starts unchecked and in DC, but rows below 8 list "10V" as their range while the
    // rest list "10B", so the expected text depends on the row.
    for (int r = 0; r < ChannelCnt; ++r) {
        EXPECT_EQ(Value(DUIR.chOn[r]), 0) << r;
        EXPECT_EQ(Page(DUIR.mode[r]).value, "DC") << r;
        EXPECT_EQ(Page(DUIR.range[r]).value, r < 8 ? "10V" : "10B") << r;
    }
    EXPECT_FALSE(Main(PANEL_OPTIONS_BT).dimmed);  // reachable without a module
    // The slot and the acquisition settings stay dimmed because FreshProgram leaves QmbOnline at
    // 0.
    EXPECT_TRUE(Main(PANEL_QMB136_SLOT).dimmed);
    EXPECT_TRUE(Page(TABPANEL_FREQ).dimmed);
    EXPECT_TRUE(Page(TABPANEL_SAMPLETIME).dimmed);
}

TEST_F(MeasurementPage, ResistanceOnAnInputTakesItsSenseRow) {
    PretendModuleOpen(true);
    // Both row 2 and its sense row 10 are checked first, so any dimming of row 10 afterwards comes
    // from row 2's mode.
    ASSERT_EQ(UirtTestOperatorClick(TabMult, DUIR.chOn[2]), 0);
    ASSERT_EQ(UirtTestOperatorClick(TabMult, DUIR.chOn[10]), 0);
    ASSERT_EQ(UirtTestOperatorSetVal(TabMult, DUIR.mode[2], QMB136_MODE_ITEM_R), 0);
    UirtTestFlush();
    // In resistance mode the range ring of row 2 holds only the three resistance ranges, and all
    // four controls of row 10 are dimmed.
    EXPECT_THAT(Page(DUIR.range[2]).items, ::testing::ElementsAre("400 Om", "1200 Om", "4000 Om"));
    for (int control : {DUIR.chOn[10], DUIR.mode[10], DUIR.range[10], DUIR.value[10]})
        EXPECT_TRUE(Page(control).dimmed) << control;
    // The page's change handler also writes the new mode into the record.
    EXPECT_EQ(Defs.channels[2].mode, QMB136_MODE_ITEM_R);

    ASSERT_EQ(UirtTestOperatorSetVal(TabMult, DUIR.mode[2], QMB136_MODE_ITEM_DC), 0);
    UirtTestFlush();
    EXPECT_THAT(Page(DUIR.range[2]).items, ::testing::ElementsAre("10V", "2 V", "0.4V"));
    EXPECT_FALSE(Page(DUIR.chOn[10]).dimmed);
    EXPECT_FALSE(Page(DUIR.value[10]).dimmed);
}

TEST_F(MeasurementPage, CorrectionModeSetsTheIntervalAndTheCalibrationRequest) {
    PretendModuleOpen(true);
    struct Case {
        int mode;
        int intervalBefore;
        int intervalAfter;
        int calibration;
    } cases[] = {{2, 0, 1, 1}, {2, 5, 5, 1}, {1, 3, 0, 1}};
    for (const Case& c : cases) {
        SetCtrlVal(TabMult, TABPANEL_INTERVAL, c.intervalBefore);
        Defs.interval = c.intervalBefore;
        // NeedCbr starts at 0 in each case (1 - 1), so reading 1 afterwards proves the mode change
        // set it; NeedRestart is cleared for the same reason.
        NeedCbr = 1 - c.calibration;
        NeedRestart = 0;
        ASSERT_EQ(UirtTestOperatorSetVal(TabMult, TABPANEL_CORRECTMODE, c.mode), 0);
        UirtTestFlush();
        EXPECT_EQ(Defs.correctionMode, c.mode);
        EXPECT_EQ(Defs.interval, c.intervalAfter) << c.mode;
        EXPECT_EQ(Value(TABPANEL_INTERVAL), c.intervalAfter) << c.mode;
        EXPECT_EQ(NeedCbr, c.calibration) << c.mode;
        EXPECT_EQ(NeedRestart, 1);
    }
}

TEST_F(MeasurementPage, FrequencyAndIntervalGoStraightIntoTheRecord) {
    PretendModuleOpen(true);
    ASSERT_EQ(UirtTestOperatorSetVal(TabMult, TABPANEL_FREQ, 3), 0);
    UirtTestFlush();
    EXPECT_EQ(Defs.freqIndex, 3);
    // A new frequency index goes into Defs.freqIndex and asks for a calibration.
    EXPECT_EQ(NeedCbr, 1);
    // Cleared so the next check sees only what the interval change does.
    NeedCbr = 0;
    ASSERT_EQ(UirtTestOperatorSetVal(TabMult, TABPANEL_INTERVAL, 7), 0);
    UirtTestFlush();
    EXPECT_EQ(Defs.interval, 7);
    EXPECT_EQ(NeedCbr, 0);  // an interval alone needs no new calibration
    EXPECT_EQ(NeedRestart, 1);
}

TEST_F(MeasurementPage, TheAllChannelsRowSetsTheRowsAndFollowsThem) {
    PretendModuleOpen(true);
    ASSERT_EQ(UirtTestOperatorClick(TabMult, TABPANEL_CHANNEL_ON_ALL), 0);  // unchecked by the rows
    UirtTestFlush();
    // Clicking the unchecked all-channels box checks every row.
    for (int r = 0; r < ChannelCnt; ++r) EXPECT_EQ(Value(DUIR.chOn[r]), 1) << r;
    ASSERT_EQ(UirtTestOperatorSetVal(TabMult, TABPANEL_MODE_CH_ALL, QMB136_MODE_ITEM_R), 0);
    UirtTestFlush();
    EXPECT_EQ(Page(DUIR.mode[7]).value, "R");
    EXPECT_EQ(Page(DUIR.mode[8]).value, "DC");     // inputs 9-16 have no resistance mode
    EXPECT_TRUE(Page(DUIR.chOn[8]).dimmed);        // and serve inputs 1-8 now
    EXPECT_EQ(Value(TABPANEL_CHANNEL_ON_ALL), 1);  // dimmed rows take no part
    ASSERT_EQ(UirtTestOperatorSetVal(TabMult, TABPANEL_R_RANGE_CH_ALL, 2), 0);
    UirtTestFlush();
    // Index 2 of the resistance ring is "4000 Om", and the all-row writes that index into the
    // record for row 0 as well.
    EXPECT_EQ(Page(DUIR.range[0]).value, "4000 Om");
    EXPECT_EQ(Defs.channels[0].range, 2);
    // Unchecking one live row unchecks the all-channels box, so the box follows the rows.
    ASSERT_EQ(UirtTestOperatorClick(TabMult, DUIR.chOn[3]), 0);
    UirtTestFlush();
    EXPECT_EQ(Value(TABPANEL_CHANNEL_ON_ALL), 0);
}

TEST_F(MeasurementPage, NestedWaitsKeepThePanelUpUntilTheLast) {
    // ShowWait and HideWait nest: after two shows, one hide leaves PnlWait visible and only the
    // second hide removes it.
    ShowWait();
    ShowWait();
    HideWait();
    UirtTestFlush();
    EXPECT_TRUE(UirtTestPanelVisible(PnlWait));
    HideWait();
    UirtTestFlush();
    EXPECT_FALSE(UirtTestPanelVisible(PnlWait));
}

}  // namespace
