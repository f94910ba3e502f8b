// The station's main job against the simulated bench: an uncalibrated module fails its
// verification, is calibrated at both references, written, and then passes; a type "M3"
// module runs 5.0 V only; Stop and a failing calibrator end a run cleanly.
#include "run_fixture.h"
#include "sim_bench.h"

#include "qmb229metr_coeffs.h"
#include "qmb229metr_jobs.h"
#include "qmb229metr_run_devices.h"
#include "qmb229metr_runs.h"

#include "qmb229_sim.h"
#include "qmb229log/log_writers.h"
#include "qmb229metrology/coeff_codes.h"
#include "qmb229metrology/eeprom_layout.h"
#include "qmb229metrology/grading.h"

#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Indexes for opening modules and for SelectRun; with ITEM_ALL twice and both references the first
// test gets 8 jobs and 1 + 2 × 8 table rows.
constexpr int SLOT_M1 = 1;
constexpr int SLOT_M3 = 3;
constexpr int ITEM_ALL = 8;
constexpr int REF_ITEM_BOTH = 2;
constexpr int REF_ITEM_5V0 = 1;

// Each test starts with settle pauses skipped and the quick run definitions loaded. TearDown waits
// up to 30 s for any run to end, so a run left going by a failed assertion ends before UiTest
// tears down.
class MainJobTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        SkipSettlePauses();
        StartWith(QuickRunDefs());
    }
    void TearDown() override {
        EXPECT_TRUE(WaitForRunEnd(30.0));
        UiTest::TearDown();
    }
    // Opens the module in the given slot, calls UseForRuns, RFHAllMee and JobGenerator, then
    // flushes so queued UI work is done before the test reads controls.
    void Open(SimBench &bench, int slot) {
        ASSERT_EQ(bench.OpenModule(slot), 0);
        bench.UseForRuns();
        RFHAllMee();
        JobGenerator();
        UirtTestFlush();
    }
    // Starts a run of every range and presses Stop while its second job (range 1) measures;
    // the measurement waits for the stop request, so the run ends there on any machine.
    void StopDuringTheSecondJob(int button) {
        // Reset to -1 so the wait below reacts only to this run reaching range 1, that is, to the
        // first job being done.
        SimBench::holdRangeUntilStop = 1;
        SimBench::lastMeasuredRange = -1;
        RFHAllMee();
        UirtTestFlush();
        ASSERT_GE(UirtTestOperatorClick(AUTO_TAB, button), 0);
        ASSERT_TRUE(WaitFor([] { return SimBench::lastMeasuredRange == 1; }, 60.0));
        UirtTestFlush();
        // Stop has to be enabled while the run measures, or the click below would be ignored.
        ASSERT_FALSE(UirtTestState(AUTO_TAB, AUTO_TAB_STOP).dimmed);
        UirtTestOperatorClick(AUTO_TAB, AUTO_TAB_STOP);
        ASSERT_TRUE(WaitForRunEnd(60.0));
    }
    // A run ended by Stop: its last line says so in magenta, and the controls are free again.
    static void ExpectStopped(const std::vector<ShownLine> &run, const char *terminateText,
                              int button) {
        const ShownLine end = LastTextLine(run);
        EXPECT_EQ(end.text, terminateText);
        EXPECT_EQ(end.back, COLOUR_MAGENTA);
        EXPECT_FALSE(UirtTestState(panelHandle, PANEL_OPTIONS_BT).dimmed);
        EXPECT_FALSE(UirtTestState(AUTO_TAB, button).dimmed);
    }
    // Pictures of every channel cell of every row below the header.
    std::vector<int> AllResultPictures() {
        std::vector<int> pics;
        int rows = UirtTestTableRowCount(AUTO_TAB, AUTO_TAB_TABLE);
        for (int row = 2; row <= rows; ++row)
            for (int c = 0; c < CHANNELS; ++c)
                pics.push_back(ResultPicture(row, ResultTableColumn(c)));
        return pics;
    }
};

