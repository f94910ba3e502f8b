// The preferences of QMB136_metr and its settings file "QMB136SET.ini".
#include <gmock/gmock.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "base/testing/scratch_dir.h"
#include "monitor/defs_file.h"
#include "ui_fixture.h"

namespace {

using Options = Qmb136UiTest;

using monitortesting::FileBytes;
using monitortesting::Int32At;

using monitortesting::DoubleAt;

// Opening Options fills the edit copy DefsBuff. Choosing range entry 1 shows that entry's DC
// digits, 4 by default, and edits land in DefsBuff at once.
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
    // The DC field was changed while the ring stood at entry 1, so only dcDigits[1] becomes 2 and
    // entry 0 keeps its 4. CHECKBOX is the reset-after-start flag.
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

// A page change made while the preferences are open writes the live record (freqIndex 4). OK then
// copies back the edit copy taken when Options opened, with freqIndex 0, and the page is redrawn
// from it so both agree.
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
    // The test ends only after the reset that follows OK has finished.
    WaitForReset();
}

// The last session's file has save-after-close set, so the failed save is checked twice: once at
// OK, asked for by the operator, and once at the window's close.
TEST_F(Options, ASaveThatFailsIsSaidOnceWhereItWasAskedForAndTheFileStaysWhole) {
    using monitortesting::SaveAsked;
    const std::string file = SettingsDir() + "/" + QMB136_DEFS_FILE;
    Defs.saveAfterClose = 1;
    ASSERT_EQ(WriteDefs(file.c_str(), Defs), 0);  // the last session's file
    PretendModuleOpen(true);
    ASSERT_EQ(UirtTestOperatorClick(panelHandle, PANEL_OPTIONS_BT), 0);
    ASSERT_EQ(UirtTestOperatorSetVal(TabPrec, TABPANEL_5_QMB_RANGE, 0), 0);
    ASSERT_EQ(UirtTestOperatorSetVal(TabPrec, TABPANEL_5_QMB_DC, 2), 0);
    monitortesting::ExpectAFailedSaveIsSaidOnce(file, "QMB136_metr", SaveAsked::ByTheOperator, [] {
        UirtTestOperatorClick(PnlPref, PREF_PANEL_COMMANDBUTTON);
    });
    WaitForReset();
    EXPECT_EQ(Defs.dcDigits[0], 2);  // in use all the same
    monitortesting::ExpectAFailedSaveIsSaidOnce(file, "QMB136_metr", SaveAsked::AtExit, [] {
        CVI_MAIN_CALLBACK(panelHandle, EVENT_CLOSE, nullptr, 0, 0);
    });
    // The close tears the panels down, so the skeleton is rebuilt and the wait panel hidden for
    // the next test.
    Qmb136SetupSkeleton();
    HidePanel(PnlWait);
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
    // XOR with 0xA5 always changes the byte, so a taken file and the defaults can be told apart by
    // this reserved byte.
    stored.reserved264[5] = static_cast<uint8_t>(defaults.reserved264[5] ^ 0xA5);
    ASSERT_EQ(WriteDefs(file.c_str(), stored), 0);
    const std::vector<uint8_t> whole = FileBytes(file);
    // An older, shorter record that ends before the AC digits (28600): its tail reads as zero,
    // not as the defaults.
    const std::vector<uint8_t> shorter(whole.begin(), whole.begin() + 28600);
    std::vector<uint8_t> otherStamp = whole;
    // The stamp starts at 16264; flipping one bit of it makes the file one the program refuses.
    otherStamp[16264] ^= 0x01;
    std::vector<uint8_t> longer = whole;
    // A file longer than 29008 bytes, padded with zeros.
    longer.resize(40000, 0);
    for (const monitortesting::StoredFileCase& c :
         monitortesting::StoredFileCases(shorter, otherStamp, longer)) {
        SCOPED_TRACE(c.name);
        const std::string kept = file + ".refused";
        std::remove(kept.c_str());
        base::testing::writeFileBytes(file, *c.file);
        // Defs starts zeroed, as in a new process, before InitAll reads the file.
        std::memset(&Defs, 0, sizeof Defs);
        FreshProgram();
        InitAll();
        const bool older = c.file == &shorter;
        // A taken file gives its dcDigits[0] of 2; a refused one leaves the default 4. The shorter
        // file yields 0 for the AC digits and the correction mode, read from its missing tail.
        EXPECT_EQ(Defs.dcDigits[0], c.taken ? 2 : 4);
        EXPECT_EQ(Defs.acDigits[0], older ? 0 : 4);
        EXPECT_EQ(Defs.correctionMode, older ? 0 : 1);
        EXPECT_EQ(Defs.reserved264[5], (c.taken ? stored : defaults).reserved264[5]);

        // The operator makes the program save its settings: Options, "Save after close.", OK.
        ASSERT_EQ(UirtTestOperatorClick(panelHandle, PANEL_OPTIONS_BT), 0);
        UirtTestFlush();
        // The checkbox toggles, so it is clicked only when the loaded setting is off.
        if (!DefsBuff.saveAfterClose) {
            ASSERT_EQ(UirtTestOperatorClick(TabGeneral, TABPANEL_4_CHECKBOX_2), 0);
        }
        ASSERT_EQ(UirtTestOperatorClick(PnlPref, PREF_PANEL_COMMANDBUTTON), 0);
        UirtTestFlush();
        WaitForReset();
        const std::vector<uint8_t> after = FileBytes(file);
        // Whatever length was read, the save writes the full 29008-byte record.
        ASSERT_EQ(after.size(), 29008u);
        if (c.taken) {
            EXPECT_EQ(Int32At(after, 28588), 2);
            EXPECT_EQ(after[264 + 5], stored.reserved264[5]);
        }
        if (older) {
            // The older file's zero tail is written back as zero at the AC digits (28600) and the
            // correction mode (28692).
            EXPECT_EQ(Int32At(after, 28600), 0);
            EXPECT_EQ(Int32At(after, 28692), 0);
        }
        // A refused file is expected under the ".refused" name, removed at the top of each case.
        monitortesting::ExpectTakenOrKeptAside(kept, c);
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
    // Offset 264 is where reserved264 starts in the file, checked as b[264 + 100] below.
    Defs.reserved264[100] = 0x5A;  // bytes the program does not read travel unchanged
    ASSERT_EQ(UirtTestOperatorClick(panelHandle, PANEL_OPTIONS_BT), 0);
    ASSERT_EQ(UirtTestOperatorClick(PnlPref, PREF_PANEL_COMMANDBUTTON), 0);  // OK writes it
    UirtTestFlush();
    WaitForReset();
    const std::vector<uint8_t> b = FileBytes(SettingsDir() + "/" + QMB136_DEFS_FILE);
    ASSERT_EQ(b.size(), 29008u);
    // The eight bytes at 16264 must be the program's stamp, or a later load refuses the file.
    const uint8_t stamp[8] = {0xF6, 0xD4, 0xEA, 0xAB, 0xAB, 0x72, 0x1C, 0x40};
    EXPECT_EQ(std::memcmp(&b[16264], stamp, 8), 0);
    // The default frequency table holds 11 doubles from offset 8: the first is 4000.0, the
    // eleventh at 8 + 8 * 10 is 5.0.
    EXPECT_EQ(Int32At(b, 4), 11);
    EXPECT_EQ(DoubleAt(b, 8), 4000.0);
    EXPECT_EQ(DoubleAt(b, 8 + 8 * 10), 5.0);
    EXPECT_EQ(Int32At(b, 16248), 1);
    EXPECT_EQ(Int32At(b, 16252), 1);
    // dcDigits is int32 per range from 28588, so entry 2 is at 28588 + 2 * 4 = 28596.
    EXPECT_EQ(Int32At(b, 28588 + 8), 6);
    EXPECT_EQ(Int32At(b, 28688), 3);
    EXPECT_EQ(Int32At(b, 28692), 2);
    EXPECT_EQ(Int32At(b, 28696), 5);
    EXPECT_EQ(DoubleAt(b, 28704), 1000.0);
    // channels[1] starts at 28716 + 12, with enable, range and mode in that order.
    // QMB136_MODE_ITEM_R is thus stored as 3.
    EXPECT_EQ(Int32At(b, 28716 + 12), 1);
    EXPECT_EQ(Int32At(b, 28716 + 16), 2);
    EXPECT_EQ(Int32At(b, 28716 + 20), 3);
    EXPECT_EQ(b[264 + 100], 0x5A);

    // The next start takes it back; a correction mode of 3 or more starts as AutoCalibration.
    Qmb136Defs loaded;
    InitDefs(&loaded);
    ASSERT_EQ(LoadDefs((SettingsDir() + "/" + QMB136_DEFS_FILE).c_str(), loaded), 0);
    // The load must reproduce every byte of the record, the reserved ones included.
    EXPECT_EQ(std::memcmp(&loaded, &Defs, sizeof loaded), 0);
    loaded.correctionMode = 7;
    AdjustDefsAtStart(&loaded, MAIN_PAGES);
    EXPECT_EQ(loaded.correctionMode, 2);
    std::remove((SettingsDir() + "/" + QMB136_DEFS_FILE).c_str());
}

// The int32 fields of "QMB136SET.ini" by their offsets in the file's description, and where
// the program shows them: a control of the preferences (the entry picked by the range ring), or
// of the measurement page, which keeps its state in the record. Two values per field, each
// unlike its neighbours, so a field that lands at another's offset is seen.
enum class Where { Precision, General, Page };
// toFile is set through the controls and expected in the saved file; fromFile is planted in a file
// and expected on the controls after loading.
struct LayoutField {
    const char* name;
    std::size_t offset;
    Where where;
    int control;
    int range;  // entry of the precision page's range ring, -1 for none
    int32_t toFile, fromFile;
};
const LayoutField QMB136_LAYOUT[] = {
    {"reset after start", 16248, Where::General, TABPANEL_4_CHECKBOX, -1, 1, 0},
    {"save after close", 16252, Where::General, TABPANEL_4_CHECKBOX_2, -1, 0, 1},
    {"write lod file", 16256, Where::General, TABPANEL_4_CHECKBOX_3, -1, 1, 1},
    {"DC digits 10B", 28588, Where::Precision, TABPANEL_5_QMB_DC, 0, 1, 9},
    {"DC digits 2 B", 28592, Where::Precision, TABPANEL_5_QMB_DC, 1, 2, 8},
    {"DC digits 0,4B", 28596, Where::Precision, TABPANEL_5_QMB_DC, 2, 3, 7},
    {"AC digits 10B", 28600, Where::Precision, TABPANEL_5_QMB_AC, 0, 5, 3},
    {"AC digits 2 B", 28604, Where::Precision, TABPANEL_5_QMB_AC, 1, 6, 2},
    {"AC digits 0,4B", 28608, Where::Precision, TABPANEL_5_QMB_AC, 2, 7, 1},
    {"frequency digits", 28612, Where::Precision, TABPANEL_5_FREQ, -1, 8, 6},
    {"frequency entry", 28688, Where::Page, TABPANEL_FREQ, -1, 3, 1},
    {"correction mode", 28692, Where::Page, TABPANEL_CORRECTMODE, -1, 2, 1},
    {"interval", 28696, Where::Page, TABPANEL_INTERVAL, -1, 5, 4},
    // Per input 12 bytes from 28716: enable, range value, mode value (mode before range, whose
    // items follow the mode).
    {"input 2 enable", 28716 + 12, Where::Page, TABPANEL_CHANNEL_ON_1 + 1, -1, 1, 1},
    {"input 2 mode", 28716 + 20, Where::Page, TABPANEL_MODE_CH_1 + 1, -1, 3, 0},
    {"input 2 range", 28716 + 16, Where::Page, TABPANEL_RANGE_CH_1 + 1, -1, 2, 1},
    {"input 13 enable", 28716 + 144, Where::Page, TABPANEL_CHANNEL_ON_1 + 12, -1, 1, 0},
    {"input 13 range", 28716 + 148, Where::Page, TABPANEL_RANGE_CH_1 + 12, -1, 1, 2},
    {"input 5 enable", 28716 + 48, Where::Page, TABPANEL_CHANNEL_ON_1 + 4, -1, 1, 1},
    {"input 5 mode", 28716 + 56, Where::Page, TABPANEL_MODE_CH_1 + 4, -1, 3, 3},
};
// The saved record's size and the offsets of the fields that the layout table does not list.
constexpr std::size_t QMB136_FILE_SIZE = 29008;
constexpr std::size_t QMB136_STAMP_AT = 16264;
constexpr std::size_t FREQ_COUNT_AT = 4;
constexpr std::size_t FREQ_TABLE_AT = 8;
constexpr std::size_t SAMPLE_TIME_AT = 28704;  // double
constexpr std::size_t LAST_PAGE_AT = 28984;

int PageOf(Where where) {
    return where == Where::General ? TabGeneral : where == Where::Precision ? TabPrec : TabMult;
}

// Page fields go straight into the live record as they change. The preferences fields go into the
// edit copy, which SaveDefsToFile writes.
TEST_F(Options, EverySettingLandsAtItsOffsetInTheFile) {
    // The measurement page writes its fields into the live record as they change; the
    // preferences take theirs into the edit copy, which "Save Defines" writes.
    PretendModuleOpen(true);
    for (const LayoutField& f : QMB136_LAYOUT) {
        if (f.where != Where::Page) continue;
        SCOPED_TRACE(f.name);
        ASSERT_EQ(UirtTestOperatorSetVal(TabMult, f.control, f.toFile), 0);
    }
    UirtTestFlush();
    ASSERT_EQ(UirtTestOperatorClick(panelHandle, PANEL_OPTIONS_BT), 0);
    UirtTestFlush();
    for (const LayoutField& f : QMB136_LAYOUT) {
        if (f.where == Where::Page) continue;
        SCOPED_TRACE(f.name);
        const int page = PageOf(f.where);
        // The DC and AC fields edit the entry the ring shows, so the ring is set first. "DC digits
        // 2 B" sets entry 1, then writes 2.
        if (f.range >= 0) {
            ASSERT_EQ(UirtTestOperatorSetVal(page, TABPANEL_5_QMB_RANGE, f.range), 0);
        }
        ASSERT_EQ(UirtTestOperatorSetVal(page, f.control, f.toFile), 0);
    }
    const std::string path = SettingsDir() + "/layout.ini";
    // The queued answer lets the file dialog in SaveDefsToFile return this path without an
    // operator.
    UirtTestAnswerNextFileSelect(path, VAL_NEW_FILE_SELECTED);
    // The menu callback is called directly, with the save item's id and the preferences panel.
    SaveDefsToFile(0, MENUBAR_FILE_SAVE_DEFINES, nullptr, PnlPref);

    const std::vector<uint8_t> b = FileBytes(path);
    ASSERT_EQ(b.size(), QMB136_FILE_SIZE);
    EXPECT_TRUE(monitortesting::HasStampAt(b, QMB136_STAMP_AT));
    for (const LayoutField& f : QMB136_LAYOUT) EXPECT_EQ(Int32At(b, f.offset), f.toFile) << f.name;
    // The default frequency table, the sample time every start begins with, the page shown.
    EXPECT_EQ(Int32At(b, FREQ_COUNT_AT), 11);
    EXPECT_EQ(DoubleAt(b, FREQ_TABLE_AT), 4000.0);
    EXPECT_EQ(DoubleAt(b, FREQ_TABLE_AT + 8 * 10), 5.0);
    EXPECT_EQ(DoubleAt(b, SAMPLE_TIME_AT), 1000.0);
    EXPECT_EQ(Int32At(b, LAST_PAGE_AT), 0);
    std::remove(path.c_str());
}

TEST_F(Options, AFileWithKnownValuesAtKnownOffsetsIsShownAsThoseValues) {
    // A zero-filled file with the stamp, a three-entry frequency table and every field's fromFile
    // value.
    std::vector<uint8_t> b(QMB136_FILE_SIZE, 0);
    monitortesting::PutStampAt(b, QMB136_STAMP_AT);
    monitortesting::PutInt32At(b, FREQ_COUNT_AT, 3);
    const double table[] = {123.0, 45.5, 6.0};
    for (int i = 0; i < 3; ++i) monitortesting::PutDoubleAt(b, FREQ_TABLE_AT + 8 * i, table[i]);
    for (const LayoutField& f : QMB136_LAYOUT) monitortesting::PutInt32At(b, f.offset, f.fromFile);
    const std::string file = SettingsDir() + "/" + QMB136_DEFS_FILE;
    base::testing::writeFileBytes(file, b);
    std::memset(&Defs, 0, sizeof Defs);
    InitAll();
    PretendModuleOpen(true);
    // The frequency ring shows each table value with one decimal in a width of five: 45.5 becomes
    // " 45.5" and 6.0 becomes "  6.0".
    EXPECT_EQ(Page(TABPANEL_FREQ).items, (std::vector<std::string>{"123.0", " 45.5", "  6.0"}));
    ASSERT_EQ(UirtTestOperatorClick(panelHandle, PANEL_OPTIONS_BT), 0);
    UirtTestFlush();
    for (const LayoutField& f : QMB136_LAYOUT) {
        SCOPED_TRACE(f.name);
        const int page = PageOf(f.where);
        if (f.range >= 0) {
            ASSERT_EQ(UirtTestOperatorSetVal(page, TABPANEL_5_QMB_RANGE, f.range), 0);
            // The flush lets LIST_PREC redraw the digit fields for the new entry before they are
            // read.
            UirtTestFlush();
        }
        // Starting at -1 makes a read that writes nothing fail the comparison.
        int shown = -1;
        GetCtrlVal(page, f.control, &shown);
        EXPECT_EQ(shown, f.fromFile);
    }
    std::remove(file.c_str());
}

}  // namespace
