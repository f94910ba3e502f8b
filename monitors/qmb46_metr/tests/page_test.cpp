// The main panel's redraw rule and the measurement page's controls.
#include <gmock/gmock.h>

#include "ui_fixture.h"

namespace {

using MeasurementPage = Qmb46UiTest;

TEST_F(MeasurementPage, WithoutAModuleTheOptionsSlotRingAndChannelControlsAreDimmed) {
    EXPECT_TRUE(Main(PANEL_OPTIONS_BT).dimmed);
    EXPECT_TRUE(Main(PANEL_QMB46_SLOT).dimmed);
    EXPECT_TRUE(Main(PANEL_QMB_CRATE).dimmed);
    EXPECT_EQ(Main(PANEL_QMB46_LED).value, "0");
    EXPECT_FALSE(Page(DUIR.chOn[0]).dimmed);  // rows in use stay switchable
    EXPECT_TRUE(Page(DUIR.value[0]).dimmed);
    EXPECT_TRUE(Page(TABPANEL_CHANNEL_ON_0).dimmed);
    EXPECT_TRUE(Page(TABPANEL_MODE_CH_34).dimmed);
    EXPECT_FALSE(Page(TABPANEL_MULT_FREQ).dimmed);

    PretendModuleOpen(true);
    EXPECT_FALSE(Main(PANEL_OPTIONS_BT).dimmed);
    EXPECT_FALSE(Main(PANEL_QMB46_SLOT).dimmed);
    EXPECT_EQ(Main(PANEL_QMB46_LED).value, "1");
    EXPECT_FALSE(Page(DUIR.value[0]).dimmed);
    EXPECT_TRUE(Page(DUIR.chOn[16]).dimmed);  // rows 17-32 wait for the 32-input mode
    EXPECT_TRUE(Page(DUIR.value[16]).dimmed);
}

TEST_F(MeasurementPage, ThirtyTwoInputModeOpensRows17To32StillUnchecked) {
    PretendModuleOpen(true);
    ASSERT_EQ(UirtTestOperatorSetIndex(MULT_TAB, TABPANEL_MODE_CH_34, 1), 0);
    UirtTestFlush();
    EXPECT_EQ(MAIN_CH_MODE, 32);
    EXPECT_FALSE(Page(DUIR.chOn[31]).dimmed);
    EXPECT_EQ(Page(DUIR.chOn[31]).value, "0");
    EXPECT_TRUE(Page(DUIR.value[31]).dimmed);           // off until checked
    EXPECT_EQ(Page(TABPANEL_CHANNEL_ON_0).value, "0");  // rows differ now
    EXPECT_EQ(NeedRestart, 1);

    ASSERT_EQ(UirtTestOperatorClick(MULT_TAB, TABPANEL_CHANNEL_ON_0), 0);
    UirtTestFlush();
    for (int r = 0; r < 32; ++r) EXPECT_EQ(Page(DUIR.chOn[r]).value, "1") << r;
    EXPECT_FALSE(Page(DUIR.value[31]).dimmed);
}

TEST_F(MeasurementPage, TheAllChannelsRowSetsTheRowsAndFollowsThem) {
    PretendModuleOpen(true);
    // Checking the all-channels box checks every row in use; unchecking one row clears it.
    ASSERT_EQ(UirtTestOperatorClick(MULT_TAB, TABPANEL_CHANNEL_ON_0), 0);
    UirtTestFlush();
    EXPECT_EQ(Page(TABPANEL_CHANNEL_ON_0).value, "1");
    ASSERT_EQ(UirtTestOperatorClick(MULT_TAB, DUIR.chOn[5]), 0);
    UirtTestFlush();
    EXPECT_EQ(Page(TABPANEL_CHANNEL_ON_0).value, "0");
    EXPECT_TRUE(Page(DUIR.value[5]).dimmed);

    struct Case {
        int control;
        int index;       // chosen in the all-channels ring
        int rowIndex;    // what every row shows afterwards
        int shownAfter;  // what the all-channels ring shows afterwards
    };
    for (const Case& c : {Case{TABPANEL_Range_ch_0, 2, 2, 2}, Case{TABPANEL_MODE_CH_33, 0, 0, 0},
                          Case{TABPANEL_Range_ch_0, 4, 2, 2},  // "Custom" sets no row
                          Case{TABPANEL_MODE_CH_33, 3, 0, 0}}) {
        SCOPED_TRACE(c.control);
        ASSERT_EQ(UirtTestOperatorSetIndex(MULT_TAB, c.control, c.index), 0);
        UirtTestFlush();
        const int* rings = c.control == TABPANEL_Range_ch_0 ? DUIR.range : DUIR.mode;
        for (int r = 0; r < 16; ++r) EXPECT_EQ(Page(rings[r]).index, c.rowIndex) << r;
        EXPECT_EQ(Page(c.control).index, c.shownAfter);
    }
    // One row on its own way: the ring says "Custom".
    ASSERT_EQ(UirtTestOperatorSetIndex(MULT_TAB, DUIR.range[3], 1), 0);
    UirtTestFlush();
    EXPECT_EQ(Page(TABPANEL_Range_ch_0).items[static_cast<size_t>(Page(TABPANEL_Range_ch_0).index)],
              "Custom");
}

TEST_F(MeasurementPage, TheResetSwitchRequestsAFullResetThatTurnsItselfOff) {
    ASSERT_EQ(UirtTestOperatorClick(panelHandle, PANEL_RESET_SW), 0);
    WaitForReset();
    UirtTestFlush();
    EXPECT_EQ(CurTask, 0);
    EXPECT_EQ(Main(PANEL_RESET_SW).value, "0");
    EXPECT_TRUE(PopupTitles().empty());  // no crate server: silent
}

}  // namespace