// Counts how often x occurs in v.
int Count(const std::vector<int> &v, int x) {
    int n = 0;
    for (int e : v) n += e == x ? 1 : 0;
    return n;
}

TEST_F(MainJobTest, UncalibratedModuleFailsThenPassesAfterCalibrateAndWrite) {
    SimBench bench;
    Open(bench, SLOT_M1);
    SelectRun(ITEM_ALL, ITEM_ALL, REF_ITEM_BOTH);
    ASSERT_EQ(AUTO_WORK.quantity, 8);
    // One header row plus one row per job for each of the two references.
    ASSERT_EQ(UirtTestTableRowCount(AUTO_TAB, AUTO_TAB_TABLE), 1 + 2 * 8);

    // Before: errors of the uncalibrated module are beyond 0.05 %.
    ASSERT_TRUE(RunAndWait(AUTO_TAB_VERIFY));
    auto before =
        LinesFromLast(ShownLog(AUTO_TAB, AUTO_TAB_LISTTABLE_2), "START QMB229 VERIFICATION");
    // Red backgrounds mark points beyond the allowed error.
    EXPECT_GT(CountBack(before, COLOUR_RED), 0);
    EXPECT_TRUE(AnyLineContains(before, "ИТОГО:"));
    EXPECT_TRUE(AnyLineContains(before, "STOP  QMB229 VERIFICATION"));
    EXPECT_GT(Count(AllResultPictures(), PICTURE_FAILED), 0);
    // Every cell was graded; none is still pending.
    EXPECT_EQ(Count(AllResultPictures(), PICTURE_PENDING), 0);
    SetActiveTabPage(panelHandle, PANEL_TAB, AUTO_PAGE);
    Screenshot(panelHandle, "page1_failing_run");

    // Calibrate at both references: every channel accepted.
    ASSERT_TRUE(RunAndWait(AUTO_TAB_CALIBRATE));
    auto calibration =
        LinesFromLast(ShownLog(AUTO_TAB, AUTO_TAB_LISTTABLE_2), "START QMB229 AUTOCALLIBRATION");
    EXPECT_TRUE(AnyLineContains(calibration, "STOP  QMB229 AUTOCALLIBRATION"));
    EXPECT_TRUE(AnyLineContains(calibration, "To Update Callibration Use 'Write'"));
    EXPECT_EQ(CountBack(calibration, COLOUR_RED), 0);
    // 2 references × 8 jobs × 8 = 128 cells with the half-error picture.
    EXPECT_EQ(Count(AllResultPictures(), PICTURE_HALF), 2 * 8 * 8);
    Screenshot(panelHandle, "page1_calibration");

    // Nothing reached the module yet.
    std::vector<uint8_t> image = bench.Eeprom(SLOT_M1);
    // Calibration changed only the coefficients in memory, so the module's image still holds the
    // older scale code.
    CoeffSet stored{};
    ASSERT_EQ(UnpackSetFromImage(image.data(), 1, COEFF_SET_5V0, &stored), 0);
    EXPECT_NE(stored.rec[3][0].scaleCode, coeffs[COEFF_SET_5V0].rec[3][0].scaleCode);

    // Write stores each reference's set at its address, with a valid CRC.
    UirtTestOperatorClick(AUTO_TAB, AUTO_TAB_WRITE);
    UirtTestFlush();
    EXPECT_TRUE(
        AnyLineContains(ShownLog(AUTO_TAB, AUTO_TAB_LISTTABLE_2), "WRITED TO QMB229 EEPROM (S/N:"));
    // After Write the image has the large size and its CRC checks out.
    image = bench.Eeprom(SLOT_M1);
    ASSERT_EQ(int(image.size()), EEPROM_IMAGE_LARGE);
    EXPECT_TRUE(EepromCrcValid(image.data(), 1));
    // The bytes at each set's address must equal that set packed from the coefficients in memory.
    for (int set : {COEFF_SET_2V5, COEFF_SET_5V0}) {
        uint8_t expected[COEFF_SET_BYTES];
        PackCoeffSet(coeffs[set], expected);
        int address = CoeffSetAddress(1, set);
        EXPECT_EQ(std::vector<uint8_t>(image.begin() + address,
                                       image.begin() + address + COEFF_SET_BYTES),
                  std::vector<uint8_t>(expected, expected + COEFF_SET_BYTES))
            << "set " << set;
    }
    // These steps only save screenshots of the manual page in both modes and of the EEPROM viewer,
    // then return to the auto page.
    SetActiveTabPage(panelHandle, PANEL_TAB, MANU_PAGE);
    UirtTestOperatorSetVal(MANU_TAB, MANU_TAB_CHECKBOX, 1);
    Screenshot(panelHandle, "page2_codes");
    UirtTestOperatorSetVal(MANU_TAB, MANU_TAB_CHECKBOX, 0);
    Screenshot(panelHandle, "page2_values");
    DisplayPanel(EEPROM_HANDLE);
    UirtTestOperatorClick(EEPROM_HANDLE, EEPROMEL_READ);
    Screenshot(EEPROM_HANDLE, "eeprom_viewer");
    HidePanel(EEPROM_HANDLE);
    SetActiveTabPage(panelHandle, PANEL_TAB, AUTO_PAGE);

    // The two references have sets of their own.
    EXPECT_NE(coeffs[COEFF_SET_2V5].rec[0][0].scaleCode, coeffs[COEFF_SET_5V0].rec[0][0].scaleCode);

    // After: every point within half the allowed error; the summary lists no failure.
    ASSERT_TRUE(RunAndWait(AUTO_TAB_VERIFY));
    auto after =
        LinesFromLast(ShownLog(AUTO_TAB, AUTO_TAB_LISTTABLE_2), "START QMB229 VERIFICATION");
    // No red, dark red or yellow lines after calibration, and at least one green line.
    EXPECT_EQ(CountBack(after, COLOUR_RED), 0);
    EXPECT_EQ(CountBack(after, COLOUR_DARK_RED), 0);
    EXPECT_EQ(CountBack(after, COLOUR_YELLOW), 0);
    EXPECT_GT(CountBack(after, COLOUR_GREEN), 0);
    EXPECT_TRUE(AnyLineContains(after, "STOP  QMB229 VERIFICATION"));
    std::vector<int> pics = AllResultPictures();
    // Every cell shows the half-error picture.
    EXPECT_EQ(Count(pics, PICTURE_HALF), int(pics.size()));
    Screenshot(panelHandle, "page1_passing_run");
    // The log's lines end with the last channel's error and the allowed error: scrolled to its
    // right end, the log shows them.
    auto *log = qobject_cast<QTableWidget *>(UirtTestWidget(AUTO_TAB, AUTO_TAB_LISTTABLE_2));
    ASSERT_NE(log, nullptr);
    log->horizontalScrollBar()->setValue(log->horizontalScrollBar()->maximum());
    Screenshot(panelHandle, "page1_passing_run_log_end");
    // The flag is back at 0 once the run ends, and the options button is enabled again.
    EXPECT_EQ(DO_CALLIBRATE, 0);
    EXPECT_FALSE(UirtTestState(panelHandle, PANEL_OPTIONS_BT).dimmed);
}

