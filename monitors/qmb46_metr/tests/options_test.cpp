// Settings record at start and close, the preferences panel and its file dialogs.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "monitor/defs_file.h"
#include "ui_fixture.h"

namespace {

using base::testing::readFileBytes;

using Options = Qmb46UiTest;

std::vector<uint8_t> Bytes(const Qmb46Defs& d) {
    auto* p = reinterpret_cast<const uint8_t*>(&d);
    return std::vector<uint8_t>(p, p + sizeof d);
}

std::string DefsFile() { return SettingsDir() + "/" + QMB46_DEFS_FILE; }

void OpenOptions() {
    ASSERT_EQ(UirtTestOperatorClick(panelHandle, PANEL_OPTIONS_BT), 0);
    UirtTestFlush();
}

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
    otherStamp[88775] = 0;
    std::vector<uint8_t> longer = whole;
    longer.push_back(1);
    struct Case {
        const char* name;
        const std::vector<uint8_t>* file;
        bool taken;
    };
    for (const Case& c :
         {Case{"short with the stamp", &shorter, true}, Case{"other stamp", &otherStamp, false},
          Case{"longer than a record", &longer, false}}) {
        SCOPED_TRACE(c.name);
        const std::string kept = DefsFile() + ".refused";
        std::remove(kept.c_str());
        base::testing::writeFileBytes(DefsFile(), *c.file);
        FreshProgram();
        InitALL();
        EXPECT_EQ(DEFS.acDigits[1], c.taken ? 3 : 0);
        EXPECT_EQ(DEFS.saveAfterClose, c.taken ? 1 : 0);
        EXPECT_EQ(DEFS.lastPage, 0);

        // The operator makes the program save its settings: Options, "Save after close.", OK.
        PretendModuleOpen(true);
        OpenOptions();
        if (!BUF_DEFS.saveAfterClose) {
            ASSERT_EQ(UirtTestOperatorClick(GENE_TAB, TABPANEL_4_CHECKBOX_2), 0);
        }
        ASSERT_EQ(UirtTestOperatorClick(PanelPref, PREF_PANEL_COMMANDBUTTON), 0);
        WaitForReset();
        UirtTestFlush();
        const std::vector<uint8_t> after = readFileBytes(DefsFile());
        ASSERT_EQ(after.size(), sizeof(Qmb46Defs));
        EXPECT_EQ(after, Bytes(DEFS));
        if (c.taken) {
            EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), after.begin()));
            EXPECT_EQ(std::vector<uint8_t>(after.begin() + 88776, after.end()),
                      std::vector<uint8_t>(sizeof(Qmb46Defs) - 88776, 0));
            EXPECT_TRUE(readFileBytes(kept).empty());
            EXPECT_THAT(PopupTitles(), ::testing::IsEmpty());
        } else {
            EXPECT_EQ(readFileBytes(kept), *c.file);
            EXPECT_THAT(PopupTitles(), ::testing::ElementsAre("Settings file kept"));
        }
        std::remove(kept.c_str());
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
    ASSERT_EQ(UirtTestOperatorSetIndex(PREC_TAB, TABPANEL_5_RING, 2), 0);  // "0,6B"
    UirtTestFlush();
    EXPECT_EQ(UirtTestState(PREC_TAB, TABPANEL_5_NUMERIC_2).value, "6");
    ASSERT_EQ(UirtTestOperatorSetVal(PREC_TAB, TABPANEL_5_NUMERIC, 4), 0);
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
    ASSERT_EQ(UirtTestOperatorClick(PanelPref, PREF_PANEL_COMMANDBUTTON_2), 0);
    UirtTestFlush();
    EXPECT_FALSE(UirtTestPanelVisible(PanelPref));
    EXPECT_EQ(DEFS.acDigits[0], 0);
    OpenOptions();
    EXPECT_EQ(UirtTestState(PREC_TAB, TABPANEL_5_NUMERIC).value, "0");
}

TEST_F(Options, OkAppliesAndWritesTheFileOnlyWithSaveAfterClose) {
    for (int save : {0, 1}) {
        SCOPED_TRACE(save);
        std::remove(DefsFile().c_str());
        FreshProgram();
        PretendModuleOpen(true);
        OpenOptions();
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
        HidePanel(WAIT_PANEL);
    }
}

}  // namespace
