// QMB136_metr end to end against the qmbd program: voltage and resistance readings of the
// simulated inputs, the self-calibration triggers and the coefficient file of a calibration.
#include <gmock/gmock.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qmb136core/coef_file.h"
#include "ui_fixture.h"

// Runs the program against the bench as the separate qmbd program and checks real acquisitions.
// Simulated inputs and resistors are set through BenchAdmin commands, SetRows arranges the page, a
// reset starts the acquisition, and the value fields are parsed once fresh blocks have arrived.
// The bench counts its self-calibrations, so each check compares that count before and after an
// action. The helpers write the record and the page directly rather than acting as an operator,
// and then raise the page's commit so the program takes the change in.
const monitortesting::BenchKind BENCH_KIND = monitortesting::BenchKind::Process;

namespace {

using ::testing::IsEmpty;

using Readings = Qmb136UiTest;

constexpr const char* MODULE = "R3-0001 9";  // the default bench's QMB136

// One page row's setting for SetRows: the row index, its mode item and its range index.
struct RowSetting {
    int row, mode, range;
};

// Only these rows checked, each in its mode and range, as the page's own change leaves them.
void SetRows(std::initializer_list<RowSetting> rows) {
    // Every row is unchecked first, so rows checked by an earlier test take no part.
    for (int r = 0; r < ChannelCnt; ++r) SetCtrlVal(TabMult, DUIR.chOn[r], 0);
    for (const RowSetting& s : rows) {
        SetCtrlVal(TabMult, DUIR.chOn[s.row], 1);
        SetCtrlVal(TabMult, DUIR.mode[s.row], s.mode);
        SetCtrlVal(TabMult, DUIR.range[s.row], s.range);
    }
    // The page's commit handler is raised so the new rows go through the same handling an
    // operator's change gets.
    SOME_CHANGED(TabMult, -1, EVENT_COMMIT, nullptr, 0, 0);
}

// Automatic correction, which reads the inputs exactly after a self-calibration, and short
// blocks.
void AutoCorrectionAndShortBlocks() {
    // Mode 2 with interval 1 is written into the record and then copied onto the page, so the page
    // and the record agree. The sample time of 200, against the default 1000, makes the blocks
    // short.
    Defs.correctionMode = 2;
    Defs.interval = 1;
    ApplyRecordToPage();
    SetCtrlVal(TabMult, TABPANEL_SAMPLETIME, 200.0);
}

// Counts the characters after the first '.', or returns 0 when there is none: "1250.00" gives 2.
int Decimals(const std::string& text) {
    const auto dot = text.find('.');
    return dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
}

// Because the ASSERT sits inside this void helper, a failing bench command ends only this helper,
// not the calling test; the reply is printed along with the failure.
void Set(const std::string& command) {
    int status = -1;
    const std::string reply = BenchAdmin(command, &status);
    ASSERT_EQ(status, 0) << command << ": " << reply;
}

TEST_F(Readings, VoltageAndResistanceRowsShowTheirInputsInTheirUnits) {
    const int digits[3] = {2, 3, 4};
    // Digit counts for the three DC ranges (10 V, 2 V and 0.4 V) go into the record before
    // AutoCorrectionAndShortBlocks draws the page from it.
    std::memcpy(Defs.dcDigits, digits, sizeof digits);
    // Bench inputs count from 1, so input 1 feeds row 0, input 4 row 3 and input 7 row 6, and the
    // resistors on inputs 2 and 5 feed rows 1 and 4. Volts show as millivolts: 1.25 gives 1250.
    Set(std::string("input ") + MODULE + " 1 1.25");
    Set(std::string("input ") + MODULE + " 4 -0.3");
    Set(std::string("input ") + MODULE + " 7 0.125");
    Set(std::string("resistor ") + MODULE + " 2 250");
    Set(std::string("resistor ") + MODULE + " 5 1000");
    AutoCorrectionAndShortBlocks();
    // Row 9 is input 2's sense pair: dimmed, and taken by no acquisition though checked.
    SetRows({{0, QMB136_MODE_ITEM_DC, 0},
             {3, QMB136_MODE_ITEM_DC, 1},
             {6, QMB136_MODE_ITEM_DC, 2},
             {1, QMB136_MODE_ITEM_R, 0},
             {4, QMB136_MODE_ITEM_R, 1},
             {9, QMB136_MODE_ITEM_DC, 0}});
    // Counted before the reset, which should add exactly one self-calibration.
    const int calibrations = SelfCalibrations();
    ResetAndWait();
    ASSERT_EQ(QmbOnline, 1);
    // Row 9 is left out of the wait because it never receives readings.
    ASSERT_TRUE(WaitForReadings({0, 1, 3, 4, 6}));

    struct Expected {
        int row;
        double value;
        int decimals;
        const char* label;
        double tolerance;
    } expected[] = {
        {0, 1250.0, 2, "mV", 0.02},   // 10 V range
        {3, -300.0, 3, "mV", 0.002},  // 2 V range
        {6, 125.0, 4, "mV", 0.0005},  // 0.4 V range
        {1, 250.0, 2, "Om", 0.02},    // 400 Om range
        {4, 1000.0, 3, "Om", 0.005},  // 1200 Om range
    };
    // The label and the digit count follow the range: 0.125 V on the 0.4 V range with 4 digits
    // reads 125.0000 mV, and the tolerance is half of its last digit or wider.
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.row);
        const UirtCtrlState shown = Page(DUIR.value[e.row]);
        EXPECT_NEAR(Reading(e.row), e.value, e.tolerance) << shown.value;
        EXPECT_EQ(Decimals(shown.value), e.decimals) << shown.value;
        EXPECT_EQ(shown.label, e.label);
    }
    EXPECT_TRUE(Page(DUIR.chOn[9]).dimmed);
    EXPECT_EQ(Page(DUIR.value[9]).value, "");
    EXPECT_EQ(SelfCalibrations(), calibrations + 1);  // the reset asked for one
    // The serial number and both LEDs show what the bench module reports.
    EXPECT_EQ(Main(PANEL_QMB136_SN).value, "136-0009");
    EXPECT_EQ(Main(PANEL_QMB136_LED).value, "1");
    EXPECT_EQ(Main(PANEL_CRATE_LED).value, "1");
    EXPECT_THAT(PopupTitles(), IsEmpty());

    Screenshot(panelHandle, "qmb136_main");
    // The options panel is opened, each of its two tabs is captured, and then its second command
    // button is clicked.
    ASSERT_EQ(UirtTestOperatorClick(panelHandle, PANEL_OPTIONS_BT), 0);
    for (int page : {GENE_NOM, PREC_NOM}) {
        SetActiveTabPage(PnlPref, PREF_PANEL_TAB, page);
        Screenshot(PnlPref,
                   page == GENE_NOM ? "qmb136_options_general" : "qmb136_options_precision");
    }
    ASSERT_EQ(UirtTestOperatorClick(PnlPref, PREF_PANEL_COMMANDBUTTON_2), 0);
}