TEST_F(MainJobTest, TypeM3ModuleRunsTheFiveVoltReferenceOnly) {
    SimBench bench;
    Open(bench, SLOT_M3);
    ASSERT_EQ(ModuleType(), 0);
    // Both references are asked for, yet the table gets just the header and one 5.0 V job.
    SetCtrlIndex(AUTO_TAB, AUTO_TAB_REF_SELECT, REF_ITEM_BOTH);
    SelectRun(ITEM_ALL, 3, REF_ITEM_BOTH);
    ASSERT_EQ(UirtTestTableRowCount(AUTO_TAB, AUTO_TAB_TABLE), 2);
    EXPECT_EQ(UirtTestCellState(AUTO_TAB, AUTO_TAB_TABLE, MakePoint(1, 2)).text, "5.0 В");

    ASSERT_TRUE(RunAndWait(AUTO_TAB_VERIFY));
    auto run = LinesFromLast(ShownLog(AUTO_TAB, AUTO_TAB_LISTTABLE_2), "START QMB229 VERIFICATION");
    EXPECT_TRUE(AnyLineContains(run, "Опорное напряжение 5.0 В:"));
    EXPECT_FALSE(AnyLineContains(run, "Опорное напряжение 2.5 В:"));

    // Its calibration goes into set 1 and Write stores it at 100 of the 512-byte image.
    ASSERT_TRUE(RunAndWait(AUTO_TAB_CALIBRATE));
    UirtTestOperatorClick(AUTO_TAB, AUTO_TAB_WRITE);
    UirtTestFlush();
    std::vector<uint8_t> image = bench.Eeprom(SLOT_M3);
    // This image is checked with layout argument 0, where the type M1 image used 1.
    ASSERT_GE(int(image.size()), EEPROM_IMAGE_SMALL);
    EXPECT_TRUE(EepromCrcValid(image.data(), 0));
    CoeffSet stored{};
    ASSERT_EQ(UnpackSetFromImage(image.data(), 0, COEFF_SET_5V0, &stored), 0);
    EXPECT_EQ(stored.rec[3][0].scaleCode, coeffs[COEFF_SET_5V0].rec[3][0].scaleCode);
    // A stored code that differs from COEFF_SCALE_UNIT shows a calibrated scale was written.
    EXPECT_NE(stored.rec[3][0].scaleCode, int32_t(COEFF_SCALE_UNIT));
}

