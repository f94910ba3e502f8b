// Settings record at start and close, the preferences panel and its file dialogs.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "monitor/defs_file.h"
#include "monitortesting/monitor_testing.h"
#include "ui_fixture.h"

namespace {

using base::testing::readFileBytes;

using Options = Qmb46UiTest;

std::vector<uint8_t> Bytes(const Qmb46Defs& d) {
    // Copies the record's bytes as they lie in memory, so two records compare equal only when
    // every byte matches.
    auto* p = reinterpret_cast<const uint8_t*>(&d);
    return std::vector<uint8_t>(p, p + sizeof d);
}

std::string DefsFile() { return SettingsDir() + "/" + QMB46_DEFS_FILE; }

void OpenOptions() {
    // An ASSERT inside a void helper returns only from the helper; callers go on after a failed
    // click.
    ASSERT_EQ(UirtTestOperatorClick(panelHandle, PANEL_OPTIONS_BT), 0);
    UirtTestFlush();
}

// With the settings file removed, the start loads nothing and must neither request a reset nor
// open the crate.
TEST_F(Options, AFreshStartHasAnAllZeroRecordAndContactsNoCrate) {
    std::remove(DefsFile().c_str());
    InitALL();
    EXPECT_EQ(Bytes(DEFS), std::vector<uint8_t>(sizeof DEFS, 0));
    EXPECT_EQ(ResetNow, 0);
    EXPECT_EQ(CrateOnline, 0);
}

TEST_F(Options, AStartWithResetAfterStartRunsAFullReset) {
    Qmb46Defs stored;
    std::memset(&stored, 0, sizeof stored);
    stored.resetAfterStart = 1;
    stored.acDigits[2] = 5;
    ASSERT_EQ(WriteDefs(DefsFile().c_str(), stored), 0);
    // Set to a non-zero task beforehand, so the later check for 0 shows that the start's reset
    // cleared it.
    CurTask = 2;
    InitALL();
    WaitForReset();
    EXPECT_EQ(Bytes(DEFS), Bytes(stored));
    EXPECT_EQ(CurTask, 0);
    std::remove(DefsFile().c_str());
}

TEST_F(Options, AShortFileIsLoadedAndWrittenBackWholeARefusedOneIsKeptAside) {
    Qmb46Defs stored;
    std::memset(&stored, 0, sizeof stored);
    stored.acDigits[1] = 3;
    stored.saveAfterClose = 1;
    stored.lastPage = 77;
    ASSERT_EQ(WriteDefs(DefsFile().c_str(), stored), 0);
    const std::vector<uint8_t> whole = readFileBytes(DefsFile());
    // An older, shorter record: the stamp (88768-88775) in, the last page (89084) not.
    const std::vector<uint8_t> shorter(whole.begin(), whole.begin() + 88776);
    std::vector<uint8_t> otherStamp = whole;
    // Zeroes the last byte of the stamp range 88768-88775, so the stamp no longer matches while
    // the length stays whole.
    otherStamp[88775] = 0;
    std::vector<uint8_t> longer = whole;
    // One byte past the full record length.
    longer.push_back(1);
    for (const monitortesting::StoredFileCase& c :
         monitortesting::StoredFileCases(shorter, otherStamp, longer)) {
        SCOPED_TRACE(c.name);
        const std::string kept = DefsFile() + ".refused";
        std::remove(kept.c_str());
        base::testing::writeFileBytes(DefsFile(), *c.file);
        // Clears program state before each case, so the values checked next come only from this
        // file.
        FreshProgram();
        InitALL();
        // Only the shorter file counts as older. Its bytes end at 88776, before the last page at
        // offset 89084, so lastPage stays 0 even when the file is taken.
        const bool older = c.file == &shorter;
        EXPECT_EQ(DEFS.acDigits[1], c.taken ? 3 : 0);
        EXPECT_EQ(DEFS.saveAfterClose, c.taken ? 1 : 0);
        EXPECT_EQ(DEFS.lastPage, c.taken && !older ? 77 : 0);

        // The operator makes the program save its settings: Options, "Save after close.", OK.
        PretendModuleOpen(true);
        OpenOptions();
        // The checkbox toggles on each click, so it is clicked only while the edit copy still has
        // it off.
        if (!BUF_DEFS.saveAfterClose) {
            ASSERT_EQ(UirtTestOperatorClick(GENE_TAB, TABPANEL_4_CHECKBOX_2), 0);
        }
        ASSERT_EQ(UirtTestOperatorClick(PanelPref, PREF_PANEL_COMMANDBUTTON), 0);
        WaitForReset();
        UirtTestFlush();
        const std::vector<uint8_t> after = readFileBytes(DefsFile());
        // Whatever length was read, the write-back is always a whole record. For example, the
        // 88776-byte file comes back at sizeof(Qmb46Defs).
        ASSERT_EQ(after.size(), sizeof(Qmb46Defs));
        EXPECT_EQ(after, Bytes(DEFS));
        // For the older file, the bytes it had must come first and zeros must fill the rest up to
        // the record's size.
        if (older) monitortesting::ExpectOlderRecordThenZeros(after, shorter);
        monitortesting::ExpectTakenOrKeptAside(kept, c);
        UirtTestClearPopups();
    }
    std::remove(DefsFile().c_str());
}

TEST_F(Options, EditingDigitsChangesTheChosenEntriesOfTheEditCopyOnly) {
    DEFS.acDigits[0] = 1;
    DEFS.dcDigits[2] = 6;
    DEFS.errorDigits = 3;
    PretendModuleOpen(true);
    OpenOptions();
    EXPECT_TRUE(UirtTestPanelVisible(PanelPref));
    // With ring entry 2 picked, NUMERIC edits acDigits[2] and NUMERIC_2 shows dcDigits[2], so the
    // check below expects 6.
    ASSERT_EQ(UirtTestOperatorSetIndex(PREC_TAB, TABPANEL_5_RING, 2), 0);  // "0,6B"
    UirtTestFlush();
    EXPECT_EQ(UirtTestState(PREC_TAB, TABPANEL_5_NUMERIC_2).value, "6");
    ASSERT_EQ(UirtTestOperatorSetVal(PREC_TAB, TABPANEL_5_NUMERIC, 4), 0);
    // RING_3 entry 1 selects the frequency entry above 1 kHz, so NUMERIC_4 writes freqDigits[1]
    // and leaves freqDigits[0] at 0.
    ASSERT_EQ(UirtTestOperatorSetIndex(PREC_TAB, TABPANEL_5_RING_3, 1), 0);
    ASSERT_EQ(UirtTestOperatorSetVal(PREC_TAB, TABPANEL_5_NUMERIC_4, 2), 0);
    UirtTestFlush();

    EXPECT_EQ(BUF_DEFS.acDigits[2], 4);
    EXPECT_EQ(BUF_DEFS.acDigits[0], 1);
    EXPECT_EQ(BUF_DEFS.dcDigits[2], 6);  // shown, so written back as it stood
    EXPECT_EQ(BUF_DEFS.errorDigits, 3);
    EXPECT_EQ(BUF_DEFS.freqDigits[1], 2);
    EXPECT_EQ(BUF_DEFS.freqDigits[0], 0);
    EXPECT_EQ(DEFS.acDigits[2], 0);  // the live record waits for OK
}

TEST_F(Options, CancelDropsTheEditsAndTheNextOpeningStartsFromTheLiveRecord) {
    PretendModuleOpen(true);
    OpenOptions();
    ASSERT_EQ(UirtTestOperatorSetVal(PREC_TAB, TABPANEL_5_NUMERIC, 7), 0);
    // COMMANDBUTTON_2 is the cancel button: the panel hides and the live record keeps acDigits[0]
    // at 0.
    ASSERT_EQ(UirtTestOperatorClick(PanelPref, PREF_PANEL_COMMANDBUTTON_2), 0);
    UirtTestFlush();
    EXPECT_FALSE(UirtTestPanelVisible(PanelPref));
    EXPECT_EQ(DEFS.acDigits[0], 0);
    OpenOptions();
    // On reopening, the edit copy is filled again from the live record, so the 7 typed before the
    // cancel is gone.
    EXPECT_EQ(UirtTestState(PREC_TAB, TABPANEL_5_NUMERIC).value, "0");
}

TEST_F(Options, OkAppliesAndWritesTheFileOnlyWithSaveAfterClose) {
    for (int save : {0, 1}) {
        SCOPED_TRACE(save);
        std::remove(DefsFile().c_str());
        FreshProgram();
        PretendModuleOpen(true);
        OpenOptions();
        // NUMERIC_2 with the ring at its first entry edits dcDigits[0], which the check after OK
        // expects to be 3.
        ASSERT_EQ(UirtTestOperatorSetVal(PREC_TAB, TABPANEL_5_NUMERIC_2, 3), 0);
        if (save) {
            ASSERT_EQ(UirtTestOperatorClick(GENE_TAB, TABPANEL_4_CHECKBOX_2), 0);
        }
        ASSERT_EQ(UirtTestOperatorClick(PanelPref, PREF_PANEL_COMMANDBUTTON), 0);
        WaitForReset();
        UirtTestFlush();
        EXPECT_EQ(DEFS.dcDigits[0], 3);
        EXPECT_EQ(CurTask, 2);  // OK asks for the module to be reopened
        if (save) {
            EXPECT_EQ(readFileBytes(DefsFile()), Bytes(DEFS));
        } else {
            // The file removed at the start of the iteration must not come back.
            EXPECT_TRUE(readFileBytes(DefsFile()).empty());
        }
    }
}

TEST_F(Options, LoadedDefinesTakeEffectThroughOk) {
    Qmb46Defs stored;
    std::memset(&stored, 0, sizeof stored);
    stored.acDigits[1] = 3;
    const std::string path = SettingsDir() + "/other.ini";
    ASSERT_EQ(WriteDefs(path.c_str(), stored), 0);
    PretendModuleOpen(true);
    OpenOptions();
    UirtTestAnswerNextFileSelect(path, VAL_EXISTING_FILE_SELECTED);
    // The menu callback is called directly, and the file dialog it opens is answered by the
    // scripted path. The load fills only the edit copy, so the live record still shows 0 until OK.
    LoadDefsFromFile(0, MENUBAR_FILE_LOAD_DEFINES, nullptr, PanelPref);
    EXPECT_EQ(DEFS.acDigits[1], 0);
    ASSERT_EQ(UirtTestOperatorClick(PanelPref, PREF_PANEL_COMMANDBUTTON), 0);
    WaitForReset();
    EXPECT_EQ(Bytes(DEFS), Bytes(stored));
}

TEST_F(Options, CloseWritesTheRecordOnlyWithSaveAfterClose) {
    for (int save : {0, 1}) {
        SCOPED_TRACE(save);
        std::remove(DefsFile().c_str());
        DEFS.saveAfterClose = save;
        DEFS.dcDigits[3] = 8;
        // The close callback writes the file only when saveAfterClose is set, which is checked by
        // loading the file back.
        CVI_MAIN_CALLBACK(panelHandle, EVENT_CLOSE, nullptr, 0, 0);
        UirtTestFlush();
        EXPECT_TRUE(UirtTestPanelVisible(WAIT_PANEL));  // stays up until the program ends
        std::vector<uint8_t> file = readFileBytes(DefsFile());
        if (save) {
            ASSERT_EQ(file.size(), sizeof DEFS);
            Qmb46Defs loaded;
            ASSERT_EQ(LoadDefs(DefsFile().c_str(), loaded), 0);
            EXPECT_EQ(loaded.dcDigits[3], 8);
        } else {
            EXPECT_TRUE(file.empty());
        }
        // Hidden here so the next iteration starts with the wait panel down.
        HidePanel(WAIT_PANEL);
    }
}

TEST_F(Options, ASaveThatFailsIsSaidOnceWhereItWasAskedForAndTheFileStaysWhole) {
    using monitortesting::SaveAsked;
    DEFS.saveAfterClose = 1;
    ASSERT_EQ(WriteDefs(DefsFile().c_str(), DEFS), 0);  // the last session's file
    PretendModuleOpen(true);
    OpenOptions();
    ASSERT_EQ(UirtTestOperatorSetVal(PREC_TAB, TABPANEL_5_NUMERIC_2, 3), 0);
    // A save refused at OK must be reported once. The file from the earlier session must stay
    // whole, and the edited value still takes effect.
    monitortesting::ExpectAFailedSaveIsSaidOnce(
        DefsFile(), "QMB46_metr", SaveAsked::ByTheOperator,
        [] { UirtTestOperatorClick(PanelPref, PREF_PANEL_COMMANDBUTTON); });
    WaitForReset();
    EXPECT_EQ(DEFS.dcDigits[0], 3);  // in use all the same
    // A second failed save, this time at exit, is reported once on its own.
    monitortesting::ExpectAFailedSaveIsSaidOnce(DefsFile(), "QMB46_metr", SaveAsked::AtExit, [] {
        CVI_MAIN_CALLBACK(panelHandle, EVENT_CLOSE, nullptr, 0, 0);
    });
    HidePanel(WAIT_PANEL);
}

// The fields of "QMB46SET.ini" by their offsets in the file's description, each an int32, and
// where the program shows them: a numeric or a checkbox of the preferences (the entry picked by
// a ring), or only the live record. Two values per field, each unlike its neighbours, so a field
// that lands at another's offset is seen.
enum class Where { Precision, General, RecordOnly };
// toFile is typed into the control and must appear at offset. fromFile is written at offset and
// must be shown by the control. entry is meaningful only when ring is non-zero.
struct LayoutField {
    const char* name;
    std::size_t offset;
    Where where;
    int control;
    int ring;  // ring that picks the entry, 0 for none
    int entry;
    int32_t toFile, fromFile;
};
// The precision fields are consecutive int32s from offset 20 to 60. The general fields follow at
// 88752 and 88756, and the last page is at 89084, whose four bytes end exactly at the file size of
// 89088.
const LayoutField QMB46_LAYOUT[] = {
    {"AC digits 10B", 20, Where::Precision, TABPANEL_5_NUMERIC, TABPANEL_5_RING, 0, 11, 2},
    {"AC digits 2,5B", 24, Where::Precision, TABPANEL_5_NUMERIC, TABPANEL_5_RING, 1, 12, 3},
    {"AC digits 0,6B", 28, Where::Precision, TABPANEL_5_NUMERIC, TABPANEL_5_RING, 2, 13, 4},
    {"AC digits 0.15B", 32, Where::Precision, TABPANEL_5_NUMERIC, TABPANEL_5_RING, 3, 14, 5},
    {"DC digits 10B", 36, Where::Precision, TABPANEL_5_NUMERIC_2, TABPANEL_5_RING, 0, 15, 6},
    {"DC digits 2,5B", 40, Where::Precision, TABPANEL_5_NUMERIC_2, TABPANEL_5_RING, 1, 16, 7},
    {"DC digits 0,6B", 44, Where::Precision, TABPANEL_5_NUMERIC_2, TABPANEL_5_RING, 2, 17, 8},
    {"DC digits 0.15B", 48, Where::Precision, TABPANEL_5_NUMERIC_2, TABPANEL_5_RING, 3, 18, 9},
    {"frequency digits to 1 kHz", 52, Where::Precision, TABPANEL_5_NUMERIC_4, TABPANEL_5_RING_3, 0,
     19, 10},
    {"frequency digits above 1 kHz", 56, Where::Precision, TABPANEL_5_NUMERIC_4, TABPANEL_5_RING_3,
     1, 20, 21},
    {"error digits", 60, Where::Precision, TABPANEL_5_NUMERIC_3, 0, 0, 22, 23},
    {"reset after start", 88752, Where::General, TABPANEL_4_CHECKBOX, 0, 0, 1, 0},
    {"save after close", 88756, Where::General, TABPANEL_4_CHECKBOX_2, 0, 0, 0, 1},
    {"last page", 89084, Where::RecordOnly, 0, 0, 0, 3, 4},
};
constexpr std::size_t QMB46_FILE_SIZE = 89088;
// The stamp's eight bytes, 88768-88775, lie between the general fields and the last page.
constexpr std::size_t QMB46_STAMP_AT = 88768;

// Only the two checkboxes live on the general page; every numeric lives on the precision page.
int PageOf(Where where) { return where == Where::General ? GENE_TAB : PREC_TAB; }

TEST_F(Options, EverySettingLandsAtItsOffsetInTheFile) {
    // The last page is written by the page change, the rest by the preferences' controls.
    LIST_PAGE(panelHandle, PANEL_TAB, EVENT_ACTIVE_TAB_CHANGE, nullptr, 0, 3);
    ListNum = 0;
    PretendModuleOpen(true);
    OpenOptions();
    for (const LayoutField& f : QMB46_LAYOUT) {
        // The last page has no control to type into; its value was already set by the page change.
        if (f.where == Where::RecordOnly) continue;
        SCOPED_TRACE(f.name);
        const int page = PageOf(f.where);
        if (f.ring) {
            // The ring is set first because the numeric edits whichever entry the ring currently
            // shows.
            ASSERT_EQ(UirtTestOperatorSetIndex(page, f.ring, f.entry), 0);
        }
        ASSERT_EQ(UirtTestOperatorSetVal(page, f.control, f.toFile), 0);
    }
    const std::string path = SettingsDir() + "/layout.ini";
    UirtTestAnswerNextFileSelect(path, VAL_NEW_FILE_SELECTED);
    // The save-defines callback writes the edit copy to the path given by the scripted answer to
    // the new-file dialog.
    SaveDefsToFile(0, MENUBAR_FILE_SAVE_DEFINES, nullptr, PanelPref);

    const std::vector<uint8_t> b = readFileBytes(path);
    ASSERT_EQ(b.size(), QMB46_FILE_SIZE);
    EXPECT_TRUE(monitortesting::HasStampAt(b, QMB46_STAMP_AT));
    for (const LayoutField& f : QMB46_LAYOUT)
        EXPECT_EQ(monitortesting::Int32At(b, f.offset), f.toFile) << f.name;
    std::remove(path.c_str());
}

TEST_F(Options, AFileWithKnownValuesAtKnownOffsetsIsShownAsThoseValues) {
    // An all-zero file of full size, with the stamp added, so only the table's values and the
    // stamp differ from zero.
    std::vector<uint8_t> b(QMB46_FILE_SIZE, 0);
    monitortesting::PutStampAt(b, QMB46_STAMP_AT);
    for (const LayoutField& f : QMB46_LAYOUT) monitortesting::PutInt32At(b, f.offset, f.fromFile);
    base::testing::writeFileBytes(DefsFile(), b);
    InitALL();
    PretendModuleOpen(true);
    OpenOptions();
    for (const LayoutField& f : QMB46_LAYOUT) {
        SCOPED_TRACE(f.name);
        if (f.where == Where::RecordOnly) {
            EXPECT_EQ(DEFS.lastPage, f.fromFile);  // kept, never shown
            continue;
        }
        const int page = PageOf(f.where);
        if (f.ring) {
            ASSERT_EQ(UirtTestOperatorSetIndex(page, f.ring, f.entry), 0);
            // Flushed so the numeric redraws for the newly picked entry before it is read.
            UirtTestFlush();
        }
        // Each control must show its fromFile value as decimal text; for the checkboxes that text
        // is "0" or "1".
        EXPECT_EQ(UirtTestState(page, f.control).value, std::to_string(f.fromFile));
    }
    std::remove(DefsFile().c_str());
}

}  // namespace
