// The preferences of QMB136_metr and its settings file "QMB136SET.ini".
#include <gmock/gmock.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/testing/scratch_dir.h"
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

TEST_F(Options, AShortFileIsLoadedAndWrittenBackWholeARefusedOneIsKeptAside) {
    const std::string file = SettingsDir() + "/" + QMB136_DEFS_FILE;
    Qmb136Defs stored;
    InitDefs(&stored);
    stored.dcDigits[0] = 2;
    stored.saveAfterClose = 1;
    Qmb136Defs defaults;
    std::memset(&defaults, 0, sizeof defaults);  // as the program's record starts
    InitDefs(&defaults);
    stored.reserved264[5] = static_cast<uint8_t>(defaults.reserved264[5] ^ 0xA5);
    ASSERT_EQ(WriteDefs(file.c_str(), stored), 0);
    const std::vector<uint8_t> whole = FileBytes(file);
    // An older, shorter record that ends before the AC digits (28600): its tail reads as zero,
    // not as the defaults.
    const std::vector<uint8_t> shorter(whole.begin(), whole.begin() + 28600);
    std::vector<uint8_t> otherStamp = whole;
    otherStamp[16264] ^= 0x01;
    std::vector<uint8_t> longer = whole;
    longer.resize(40000, 0);
    struct Case {
        const char* name;
        const std::vector<uint8_t>* file;
        bool taken;
    };
    for (const Case& c :
         {Case{"short with the stamp", &shorter, true}, Case{"other stamp", &otherStamp, false},
          Case{"longer than a record", &longer, false}}) {
        SCOPED_TRACE(c.name);
        const std::string kept = file + ".refused";
        std::remove(kept.c_str());
        base::testing::writeFileBytes(file, *c.file);
        std::memset(&Defs, 0, sizeof Defs);
        FreshProgram();
        InitAll();
        EXPECT_EQ(Defs.dcDigits[0], c.taken ? 2 : 4);
        EXPECT_EQ(Defs.acDigits[0], c.taken ? 0 : 4);
        EXPECT_EQ(Defs.correctionMode, c.taken ? 0 : 1);
        EXPECT_EQ(Defs.reserved264[5], (c.taken ? stored : defaults).reserved264[5]);

        // The operator makes the program save its settings: Options, "Save after close.", OK.
        ASSERT_EQ(UirtTestOperatorClick(panelHandle, PANEL_OPTIONS_BT), 0);
        UirtTestFlush();
        if (!DefsBuff.saveAfterClose) {
            ASSERT_EQ(UirtTestOperatorClick(TabGeneral, TABPANEL_4_CHECKBOX_2), 0);
        }
        ASSERT_EQ(UirtTestOperatorClick(PnlPref, PREF_PANEL_COMMANDBUTTON), 0);
        UirtTestFlush();
        WaitForReset();
        const std::vector<uint8_t> after = FileBytes(file);
        ASSERT_EQ(after.size(), 29008u);
        if (c.taken) {
            EXPECT_EQ(Int32At(after, 28588), 2);
            EXPECT_EQ(after[264 + 5], stored.reserved264[5]);
            EXPECT_EQ(Int32At(after, 28600), 0);
            EXPECT_EQ(Int32At(after, 28692), 0);
            EXPECT_TRUE(FileBytes(kept).empty());
            EXPECT_THAT(PopupTitles(), ::testing::IsEmpty());
        } else {
            EXPECT_EQ(FileBytes(kept), *c.file);
            EXPECT_THAT(PopupTitles(), ::testing::ElementsAre("Settings file kept"));
        }
        std::remove(kept.c_str());
        UirtTestClearPopups();
    }
    std::remove(file.c_str());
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