TEST_F(MainJobTest, StopDuringTheSecondJobKeepsTheFirstJobsPicturesAndSkipsTheSummary) {
    SimBench bench;
    Open(bench, SLOT_M1);
    SelectRun(ITEM_ALL, ITEM_ALL, REF_ITEM_5V0);
    StopDuringTheSecondJob(AUTO_TAB_VERIFY);

    // Row 2 holds the first job, row 3 the stopped second one.
    for (int c = 0; c < CHANNELS; ++c) {
        EXPECT_NE(ResultPicture(2, ResultTableColumn(c)), PICTURE_PENDING)
            << "first job, channel " << c;
        EXPECT_EQ(ResultPicture(3, ResultTableColumn(c)), PICTURE_PENDING)
            << "second job, channel " << c;
    }
    auto run = LinesFromLast(ShownLog(AUTO_TAB, AUTO_TAB_LISTTABLE_2), "START QMB229 VERIFICATION");
    // Neither the summary nor the ±40 mV line appears, since the run ended before them.
    EXPECT_FALSE(AnyLineContains(run, "ИТОГО:"));
    EXPECT_FALSE(AnyLineContains(run, "Входной диапазон   ±40 mV"));
    ExpectStopped(run, "TERMINATE QMB229 VERIFICATION", AUTO_TAB_VERIFY);
}

