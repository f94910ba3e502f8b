// The two options panels: opening them, editing the copy, OK (save, reconnect or redraw)
// and Cancel, acting as the operator does.
#include "ui_fixture.h"

#include "base/testing/scratch_dir.h"
#include "qmb229log/log_writers.h"
#include "qmb229metr_callbacks.h"

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Reset to 0 and -1 in SetUp, so a lastConnectLevel of -1 means no connect has been made in the
// current test.
std::atomic<int> connectCalls{0}, lastConnectLevel{-1};
// Replaces the device connect for every test here: it opens nothing, counts the call, records the
// level it was given and returns 1.
int CountingConnect(int level) {
    ++connectCalls;
    lastConnectLevel = level;
    return 1;
}

// Each test gets a fresh scratch directory that receives both the settings files written by OK and
// the session logs of any reconnect, so file checks see only what that test wrote.
class OptionsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        connectCalls = 0;
        lastConnectLevel = -1;
        // Installed before any test acts, so a reconnect started by OK reaches CountingConnect
        // rather than the real devices.
        Devices.connectDevices = CountingConnect;
        dir = scratch.path();
        // The saves made by OK land here, which is where the tests look with fs::exists and
        // fs::file_size.
        SetSettingsDirectory(dir.string());
        SetLogDirectory(dir.string());  // session logs of the reconnects
    }
    void TearDown() override {
        UiTest::TearDown();
        // Closes any session log a reconnect opened in the scratch directory before the log
        // directory is cleared, so later fixtures do not keep writing into it.
        CloseLOGFile();
        SetLogDirectory("");
    }
    // The program after a connect sequence: the options button usable.
    void Start(const DefsRecord &d, int fileInUse = 1) {
        // fileInUse defaults to 1; the missing-file test passes IsSettingFileInUse after a failed
        // load, so that it opens the options panel without a settings file in use.
        StartWith(d, fileInUse);
        // Undimmed here because the tests check that opening a panel dims this button and that OK
        // or Cancel undims it.
        SetCtrlAttribute(panelHandle, PANEL_OPTIONS_BT, ATTR_DIMMED, 0);
        // The selectors of the options pages keep their state between openings.
        SetCtrlVal(VSET_TAB, VSET_TAB_CHECKBOX, 0);
        // Index 0 on every ring, together with the cleared checkbox above, means each test begins
        // on range 0 with generation limited to the range shown, whatever a previous test
        // selected.
        for (auto ring : {std::make_pair(PREC_TAB, (int)PREC_TAB_UADC_R),
                          std::make_pair(PREC_TAB, (int)PREC_TAB_RING),
                          std::make_pair(ASET_TAB, (int)ASET_TAB_RING),
                          std::make_pair(VSET_TAB, (int)VSET_TAB_RING)})
            SetCtrlIndex(ring.first, ring.second, 0);
        UirtTestFlush();
    }
    // Which panel appears depends on the record: userMode 1 shows umprefHandle and otherwise
    // prefHandle. A failed ASSERT here returns only from this helper, not from the calling test.
    void OpenOptions() { ASSERT_EQ(UirtTestOperatorClick(panelHandle, PANEL_OPTIONS_BT), 0); }
    void PressOk(int panel, int okControl) {
        ASSERT_EQ(UirtTestOperatorClick(panel, okControl), 0);
        // OK may start a reconnect in a connect sequence, so the test waits for it to end before
        // reading DEFS or connectCalls; the cases without a reconnect also pass this wait.
        ASSERT_TRUE(WaitForConnectSequenceEnd());
        UirtTestFlush();
    }
    std::vector<std::string> PointList() {
        UirtTestFlush();
        // The items are read after a flush, so they show the list the last ADD, DELETE or GENERATE
        // produced.
        return UirtTestState(VSET_TAB, VSET_TAB_LISTBOX).items;
    }
    base::testing::ScratchDir scratch;
    fs::path dir;
};

