// The preferences of QMB136_metr and its settings file "QMB136SET.ini".
#include <gmock/gmock.h>

#include <cstring>
#include <vector>

#include "monitor/defs_file.h"
#include "ui_fixture.h"

namespace {

using Options = Qmb136UiTest;

using monitortesting::FileBytes;
using monitortesting::Int32At;

double DoubleAt(const std::vector<uint8_t>& b, size_t at) {
    double v;
    std::memcpy(&v, &b[at], sizeof v);
    return v;
}

TEST_F(Options, DigitsOfTheChosenRangeAndTheGeneralFlags) {
    ASSERT_EQ(UirtTestOperatorClick(panelHandle, PANEL_OPTIONS_BT), 0);
    UirtTestFlush();
    EXPECT_TRUE(UirtTestPanelVisible(PnlPref));
    ASSERT_EQ(UirtTestOperatorSetVal(TabPrec, TABPANEL_5_QMB_RANGE, 1), 0);
    UirtTestFlush();
    EXPECT_EQ(UirtTestState(TabPrec, TABPANEL_5_QMB_DC).value, "4");
    ASSERT_EQ(UirtTestOperatorSetVal(TabPrec, TABPANEL_5_QMB_DC, 2), 0);
    ASSERT_EQ(UirtTestOperatorClick(TabGeneral, TABPANEL_4_CHECKBOX), 0);
    UirtTestFlush();
    EXPECT_EQ(DefsBuff.dcDigits[1], 2);
    EXPECT_EQ(DefsBuff.dcDigits[0], 4);
    EXPECT_EQ(DefsBuff.resetAfterStart, 1);
    Screenshot(PnlPref, "qmb136_options_precision");
    EXPECT_EQ(Defs.dcDigits[1], 4);  // the live record waits for OK

    ASSERT_EQ(UirtTestOperatorClick(PnlPref, PREF_PANEL_COMMANDBUTTON_2), 0);  // Cancel
    UirtTestFlush();
    EXPECT_EQ(Defs.dcDigits[1], 4);
    EXPECT_FALSE(UirtTestPanelVisible(PnlPref));
}

TEST_F(Options, OkLeavesPageAndRecordAgreeing) {
    PretendModuleOpen(true);
    ASSERT_EQ(UirtTestOperatorClick(panelHandle, PANEL_OPTIONS_BT), 0);
    ASSERT_EQ(UirtTestOperatorSetVal(TabMult, TABPANEL_FREQ, 4), 0);  // while the panel is open
    ASSERT_EQ(UirtTestOperatorClick(TabMult, DUIR.chOn[6]), 0);
    UirtTestFlush();
    ASSERT_EQ(Defs.freqIndex, 4);
    ASSERT_EQ(UirtTestOperatorClick(PnlPref, PREF_PANEL_COMMANDBUTTON), 0);
    UirtTestFlush();
    EXPECT_EQ(Defs.freqIndex, 0);  // the edit copy's
    EXPECT_EQ(Value(TABPANEL_FREQ), Defs.freqIndex);
    EXPECT_EQ(Value(DUIR.chOn[6]), Defs.channels[6].enable);
    WaitForReset();
}

TEST_F(Options, SavedRecordHoldsItsFieldsAtTheirOffsets) {
    Defs.saveAfterClose = 1;
    Defs.resetAfterStart = 1;
    Defs.freqIndex = 3;
    Defs.correctionMode = 2;
    Defs.interval = 5;
    Defs.dcDigits[2] = 6;
    Defs.channels[1] = {1, 2, QMB136_MODE_ITEM_R};
    Defs.lastPage = 0;
    Defs.reserved264[100] = 0x5A;  // bytes the program does not read travel unchanged
    ASSERT_EQ(UirtTestOperatorClick(panelHandle, PANEL_OPTIONS_BT), 0);
    ASSERT_EQ(UirtTestOperatorClick(PnlPref, PREF_PANEL_COMMANDBUTTON), 0);  // OK writes it
    UirtTestFlush();
    WaitForReset();
    const std::vector<uint8_t> b = FileBytes(SettingsDir() + "/" + QMB136_DEFS_FILE);
    ASSERT_EQ(b.size(), 29008u);
    const uint8_t stamp[8] = {0xF6, 0xD4, 0xEA, 0xAB, 0xAB, 0x72, 0x1C, 0x40};
    EXPECT_EQ(std::memcmp(&b[16264], stamp, 8), 0);
    EXPECT_EQ(Int32At(b, 4), 11);
    EXPECT_EQ(DoubleAt(b, 8), 4000.0);
    EXPECT_EQ(DoubleAt(b, 8 + 8 * 10), 5.0);
    EXPECT_EQ(Int32At(b, 16248), 1);
    EXPECT_EQ(Int32At(b, 16252), 1);
    EXPECT_EQ(Int32At(b, 28588 + 8), 6);
    EXPECT_EQ(Int32At(b, 28688), 3);
    EXPECT_EQ(Int32At(b, 28692), 2);
    EXPECT_EQ(Int32At(b, 28696), 5);
    EXPECT_EQ(DoubleAt(b, 28704), 1000.0);
    EXPECT_EQ(Int32At(b, 28716 + 12), 1);
    EXPECT_EQ(Int32At(b, 28716 + 16), 2);
    EXPECT_EQ(Int32At(b, 28716 + 20), 3);
    EXPECT_EQ(b[264 + 100], 0x5A);

    // The next start takes it back; a correction mode of 3 or more starts as AutoCalibration.
    Qmb136Defs loaded;
    InitDefs(&loaded);
    ASSERT_EQ(LoadDefs((SettingsDir() + "/" + QMB136_DEFS_FILE).c_str(), loaded), 0);
    EXPECT_EQ(std::memcmp(&loaded, &Defs, sizeof loaded), 0);
    loaded.correctionMode = 7;
    AdjustDefsAtStart(&loaded, MAIN_PAGES);
    EXPECT_EQ(loaded.correctionMode, 2);
    std::remove((SettingsDir() + "/" + QMB136_DEFS_FILE).c_str());
}

}  // namespace