TEST_F(MainJobTest, CalibrationRefusesAChannelBeyondTheScaleLimitsAndStopKeepsTheJobsDone) {
    SimBench bench;
    Open(bench, SLOT_M1);
    auto sim = bench.server().moduleAs<qmbd::Qmb229Sim>("R3-0001", SLOT_M1);
    ASSERT_TRUE(sim);
    // The channel that needs the largest scale on the first range is the one beyond the limit.
    constexpr int FIRST_RANGE = 0, REFERENCE_5V0 = 1;
    // Scale needed per channel on range 0 at 5.0 V is 1 / gain error; the largest one is the
    // channel to refuse.
    std::vector<double> scales;
    for (int c = 0; c < CHANNELS; ++c)
        scales.push_back(1.0 / sim->gainError(c, FIRST_RANGE, REFERENCE_5V0));
    const int refused = int(std::max_element(scales.begin(), scales.end()) - scales.begin());
    std::vector<double> sorted = scales;
    std::sort(sorted.begin(), sorted.end());
    // The largest scale must be strictly above the next so that only one channel crosses the
    // limit.
    ASSERT_LT(sorted[CHANNELS - 2], sorted[CHANNELS - 1]);
    DEFS.minScale[FIRST_RANGE] = 0.5;
    // With a midpoint limit, for example top scales of 1.002 and 1.004 give 1.003: only the top
    // channel is beyond it, while 0.5 stays below every channel.
    DEFS.maxScale[FIRST_RANGE] = (sorted[CHANNELS - 2] + sorted[CHANNELS - 1]) / 2.0;

    SelectRun(ITEM_ALL, ITEM_ALL, REF_ITEM_5V0);
    const CoeffSet before = coeffs[COEFF_SET_5V0];
    // Cleared so the check after the run sees only what this run set.
    CalibratedSets = 0;
    StopDuringTheSecondJob(AUTO_TAB_CALIBRATE);

    // The first job: the refused channel keeps its codes and is marked failed, the others
    // have new codes; the second job changed nothing and stays pending.
    for (int c = 0; c < CHANNELS; ++c) {
        SCOPED_TRACE(c);
        const FabricCoeff &now = coeffs[COEFF_SET_5V0].rec[FIRST_RANGE][c];
        const FabricCoeff &was = before.rec[FIRST_RANGE][c];
        if (c == refused) {
            EXPECT_EQ(ResultPicture(2, ResultTableColumn(c)), PICTURE_FAILED);
            EXPECT_EQ(now.scaleCode, was.scaleCode);
            EXPECT_EQ(now.offsetCode, was.offsetCode);
        } else {
            EXPECT_EQ(ResultPicture(2, ResultTableColumn(c)), PICTURE_HALF);
            EXPECT_NE(now.scaleCode, was.scaleCode);
        }
        EXPECT_EQ(ResultPicture(3, ResultTableColumn(c)), PICTURE_PENDING);
        // The range 1 record is unchanged byte for byte, since the second job was stopped.
        EXPECT_EQ(std::memcmp(&coeffs[COEFF_SET_5V0].rec[1][c], &before.rec[1][c],
                              sizeof before.rec[1][c]),
                  0);
    }
    // Only the 5.0 V set is flagged as calibrated.
    EXPECT_EQ(CalibratedSets.load(), 1 << COEFF_SET_5V0);
    auto run =
        LinesFromLast(ShownLog(AUTO_TAB, AUTO_TAB_LISTTABLE_2), "START QMB229 AUTOCALLIBRATION");
    EXPECT_GT(CountBack(run, COLOUR_RED), 0);
    EXPECT_FALSE(AnyLineContains(run, "To Update Callibration Use 'Write'"));
    ExpectStopped(run, "TERMINATE QMB229 AUTOCALLIBRATION", AUTO_TAB_CALIBRATE);
}