TEST_F(OptionsTest, WithoutASettingsFileTheOptionsStayClosed) {
    DefsRecord d;
    LoadDefsFromFile((dir / "missing.ini").string(), d);
    Start(d, IsSettingFileInUse);
    OpenOptions();
    UirtTestFlush();
    std::vector<UirtPopupRecord> popups = UirtTestPopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "НАСТРОЙКИ");
    // Only this one popup is expected; neither options panel opens, and the button stays usable.
    EXPECT_EQ(popups[0].message, "При запуске программы не был найден файл настроек!!!");
    EXPECT_EQ(popups[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_FALSE(UirtTestPanelVisible(umprefHandle));
    EXPECT_FALSE(UirtTestPanelVisible(prefHandle));
    EXPECT_FALSE(UirtTestState(panelHandle, PANEL_OPTIONS_BT).dimmed);
}

TEST_F(OptionsTest, MetrologistPanelShowsTheSettingsAndCancelForgetsTheEdits) {
    DefsRecord d = MetrologistDefs();
    d.comPortIndex = 2;
    d.autoConnect = 1;
    d.indicatorInterval = 750;
    // Start installs d as the settings in force, so the panel fields below show d's values.
    Start(d);
    OpenOptions();
    UirtTestFlush();
    ASSERT_TRUE(UirtTestPanelVisible(prefHandle));
    EXPECT_TRUE(UirtTestState(panelHandle, PANEL_OPTIONS_BT).dimmed);
    EXPECT_EQ(UirtTestState(prefHandle, PANEL_PREF_TAB).index, GENE_NOM);
    // The port ring shows the stored index plus one: comPortIndex 2 is displayed as "COM 3".
    EXPECT_EQ(UirtTestState(GENE_TAB, GENE_TAB_GS_08_port).value, "COM 3");
    EXPECT_EQ(UirtTestState(GENE_TAB, GENE_TAB_CHECKBOX).value, "1");
    EXPECT_EQ(UirtTestState(GENE_TAB, GENE_TAB_USE_GS08).value, "1");
    EXPECT_EQ(UirtTestState(GENE_TAB, GENE_TAB_SHOW_NALADKA_CHECKBOX).value, "0");
    EXPECT_EQ(UirtTestState(GENE_TAB, GENE_TAB_NUMERIC).value, "750");

    // Operator edits go straight into BUF_DEFS while DEFS keeps the settings in force. Index 5
    // lands in BUF_DEFS.comPortIndex, and the click flips useCalibrator from 1 to 0.
    ASSERT_EQ(UirtTestOperatorSetIndex(GENE_TAB, GENE_TAB_GS_08_port, 5), 0);
    ASSERT_EQ(UirtTestOperatorClick(GENE_TAB, GENE_TAB_USE_GS08), 0);
    EXPECT_EQ(BUF_DEFS.comPortIndex, 5);
    EXPECT_EQ(BUF_DEFS.useCalibrator, 0);
    ASSERT_EQ(UirtTestOperatorClick(prefHandle, PANEL_PREF_CANCEL), 0);
    UirtTestFlush();
    EXPECT_FALSE(UirtTestPanelVisible(prefHandle));
    EXPECT_FALSE(UirtTestState(panelHandle, PANEL_OPTIONS_BT).dimmed);
    // After Cancel, DEFS still holds 2 and 1, so the buffered edits were dropped.
    EXPECT_EQ(DEFS.comPortIndex, 2);
    EXPECT_EQ(DEFS.useCalibrator, 1);

    // The close box cancels too, and reopening shows the settings in force again.
    OpenOptions();
    ASSERT_EQ(UirtTestOperatorSetIndex(GENE_TAB, GENE_TAB_GS_08_port, 4), 0);
    ASSERT_EQ(UirtTestOperatorCloseBox(prefHandle), 0);
    UirtTestFlush();
    EXPECT_FALSE(UirtTestPanelVisible(prefHandle));
    EXPECT_EQ(DEFS.comPortIndex, 2);
    OpenOptions();
    UirtTestFlush();
    // Reopening refills the page from DEFS: "COM 3", not the "COM 5" that index 4 would have
    // shown.
    EXPECT_EQ(UirtTestState(GENE_TAB, GENE_TAB_GS_08_port).value, "COM 3");
}

// OK reconnects only when the session log, adjustment or calibrator option changed; any
// other change is only redrawn. Saved to the mode's file when saving is on.
TEST_F(OptionsTest, OkReconnectsOnlyForTheOptionsThatNeedIt) {
    // One control clicked on the general page, and whether OK is expected to call connect for it.
    struct Case {
        const char *name;
        int control;
        bool reconnect;
    };
    const Case cases[] = {
        {"bridge rows", GENE_TAB_SHOW_BRIDGE_CONNECT, false},
        {"factory coefficients", GENE_TAB_SHOW_USE_FAB_COEFFS, false},
        {"save on exit", GENE_TAB_CHECKBOX_2, false},
        {"calibrator", GENE_TAB_USE_GS08, true},
        {"adjustment page", GENE_TAB_SHOW_NALADKA_CHECKBOX, true},
        {"session log", GENE_TAB_CHECKBOX_3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from MetrologistDefs, so the clicks of earlier cases do not pile
        // up.
        DefsRecord d = MetrologistDefs();
        Start(d);
        // Cleared per case, because a reconnect in the previous case has already been counted.
        connectCalls = 0;
        // Removed so that the existence check at the end reflects only the save made by this OK.
        fs::remove(dir / METROLOGIST_SETTINGS_FILE);
        OpenOptions();
        ASSERT_EQ(UirtTestOperatorClick(GENE_TAB, c.control), 0);
        // BUF_DEFS is copied before OK, so the byte comparison below shows that OK put the whole
        // edited record into DEFS.
        DefsRecord edited = BUF_DEFS;
        PressOk(prefHandle, PANEL_PREF_OK);
        // Closes the session log a reconnect may have opened before the next case starts.
        CloseLOGFile();

        EXPECT_EQ(std::memcmp(&DEFS, &edited, sizeof DEFS), 0);
        EXPECT_EQ(connectCalls, c.reconnect ? 1 : 0);
        if (c.reconnect) {
            // A reconnect caused by OK passes level 0 to connect.
            EXPECT_EQ(lastConnectLevel, 0);
        }
        EXPECT_FALSE(UirtTestPanelVisible(prefHandle));
        EXPECT_FALSE(UirtTestState(panelHandle, PANEL_OPTIONS_BT).dimmed);
        // Saving was on before; turning it off on this OK means no file.
        EXPECT_EQ(fs::exists(dir / METROLOGIST_SETTINGS_FILE), DEFS.saveSettings == 1);
    }
}

TEST_F(OptionsTest, OkRedrawsTheMainPanelFromTheNewSettings) {
    DefsRecord d = MetrologistDefs();
    Start(d);
    // Module online with moduleType 1, followed by a redraw, makes the bridge row visible before
    // the option is changed.
    QMB_229_ONLINE = 1;
    QMB229.moduleType = 1;
    RFHAllMee();
    UirtTestFlush();
    ASSERT_TRUE(UirtTestState(MULT_TAB, MULT_TAB_BRIDGE_CONNECT_ch_1).visible);
    OpenOptions();
    ASSERT_EQ(UirtTestOperatorClick(GENE_TAB, GENE_TAB_SHOW_BRIDGE_CONNECT), 0);
    PressOk(prefHandle, PANEL_PREF_OK);
    // OK redraws the main panel from the new DEFS: the row and its caption are hidden, and
    // connectCalls stays at 0.
    EXPECT_FALSE(UirtTestState(MULT_TAB, MULT_TAB_BRIDGE_CONNECT_ch_1).visible);
    EXPECT_FALSE(UirtTestState(MULT_TAB, MULT_TAB_BRIDGE_CAPTION).visible);
    EXPECT_EQ(connectCalls, 0);
}

TEST_F(OptionsTest, SavedFileIsTheRecordAndLoadsBack) {
    DefsRecord d = MetrologistDefs();
    Start(d);
    OpenOptions();
    // 1234 differs from the defaults, so finding it after the reload shows the save wrote the
    // edited value.
    ASSERT_EQ(UirtTestOperatorSetVal(GENE_TAB, GENE_TAB_NUMERIC, 1234), 0);
    PressOk(prefHandle, PANEL_PREF_OK);
    const fs::path file = dir / METROLOGIST_SETTINGS_FILE;
    ASSERT_TRUE(fs::exists(file));
    // The file is the raw record: its size is DEFS_SIZE, and loading it back gives a record
    // byte-equal to DEFS.
    EXPECT_EQ(fs::file_size(file), DEFS_SIZE);
    DefsRecord back;
    ASSERT_EQ(LoadDefsFromFile(file.string(), back), 0);
    EXPECT_EQ(back.indicatorInterval, 1234);
    EXPECT_EQ(std::memcmp(&back, &DEFS, sizeof back), 0);
}

TEST_F(OptionsTest, AFailedSaveIsReportedAndTheSettingsStillApply) {
    DefsRecord d = MetrologistDefs();
    Start(d);
    // The nested directory does not exist, so the save on OK has nowhere to write.
    SetSettingsDirectory((dir / "no" / "such" / "dir").string());
    OpenOptions();
    ASSERT_EQ(UirtTestOperatorSetVal(GENE_TAB, GENE_TAB_NUMERIC, 300), 0);
    PressOk(prefHandle, PANEL_PREF_OK);
    std::vector<UirtPopupRecord> popups = UirtTestPopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "НАСТРОЙКИ");
    EXPECT_NE(popups[0].message.find("QMB229DT.ini"), std::string::npos) << popups[0].message;
    // The failed save is reported in one popup, yet DEFS still takes 300 and the panel closes.
    EXPECT_EQ(DEFS.indicatorInterval, 300);
    EXPECT_FALSE(UirtTestPanelVisible(prefHandle));
}

TEST_F(OptionsTest, DataFormatAndAutoCalibrationPagesEditTheSelectedRange) {
    Start(MetrologistDefs());
    OpenOptions();
    // Digits: per meter range, per input range, and one for errors.
    ASSERT_EQ(UirtTestOperatorSetIndex(PREC_TAB, PREC_TAB_UADC_R, 2), 0);
    // With UADC_R at index 2, NUMERIC_2 writes meterDigits[2] = 5 and leaves meterDigits[0] at 0.
    ASSERT_EQ(UirtTestOperatorSetVal(PREC_TAB, PREC_TAB_NUMERIC_2, 5), 0);
    ASSERT_EQ(UirtTestOperatorSetIndex(PREC_TAB, PREC_TAB_RING, 6), 0);
    ASSERT_EQ(UirtTestOperatorSetVal(PREC_TAB, PREC_TAB_NUMERIC, 3), 0);
    ASSERT_EQ(UirtTestOperatorSetVal(PREC_TAB, PREC_TAB_NUMERIC_3, -1), 0);
    EXPECT_EQ(BUF_DEFS.meterDigits[2], 5);
    EXPECT_EQ(BUF_DEFS.moduleDigits[6], 3);
    EXPECT_EQ(BUF_DEFS.errorDigits, -1);
    EXPECT_EQ(BUF_DEFS.meterDigits[0], 0);
    // Moving back to range 0 refills NUMERIC_2 from meterDigits[0], which is why "0" is shown.
    ASSERT_EQ(UirtTestOperatorSetIndex(PREC_TAB, PREC_TAB_UADC_R, 0), 0);
    UirtTestFlush();
    EXPECT_EQ(UirtTestState(PREC_TAB, PREC_TAB_NUMERIC_2).value, "0");

    // The seven limits of one range, each numeric into its own table.
    ASSERT_EQ(UirtTestOperatorSetIndex(ASET_TAB, ASET_TAB_RING, 3), 0);
    // Each numeric control maps to one table index; AutoTable(BUF_DEFS, table)[range] holds its
    // value for the range selected, here range 3.
    const struct {
        int control;
        int table;
        double value;
    } limits[] = {{ASET_TAB_NUMERIC, 0, 76.0},   {ASET_TAB_NUMERIC_3, 1, -76.0},
                  {ASET_TAB_NUMERIC_2, 2, 0.5},  {ASET_TAB_NUMERIC_5, 3, 2.0},
                  {ASET_TAB_NUMERIC_4, 4, -2.0}, {ASET_TAB_NUMERIC_6, 5, 1.05},
                  {ASET_TAB_NUMERIC_7, 6, 0.95}};
    for (const auto &l : limits) ASSERT_EQ(UirtTestOperatorSetVal(ASET_TAB, l.control, l.value), 0);
    for (const auto &l : limits) {
        EXPECT_DOUBLE_EQ(AutoTable(BUF_DEFS, l.table)[3], l.value) << "table " << l.table;
        // Range 2 keeps 0.0 in every table, so an edit changes only the range selected.
        EXPECT_DOUBLE_EQ(AutoTable(BUF_DEFS, l.table)[2], 0.0) << "table " << l.table;
    }
    ASSERT_EQ(UirtTestOperatorSetIndex(ASET_TAB, ASET_TAB_RING, 2), 0);
    UirtTestFlush();
    // Range 2 is shown with four decimals: 0 is displayed as "0.0000".
    EXPECT_EQ(UirtTestState(ASET_TAB, ASET_TAB_NUMERIC).value, "0.0000");
    PressOk(prefHandle, PANEL_PREF_OK);
    // After OK, table 0's value for range 3 (76) is read back through DEFS.maxValue[3], and the
    // digits from the precision page apply as well.
    EXPECT_DOUBLE_EQ(DEFS.maxValue[3], 76.0);
    EXPECT_EQ(DEFS.meterDigits[2], 5);
}

TEST_F(OptionsTest, VerificationPageEditsAndGeneratesPoints) {
    DefsRecord d = MetrologistDefs();
    d.classValue[1] = 0.25;
    d.errorType = 1;
    Start(d);
    OpenOptions();
    // Range 1 shows classValue[1] = 0.25 as "0.2500" and errorType 1 as the type index.
    ASSERT_EQ(UirtTestOperatorSetIndex(VSET_TAB, VSET_TAB_RING, 1), 0);
    UirtTestFlush();
    EXPECT_EQ(UirtTestState(VSET_TAB, VSET_TAB_NUMERIC_3).value, "0.2500");
    EXPECT_EQ(UirtTestState(VSET_TAB, VSET_TAB_VERIFICATION_TYPE).index, 1);
    // "Precision :" sets the class of the range shown, and only of that one.
    ASSERT_EQ(UirtTestOperatorSetVal(VSET_TAB, VSET_TAB_NUMERIC_3, 0.1), 0);
    EXPECT_DOUBLE_EQ(BUF_DEFS.classValue[1], 0.1);
    EXPECT_DOUBLE_EQ(BUF_DEFS.classValue[0], d.classValue[0]);
    EXPECT_DOUBLE_EQ(DEFS.classValue[1], 0.25);  // until OK

    // ADD appends in the order given and refuses a value already there.
    for (double v : {5.0, -2.5, 5.0}) {
        // The third value, 5.0, repeats the first, so only two items remain, printed with six
        // decimals.
        ASSERT_EQ(UirtTestOperatorSetVal(VSET_TAB, VSET_TAB_NUMERIC, v), 0);
        ASSERT_EQ(UirtTestOperatorClick(VSET_TAB, VSET_TAB_ADD), 0);
    }
    EXPECT_EQ(PointList(), (std::vector<std::string>{"5.000000", "-2.500000"}));
    // Deleting the selected item at index 0 removes "5.000000".
    ASSERT_EQ(UirtTestOperatorSetIndex(VSET_TAB, VSET_TAB_LISTBOX, 0), 0);
    ASSERT_EQ(UirtTestOperatorClick(VSET_TAB, VSET_TAB_DELETE), 0);
    EXPECT_EQ(PointList(), std::vector<std::string>{"-2.500000"});

    // Generate: one range, then every range; the range shown follows.
    ASSERT_EQ(UirtTestOperatorSetIndex(VSET_TAB, VSET_TAB_RING, 0), 0);
    // Five points on range 0 are spaced evenly from -9.5 to 9.5: a step of 19 / 4 = 4.75. Range 1
    // keeps its single point.
    ASSERT_EQ(UirtTestOperatorSetVal(VSET_TAB, VSET_TAB_NUMERIC_2, 5), 0);
    ASSERT_EQ(UirtTestOperatorClick(VSET_TAB, VSET_TAB_GENERATE), 0);
    EXPECT_EQ(PointList(), (std::vector<std::string>{"-9.500000", "-4.750000", "0.000000",
                                                     "4.750000", "9.500000"}));
    EXPECT_EQ(BUF_DEFS.pointCount[1], 1);
    // With the checkbox set, GENERATE fills every range: 3 points each, and on range 7 the third
    // point is 76.
    ASSERT_EQ(UirtTestOperatorClick(VSET_TAB, VSET_TAB_CHECKBOX), 0);
    ASSERT_EQ(UirtTestOperatorSetVal(VSET_TAB, VSET_TAB_NUMERIC_2, 3), 0);
    ASSERT_EQ(UirtTestOperatorClick(VSET_TAB, VSET_TAB_GENERATE), 0);
    for (int r = 0; r < RANGES; ++r) EXPECT_EQ(BUF_DEFS.pointCount[r], 3) << "range " << r;
    EXPECT_DOUBLE_EQ(BUF_DEFS.points[7][2], 76.0);

    // DELETE_ALL empties only the range shown (0); range 1 keeps its 3 points.
    ASSERT_EQ(UirtTestOperatorClick(VSET_TAB, VSET_TAB_DELETE_ALL), 0);
    EXPECT_TRUE(PointList().empty());
    EXPECT_EQ(BUF_DEFS.pointCount[0], 0);
    EXPECT_EQ(BUF_DEFS.pointCount[1], 3);

    ASSERT_EQ(UirtTestOperatorSetIndex(VSET_TAB, VSET_TAB_VERIFICATION_TYPE, 0), 0);
    EXPECT_EQ(BUF_DEFS.errorType, 0);
    EXPECT_EQ(DEFS.errorType, 1);  // until OK
    // The generated points and the deletions never reached DEFS, because no OK was pressed.
    EXPECT_EQ(DEFS.pointCount[0], 0);
}

TEST_F(OptionsTest, UserPanelEditsItsSixFieldsAndSavesTheUserFile) {
    DefsRecord d = MetrologistDefs();
    // userMode 1 selects the user panel. useCalibrator 0 keeps the calibrator out of the settings.
    d.userMode = 1;
    d.useCalibrator = 0;
    d.userChannelMode = 2;
    d.moduleDigits[0] = 4;
    Start(d);
    OpenOptions();
    UirtTestFlush();
    ASSERT_TRUE(UirtTestPanelVisible(umprefHandle));
    EXPECT_FALSE(UirtTestPanelVisible(prefHandle));
    // NUMERIC_2 shows moduleDigits[0], and MODEEE shows userChannelMode as its index.
    EXPECT_EQ(UirtTestState(umprefHandle, PANEL_UMPR_NUMERIC_2).value, "4");
    EXPECT_EQ(UirtTestState(umprefHandle, PANEL_UMPR_MODEEE).index, 2);

    ASSERT_EQ(UirtTestOperatorClick(umprefHandle, PANEL_UMPR_CHECKBOX_1), 0);
    ASSERT_EQ(UirtTestOperatorSetVal(umprefHandle, PANEL_UMPR_NUMERIC_2, 6), 0);
    ASSERT_EQ(UirtTestOperatorSetVal(umprefHandle, PANEL_UMPR_NUMERIC_1, 250), 0);
    ASSERT_EQ(UirtTestOperatorSetIndex(umprefHandle, PANEL_UMPR_MODEEE, 0), 0);
    // None of these fields causes a reconnect, so connectCalls stays at 0, and the save goes only
    // to USER_SETTINGS_FILE.
    PressOk(umprefHandle, PANEL_UMPR_OK);
    EXPECT_EQ(DEFS.autoConnect, 1);
    EXPECT_EQ(DEFS.moduleDigits[0], 6);
    EXPECT_EQ(DEFS.indicatorInterval, 250);
    // With the channel mode set back to index 0, the next check expects MAX_CH to be 4 straight
    // after OK.
    EXPECT_EQ(DEFS.userChannelMode, 0);
    EXPECT_EQ(connectCalls, 0);
    EXPECT_FALSE(UirtTestPanelVisible(umprefHandle));
    EXPECT_TRUE(fs::exists(dir / USER_SETTINGS_FILE));
    EXPECT_FALSE(fs::exists(dir / METROLOGIST_SETTINGS_FILE));
    // The user's channel mode rules the channel rows at once.
    EXPECT_EQ(MAX_CH, 4);
}

}  // namespace