TEST_F(Readings, SelfCalibrationRunsWhenItsTriggersAskForIt) {
    AutoCorrectionAndShortBlocks();
    SetRows({{0, QMB136_MODE_ITEM_DC, 0}});
    ResetAndWait();
    ASSERT_TRUE(WaitForReadings({0}));
    struct Case {
        const char* name;
        // Captureless lambdas, which convert to this plain function pointer.
        void (*act)();
        int calibrations;  // how many the change runs
    } cases[] = {
        {"frequency", [] { UirtTestOperatorSetVal(TabMult, TABPANEL_FREQ, 1); }, 1},
        {"interval", [] { UirtTestOperatorSetVal(TabMult, TABPANEL_INTERVAL, 5); }, 0},
        {"rows", [] { UirtTestOperatorClick(TabMult, DUIR.chOn[2]); }, 0},
        {"correction mode", [] { UirtTestOperatorSetVal(TabMult, TABPANEL_CORRECTMODE, 1); }, 1},
        {"reset of the slot", [] { Reset(2); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = SelfCalibrations();
        c.act();
        // Every action restarts the acquisition, so the loop waits for that restart and then for
        // two fresh blocks before counting calibrations.
        WaitForReset();
        ASSERT_TRUE(WaitForReadings({0}, 2));  // restarted with the change
        EXPECT_EQ(SelfCalibrations(), before + c.calibrations);
        EXPECT_EQ(QmbOnline, 1);
    }
    EXPECT_THAT(PopupTitles(), IsEmpty());
}

TEST_F(Readings, SaveInfoCalibratesAndWritesTheCoefficientFile) {
    SetRows({{0, QMB136_MODE_ITEM_DC, 0}});
    ResetAndWait();
    ASSERT_EQ(QmbOnline, 1);
    StopAcquisition(10, true);
    // The file name carries the frequency, 2000.00, and the serial number; it is removed first so
    // the test sees only what SaveInfo writes.
    const std::string file = SettingsDir() + "/Coef F=2000.00 SN=136-0009.ini";
    std::remove(file.c_str());

    const int before = SelfCalibrations();
    ASSERT_EQ(SaveInfo(1), 0);
    EXPECT_EQ(SelfCalibrations(), before + 1);
    EXPECT_EQ(hqmb136.divider, 4);
    const std::vector<uint8_t> b = monitortesting::FileBytes(file);
    ASSERT_EQ(b.size(), QMB136_COEF_FILE_SIZE);
    // The file holds three 48-byte coefficient sets at offsets 4, 52 and 100: factory, self and
    // current, in that order.
    EXPECT_EQ(std::memcmp(&b[4], &hqmb136.factory, 48), 0);
    EXPECT_EQ(std::memcmp(&b[52], &hqmb136.self, 48), 0);
    EXPECT_EQ(std::memcmp(&b[100], &hqmb136.current, 48), 0);
    QMB136COEFFS self;  // out of the packed record first
    std::memcpy(&self, &hqmb136.self, sizeof self);
    EXPECT_NE(self.value[0], 0.0);

    // A failed calibration or a frequency without a divider writes nothing.
    std::remove(file.c_str());
    // The bench is told to fail the calibrate command, so SaveInfo reports QMB136_E_MODULE.
    Set(std::string("fail-command ") + MODULE + " calibrate 1");
    EXPECT_EQ(SaveInfo(1), QMB136_E_MODULE);
    // Index 2 is given 9000 Hz so that SaveInfo(2) stops with QMB136_E_CONFIG.
    Defs.freqTable[2] = 9000.0;
    EXPECT_EQ(SaveInfo(2), QMB136_E_CONFIG);
    EXPECT_TRUE(monitortesting::FileBytes(file).empty());
}

}  // namespace