TEST_F(MainJobTest, ARelativeErrorRunGradesEachPointAgainstItsOwnAllowedError) {
    SimBench bench;
    bool ok = false;
    // Starts from a calibrated module, so any failure would come from the grading, not from the
    // module's errors.
    bench.server().admin("preset R3-0001 1 calibrated", &ok);
    ASSERT_TRUE(ok);
    DefsRecord d = QuickRunDefs();
    d.errorType = ERROR_RELATIVE;
    constexpr int RANGE_80MV = 3;
    d.points[RANGE_80MV][0] = 0.0;  // applied as 0.05 mV
    d.points[RANGE_80MV][1] = 72.0;
    StartWith(d);
    Open(bench, SLOT_M1);
    SelectRun(0, RANGE_80MV, REF_ITEM_5V0);
    ASSERT_TRUE(RunAndWait(AUTO_TAB_VERIFY));

    auto run = LinesFromLast(ShownLog(AUTO_TAB, AUTO_TAB_LISTTABLE_2), "START QMB229 VERIFICATION");
    EXPECT_TRUE(AnyLineContains(run, "Используется относительная погрешность"));
    EXPECT_TRUE(AnyLineContains(run, "ИТОГО:"));
    // The allowed error of a point grows as the point nears 0: (80 / 0.05 - 1) × 0.015 + 0.05 %
    // at 0.05 mV, (80 / 72 - 1) × 0.015 + 0.05 % at 72 mV; a reduced error would allow 0.050.
    EXPECT_TRUE(AnyLineContains(run, "24.035"));
    EXPECT_TRUE(AnyLineContains(run, "0.052"));
    EXPECT_EQ(CountBack(run, COLOUR_RED), 0);
    EXPECT_GT(CountBack(run, COLOUR_GREEN), 0);
    EXPECT_EQ(ResultPicture(2, ResultTableColumn(0)), PICTURE_HALF);
}

// Atomic, because the worker runs on another thread than the test.
std::atomic<int> acquisitionStarts{0}, connectRequests{0};

// Counts its starts, sets QMB_229_GENERATE, polls every 5 ms until QMB_229_DOGENERATE clears, then
// clears QMB_229_GENERATE.
int CountingAcquisitionWorker(void *) {
    ++acquisitionStarts;
    QMB_229_GENERATE = 1;
    while (QMB_229_DOGENERATE) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QMB_229_GENERATE = 0;
    return 0;
}

// Counts each connect request and returns 1.
int CountingConnect(int) {
    ++connectRequests;
    return 1;
}

TEST_F(MainJobTest, RunRefusesResetsAndKeepsTheMultimeterWaitingUntilItEnds) {
    SimBench bench;
    Open(bench, SLOT_M1);
    acquisitionStarts = connectRequests = 0;
    Devices.moduleRecvWorker = CountingAcquisitionWorker;
    Devices.connectDevices = CountingConnect;
    SelectRun(ITEM_ALL, ITEM_ALL, REF_ITEM_5V0);
    RFHAllMee();
    UirtTestFlush();
    ASSERT_GE(UirtTestOperatorClick(AUTO_TAB, AUTO_TAB_VERIFY), 0);
    ASSERT_TRUE(WaitFor([] { return SimBench::lastMeasuredRange == 1; }, 60.0));
    UirtTestFlush();

    // While the run measures, the reset, crate and slot controls are dimmed, a click on reset
    // returns non-zero, and RESETT returns 0 at each level.
    for (int control : {PANEL_RESET_SW, PANEL_QMB_CRATE, PANEL_QMB229_SLOT})
        EXPECT_TRUE(UirtTestState(panelHandle, control).dimmed) << "control " << control;
    EXPECT_NE(UirtTestOperatorClick(panelHandle, PANEL_RESET_SW), 0);
    for (int level : {0, 1, 2}) EXPECT_EQ(RESETT(level), 0) << "level " << level;
    ASSERT_EQ(UirtTestOperatorSelectTab(panelHandle, PANEL_TAB, MULT_PAGE), 0);
    Delay(0.3);
    // Switching to the multimeter page during the run starts no acquisition within 0.3 s.
    EXPECT_EQ(acquisitionStarts, 0);

    ASSERT_TRUE(WaitForRunEnd(180.0));
    // After the run ends, one acquisition starts because the multimeter page is still shown, and
    // no connect is requested.
    EXPECT_TRUE(WaitFor([] { return acquisitionStarts == 1 && QMB_229_GENERATE == 1; }));
    EXPECT_EQ(connectRequests, 0);
    auto run = LinesFromLast(ShownLog(AUTO_TAB, AUTO_TAB_LISTTABLE_2), "START QMB229 VERIFICATION");
    EXPECT_TRUE(AnyLineContains(run, "ИТОГО:"));
    // No RESET line reached the run's log.
    EXPECT_FALSE(AnyLineContains(run, "RESET"));
    ASSERT_EQ(UirtTestOperatorSelectTab(panelHandle, PANEL_TAB, AUTO_PAGE), 0);
    // Leaving the multimeter page ends the acquisition.
    EXPECT_EQ(QMB_229_GENERATE, 0);
}

