/*
 * Tests the refresh that sets the visibility, dimming and values of panel controls from the
 * settings record and the global online, reset and run flags. The state table has one row per
 * case. Each row sets the record flags, starts the panel with StartWith, sets the globals and
 * calls RFHAllMee, then flushes and reads each control through UirtTestState. Other tests cover
 * the channel mode limiting the usable channels and operator changes through the callbacks: bridge
 * ring, all-channel copying and reference mode. The last two check which pages are shown, and the
 * main panel title, for user mode and for metrologist mode.
 */
#include "ui_fixture.h"

namespace {

using RfhTest = UiTest;

// The inputs are 0 or 1 flags except moduleType, which takes 0, 1 or 2 in the table; the expected
// fields are read as true only when they equal 1.
struct StateCase {
    const char *name;
    // inputs
    int userMode, useCalibrator, gsOnline, moduleOnline, moduleType, resetNow, runActive,
        showBridge;
    // expected (1 = yes)
    int ledVisible, calCtrlVisible, calCtrlDimmed, calibrateVisible, calibrateDimmed, stopDimmed;
    int readDimmed, ch1Dimmed, bridgeVisible, bridgeDimmed, factoryVisible, refSelectDimmed;
};

// clang-format off
const StateCase kCases[] = {
//  name                      user cal gs mod type reset run bridge | led calV calD calibV calibD stopD readD ch1D brV brD facV refD
    {"ready M1",                 0, 1, 1, 1,  1,   0,   0,  1,      1,  1,   0,   1,     0,     1,    0,    0,   1,  0,  1,   0},
    {"no calibrator",            0, 0, 0, 1,  1,   0,   0,  1,      0,  0,   1,   0,     1,     1,    0,    0,   1,  0,  1,   1},
    {"calibrator offline",       0, 1, 0, 1,  1,   0,   0,  1,      1,  1,   1,   1,     1,     1,    0,    0,   1,  0,  1,   1},
    {"M3 module",                0, 1, 1, 1,  0,   0,   0,  1,      1,  1,   0,   1,     0,     1,    0,    0,   1,  1,  1,   1},
    {"M2 without bridge option", 0, 1, 1, 1,  2,   0,   0,  0,      1,  1,   0,   1,     0,     1,    0,    0,   0,  1,  1,   0},
    {"M1 without bridge option", 0, 1, 1, 1,  1,   0,   0,  0,      1,  1,   0,   1,     0,     1,    0,    0,   0,  1,  1,   0},
    {"connecting",               0, 1, 1, 0,  1,   1,   0,  1,      1,  1,   1,   1,     1,     1,    1,    1,   1,  1,  1,   1},
    {"run active",               0, 1, 1, 1,  1,   0,   1,  1,      1,  1,   0,   1,     1,     0,    0,    1,   1,  0,  1,   1},
    {"no module",                0, 1, 1, 0,  1,   0,   0,  1,      1,  1,   0,   1,     1,     1,    1,    1,   1,  1,  1,   1},
    {"user mode",                1, 0, 0, 1,  1,   0,   0,  1,      0,  0,   1,   0,     1,     1,    0,    0,   0,  1,  0,   1},
};
// clang-format on

TEST_F(RfhTest, StateTableOverTheFlags) {
    // SCOPED_TRACE adds the row name to every failure inside the loop, so a mismatch points at its
    // case.
    for (const StateCase &c : kCases) {
        SCOPED_TRACE(c.name);
        // The record flags go in before StartWith, and the global flags are set after it, so the
        // values the refresh reads are the row's own.
        DefsRecord d = MetrologistDefs();
        d.userMode = c.userMode;
        d.useCalibrator = c.useCalibrator;
        d.showBridge = c.showBridge;
        StartWith(d);
        GS08ONLINE = c.gsOnline;
        QMB_229_ONLINE = c.moduleOnline;
        QMB229.moduleType = static_cast<uint8_t>(c.moduleType);
        RESET_NOW = c.resetNow;
        DO_CALLIBRATE = c.runActive;
        RFHAllMee();
        // Drawing is flushed before any control state is read.
        UirtTestFlush();
        // RESET_NOW is global, so it is cleared here to keep this row's reset from reaching the
        // next row.
        RESET_NOW = 0;
        // Drawing the controls from code never reaches a callback (which would ask the
        // acquisition to reconfigure).
        EXPECT_EQ(NEED_RESTART, 0);

        UirtCtrlState led = UirtTestState(panelHandle, PANEL_GS08_LED);
        EXPECT_EQ(led.visible, c.ledVisible == 1);
        // The LED's value is "1" only when the calibrator is in use and online; its visibility is
        // checked separately.
        EXPECT_EQ(led.value, c.useCalibrator && c.gsOnline ? "1" : "0");
        UirtCtrlState source = UirtTestState(MULT_TAB, MULT_TAB_UDAC);
        EXPECT_EQ(source.visible, c.calCtrlVisible == 1);
        // Dimming of the source control is compared only when the row expects it visible.
        if (c.calCtrlVisible) {
            EXPECT_EQ(source.dimmed, c.calCtrlDimmed == 1);
        }
        EXPECT_EQ(UirtTestState(MULT_TAB, MULT_TAB_CALIBRATOR_CAPTION).visible,
                  c.calCtrlVisible == 1);
        UirtCtrlState calibrate = UirtTestState(AUTO_TAB, AUTO_TAB_CALIBRATE);
        EXPECT_EQ(calibrate.visible, c.calibrateVisible == 1);
        if (c.calibrateVisible) {
            EXPECT_EQ(calibrate.dimmed, c.calibrateDimmed == 1);
            // Measuring and storing the reference needs the same idle devices as a run.
            for (int control : {AUTO_TAB_GET_REF, AUTO_TAB_WRITE_REF, AUTO_TAB_CURRENT_REF})
                EXPECT_EQ(UirtTestState(AUTO_TAB, control).dimmed, c.calibrateDimmed == 1)
                    << control;
        }
        // Stop is not dimmed only in the "run active" row, while read, the channel switch and the
        // bridge ring go dimmed there.
        EXPECT_EQ(UirtTestState(AUTO_TAB, AUTO_TAB_STOP).dimmed, c.stopDimmed == 1);
        EXPECT_EQ(UirtTestState(MANU_TAB, MANU_TAB_READ).dimmed, c.readDimmed == 1);
        EXPECT_EQ(UirtTestState(MULT_TAB, MULT_TAB_Ch_on_1).dimmed, c.ch1Dimmed == 1);
        UirtCtrlState bridge = UirtTestState(MULT_TAB, MULT_TAB_BRIDGE_CONNECT_ch_1);
        EXPECT_EQ(bridge.visible, c.bridgeVisible == 1);
        EXPECT_EQ(bridge.dimmed, c.bridgeDimmed == 1);
        EXPECT_EQ(UirtTestState(MULT_TAB, MULT_TAB_USE_CALIBR_COEFFS).visible,
                  c.factoryVisible == 1);
        // The reference selector's dimming is checked only in rows with the calibrator in use.
        if (c.useCalibrator) {
            EXPECT_EQ(UirtTestState(AUTO_TAB, AUTO_TAB_REF_SELECT).dimmed, c.refSelectDimmed == 1);
        }
        if (c.moduleOnline && c.moduleType == 0) {  // "M3": 5.0 V only
            EXPECT_EQ(UirtTestState(AUTO_TAB, AUTO_TAB_REF_SELECT).index, 1);
        }
        // During a reset the serial field shows the placeholder text and the reset switch shows
        // "1".
        if (c.resetNow) {
            EXPECT_EQ(UirtTestState(panelHandle, PANEL_QMB_229_SN).value, "?????????");
            EXPECT_EQ(UirtTestState(panelHandle, PANEL_RESET_SW).value, "1");
        }
    }
}

TEST_F(RfhTest, ChannelModeLimitsTheUsableChannels) {
    struct ModeCase {
        int mode;
        int usable;
    };
    // Modes 0 and 1 allow four channels and mode 2 allows all eight, as given in each case's
    // usable field.
    for (ModeCase m : {ModeCase{0, 4}, ModeCase{1, 4}, ModeCase{2, 8}}) {
        SCOPED_TRACE(m.mode);
        StartWith(MetrologistDefs());
        QMB_229_ONLINE = 1;
        QMB229.moduleType = 1;
        // The mode is written straight to the control, not through an operator callback, so only
        // the refresh can carry it into CH_MODE and MAX_CH.
        SetCtrlIndex(MULT_TAB, MULT_TAB_MODEEE, m.mode);
        // The module record belongs to the acquisition worker, which may be configuring a pass
        // from it: the page refresh must not write it.
        QMB229.acquisitionMode = -1;
        RFHAllMee();
        UirtTestFlush();
        EXPECT_EQ(MAX_CH, m.usable);
        EXPECT_EQ(CH_MODE, m.mode);
        EXPECT_EQ(QMB229.acquisitionMode, -1);
        // Channels at index usable and above must have both their on switch and their range
        // selector dimmed; the rest must not.
        for (int c = 0; c < CHANNELS; ++c) {
            EXPECT_EQ(UirtTestState(MULT_TAB, UIR.chOn[c]).dimmed, c >= m.usable)
                << "channel " << c + 1;
            EXPECT_EQ(UirtTestState(MULT_TAB, UIR.range[c]).dimmed, c >= m.usable)
                << "channel " << c + 1;
        }
    }
}

TEST_F(RfhTest, UnbalanceTickFollowsItsBridgeRing) {
    StartWith(MetrologistDefs());
    QMB_229_ONLINE = 1;
    QMB229.moduleType = 1;
    RFHAllMee();
    UirtTestFlush();
    // After a plain refresh the channel 2 tick starts dimmed.
    EXPECT_TRUE(UirtTestState(MULT_TAB, MULT_TAB_QB_UNBALANCE_ch_2).dimmed);
    // A return of 0 means the operator change was taken; unlike the drawing in the state table, it
    // goes through the callback.
    ASSERT_EQ(UirtTestOperatorSetIndex(MULT_TAB, MULT_TAB_BRIDGE_CONNECT_ch_2, 2), 0);
    UirtTestFlush();
    EXPECT_FALSE(UirtTestState(MULT_TAB, MULT_TAB_QB_UNBALANCE_ch_2).dimmed);
    EXPECT_TRUE(UirtTestState(MULT_TAB, MULT_TAB_QB_UNBALANCE_ch_1).dimmed);
    // The operator change reaches a callback, which sets NEED_RESTART, the flag the state table
    // requires to stay 0.
    EXPECT_EQ(NEED_RESTART, 1);
}

TEST_F(RfhTest, AllChannelControlsCopyToTheEightRows) {
    StartWith(MetrologistDefs());
    QMB_229_ONLINE = 1;
    QMB229.moduleType = 2;
    RFHAllMee();
    // A range item and a switch click on the row 0 controls are expected to be copied to every one
    // of the CHANNELS rows.
    ASSERT_EQ(UirtTestOperatorSetIndex(MULT_TAB, MULT_TAB_Range_ch_0, 5), 0);
    ASSERT_EQ(UirtTestOperatorClick(MULT_TAB, MULT_TAB_Ch_on_0), 0);
    UirtTestFlush();
    for (int c = 0; c < CHANNELS; ++c) {
        EXPECT_EQ(UirtTestState(MULT_TAB, UIR.range[c]).index, 5);
        EXPECT_EQ(UirtTestState(MULT_TAB, UIR.chOn[c]).value, "1");
        EXPECT_FALSE(UirtTestState(MULT_TAB, UIR.value[c]).dimmed);
    }
    ASSERT_EQ(UirtTestOperatorSetIndex(MULT_TAB, MULT_TAB_REF_MODE, 1), 0);
    // The settings record already holds the new reference index before the flush; the manual
    // page's selector follows only after it.
    EXPECT_EQ(DEFS.refIndex, 1);
    UirtTestFlush();
    EXPECT_EQ(UirtTestState(MANU_TAB, MANU_TAB_REF_VOLTAGE).index, 1);
}

TEST_F(RfhTest, UserModeShowsOnlyTheMultimeterPage) {
    DefsRecord d = MetrologistDefs();
    d.userMode = 1;
    d.useCalibrator = 0;
    StartWith(d);
    SetMainPanelTitle(nullptr);
    UirtTestFlush();
    // In user mode the title, the start page and the hidden pages are checked, together with the
    // mode selector and the calibrator LED.
    EXPECT_EQ(UirtTestPanelTitle(panelHandle), "QMB229_metr - 1.0.0");
    EXPECT_EQ(CURRENT_PAGE, MULT_PAGE);
    EXPECT_TRUE(UirtTestTabPageVisible(panelHandle, PANEL_TAB, MULT_PAGE));
    for (int page : {AUTO_PAGE, MANU_PAGE, NALA_PAGE})
        EXPECT_FALSE(UirtTestTabPageVisible(panelHandle, PANEL_TAB, page)) << page;
    EXPECT_FALSE(UirtTestState(MULT_TAB, MULT_TAB_MODEEE).visible);
    EXPECT_FALSE(UirtTestState(panelHandle, PANEL_GS08_LED).visible);
}

TEST_F(RfhTest, MetrologistTitleFollowsTheAdjustmentOption) {
    DefsRecord d = MetrologistDefs();
    StartWith(d);
    SetMainPanelTitle(nullptr);
    UirtTestFlush();
    EXPECT_EQ(UirtTestPanelTitle(panelHandle), "Метрологическая поверка модуля QMB-229");
    // Metrologist mode starts on the automatic page, and its title changes with adjustMode alone.
    EXPECT_EQ(CURRENT_PAGE, AUTO_PAGE);
    d.adjustMode = 1;
    StartWith(d);
    SetMainPanelTitle(nullptr);
    UirtTestFlush();
    EXPECT_EQ(UirtTestPanelTitle(panelHandle), "Наладка модуля QMB-229");
    EXPECT_FALSE(
        UirtTestTabPageVisible(panelHandle, PANEL_TAB, NALA_PAGE));  // until a connect ends
}

}  // namespace