TEST_F(MainJobTest, FailedVoltmeterReadingEndsTheRunWithoutUsingIt) {
    SimBench bench;
    Open(bench, SLOT_M1);
    SelectRun(0, 3, REF_ITEM_5V0);
    struct Case {
        int button;
        const char *start, *end;
    } cases[] = {
        {AUTO_TAB_VERIFY, "START QMB229 VERIFICATION", "TERMINATE QMB229 VERIFICATION"},
        {AUTO_TAB_CALIBRATE, "START QMB229 AUTOCALLIBRATION", "TERMINATE QMB229 AUTOCALLIBRATION"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        // The counters are reset in each case, so the checks below see only this run.
        const CoeffSet before = coeffs[COEFF_SET_5V0];
        SimBench::measureCalls = 0;
        SimBench::meterReads = 0;
        SimBench::failMeterAfter = 1;  // the second reading fails
        UirtTestClearPopups();
        ASSERT_TRUE(RunAndWait(c.button));

        auto run = LinesFromLast(ShownLog(AUTO_TAB, AUTO_TAB_LISTTABLE_2), c.start);
        auto popups = UirtTestPopups();
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].title, "Ошибка GET_UDAC!");
        EXPECT_TRUE(AnyLineContains(run, c.end));
        EXPECT_FALSE(AnyLineContains(run, "ИТОГО:"));
        // The point whose reading failed was never measured; the coefficients stay equal byte for
        // byte.
        EXPECT_EQ(SimBench::measureCalls.load(), 1);  // the failed point was never measured
        EXPECT_EQ(ResultPicture(2, ResultTableColumn(0)), PICTURE_PENDING);
        EXPECT_EQ(std::memcmp(&coeffs[COEFF_SET_5V0], &before, sizeof before), 0);
        EXPECT_EQ(DO_CALLIBRATE, 0);
        EXPECT_FALSE(UirtTestState(panelHandle, PANEL_OPTIONS_BT).dimmed);
        JobGenerator();  // fresh pending cells for the next case
    }
    // Restored so later tests read the meter normally.
    SimBench::failMeterAfter = -1;
}

TEST_F(MainJobTest, AFailingSourceOrModuleReadingMidRunEndsTheRunWithoutGrading) {
    enum Fault { SOURCE, MODULE };
    struct Case {
        Fault fault;
        int button;
        const char *title, *start, *end;
    } cases[] = {
        {SOURCE, AUTO_TAB_VERIFY, "Ошибка SET_SDAC!", "START QMB229 VERIFICATION",
         "TERMINATE QMB229 VERIFICATION"},
        {SOURCE, AUTO_TAB_CALIBRATE, "Ошибка SET_SDAC!", "START QMB229 AUTOCALLIBRATION",
         "TERMINATE QMB229 AUTOCALLIBRATION"},
        {MODULE, AUTO_TAB_VERIFY, "Ошибка GET_CHANNEL_VAL!", "START QMB229 VERIFICATION",
         "TERMINATE QMB229 VERIFICATION"},
        {MODULE, AUTO_TAB_CALIBRATE, "Ошибка GET_CHANNEL_VAL!", "START QMB229 AUTOCALLIBRATION",
         "TERMINATE QMB229 AUTOCALLIBRATION"},
    };
    // Each case gets a new bench, so a receive fault set through admin does not reach the next
    // case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        SCOPED_TRACE(c.title);
        SimBench bench;
        Open(bench, SLOT_M1);
        SelectRun(0, 3, REF_ITEM_5V0);
        const CoeffSet before = coeffs[COEFF_SET_5V0];
        if (c.fault == SOURCE) {
            SimBench::failSourceAfter = 1;  // the second point cannot be applied
        } else {
            bool ok = false;
            bench.server().admin("fail-recv 5 error", &ok);  // the module's data cannot be received
            ASSERT_TRUE(ok);
        }
        UirtTestClearPopups();
        ASSERT_TRUE(RunAndWait(c.button));
        auto run = LinesFromLast(ShownLog(AUTO_TAB, AUTO_TAB_LISTTABLE_2), c.start);
        auto popups = UirtTestPopups();
        // More than one popup may appear, so only the last one is checked.
        ASSERT_FALSE(popups.empty());
        EXPECT_EQ(popups.back().title, c.title);
        EXPECT_TRUE(AnyLineContains(run, c.end));
        EXPECT_FALSE(AnyLineContains(run, "ИТОГО:"));
        EXPECT_EQ(ResultPicture(2, ResultTableColumn(0)), PICTURE_PENDING);
        EXPECT_EQ(std::memcmp(&coeffs[COEFF_SET_5V0], &before, sizeof before), 0);
        EXPECT_EQ(DO_CALLIBRATE, 0);
        EXPECT_FALSE(UirtTestState(panelHandle, PANEL_OPTIONS_BT).dimmed);
    }
}

TEST_F(MainJobTest, ACalibratorSetUpTheInstrumentRefusesEndsTheRunBeforeAnyPoint) {
    SimBench bench;
    Open(bench, SLOT_M1);
    SelectRun(0, 3, REF_ITEM_5V0);
    // With the calibrator refusing its setup, both runs end before any measurement or meter
    // reading.
    RunDev.prepareCalibrator = [] { return -1; };
    for (int button : {AUTO_TAB_VERIFY, AUTO_TAB_CALIBRATE}) {
        SCOPED_TRACE(button);
        const CoeffSet before = coeffs[COEFF_SET_5V0];
        SimBench::measureCalls = 0;
        SimBench::meterReads = 0;
        UirtTestClearPopups();
        ASSERT_TRUE(RunAndWait(button));
        auto popups = UirtTestPopups();
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].title, "Ошибка GS08SetConfiguration!");
        EXPECT_EQ(SimBench::measureCalls.load(), 0);
        EXPECT_EQ(SimBench::meterReads.load(), 0);
        EXPECT_EQ(ResultPicture(2, ResultTableColumn(0)), PICTURE_PENDING);
        EXPECT_EQ(std::memcmp(&coeffs[COEFF_SET_5V0], &before, sizeof before), 0);
        EXPECT_EQ(DO_CALLIBRATE, 0);
        EXPECT_FALSE(UirtTestState(panelHandle, PANEL_OPTIONS_BT).dimmed);
    }
    // UseForRuns is called again after both cases.
    bench.UseForRuns();
}

TEST_F(MainJobTest, RunWithoutDevicesSaysSoAndFreesTheButtons) {
    // Both devices report online while RunDev is empty, so each run finds no device functions to
    // call.
    QMB_229_ONLINE = 1;
    GS08ONLINE = 1;
    const RunDevices saved = RunDev;
    RunDev = RunDevices{};
    SelectRun(0, 0, REF_ITEM_5V0);
    UirtTestClearPopups();
    for (int button : {AUTO_TAB_VERIFY, AUTO_TAB_CALIBRATE}) {
        ASSERT_TRUE(RunAndWait(button, 10.0));
        EXPECT_FALSE(UirtTestState(panelHandle, PANEL_OPTIONS_BT).dimmed);
        EXPECT_FALSE(UirtTestState(AUTO_TAB, AUTO_TAB_VERIFY).dimmed);
    }
    // One popup per run.
    EXPECT_EQ(UirtTestPopups().size(), 2u);
    // RunDev and the online flags are put back so later tests see the bench setup.
    RunDev = saved;
    QMB_229_ONLINE = 0;
    GS08ONLINE = 0;
}

}  // namespace
