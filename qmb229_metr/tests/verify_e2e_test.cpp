// The main job on the whole stack: a real qmbd with its GS-08 on a pseudo-terminal, the
// connect sequence, the calibrator and module routines of the program, pressed as an
// operator would: an uncalibrated "M1" fails, Calibrate and Write, then it passes.
#include "bench_e2e.h"
#include "run_fixture.h"

#include "qmb229metr_coeffs.h"
#include "qmb229metr_jobs.h"
#include "qmb229metr_runs.h"

#include "qmb229metrology/eeprom_layout.h"
#include "qmb229metrology/grading.h"

#include "base/testing/scratch_dir.h"
#include "qmb229log/log_writers.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

constexpr int ITEM_ALL = 8;
constexpr int RANGE_80MV = 3;
constexpr int REF_ITEM_BOTH = 2;

class VerifyE2eTest : public BenchTest {
protected:
    static DefsRecord RunDefs() {
        DefsRecord d = BenchDefs();
        const DefsRecord q = QuickRunDefs();
        std::memcpy(d.points, q.points, sizeof d.points);
        std::memcpy(d.pointCount, q.pointCount, sizeof d.pointCount);
        std::memcpy(d.classValue, q.classValue, sizeof d.classValue);
        std::memcpy(d.maxValue, q.maxValue, sizeof d.maxValue);
        std::memcpy(d.zeroValue, q.zeroValue, sizeof d.zeroValue);
        std::memcpy(d.minValue, q.minValue, sizeof d.minValue);
        std::memcpy(d.minScale, q.minScale, sizeof d.minScale);
        std::memcpy(d.maxScale, q.maxScale, sizeof d.maxScale);
        d.errorType = q.errorType;
        d.errorDigits = q.errorDigits;
        return d;
    }
    std::vector<int> RowPictures(int row) {
        std::vector<int> pics;
        for (int c = 0; c < CHANNELS; ++c) pics.push_back(ResultPicture(row, ResultTableColumn(c)));
        return pics;
    }
};

TEST_F(VerifyE2eTest, UncalibratedM1FailsAndPassesAfterCalibrateAndWrite) {
    StartBench();
    Connect(RunDefs());
    ASSERT_EQ(QMB_229_ONLINE, 1);
    ASSERT_EQ(GS08ONLINE, 1);
    ASSERT_EQ(ModuleType(), 1);
    SelectRun(ITEM_ALL, RANGE_80MV, REF_ITEM_BOTH);
    ASSERT_EQ(UirtTestTableRowCount(AUTO_TAB, AUTO_TAB_TABLE), 3);

    ASSERT_TRUE(RunAndWait(AUTO_TAB_VERIFY));
    auto before =
        LinesFromLast(ShownLog(AUTO_TAB, AUTO_TAB_LISTTABLE_2), "START QMB229 VERIFICATION");
    EXPECT_GT(CountBack(before, COLOUR_RED), 0);
    EXPECT_TRUE(AnyLineContains(before, "STOP  QMB229 VERIFICATION"));
    int failed = 0;
    for (int row : {2, 3})
        for (int pic : RowPictures(row)) failed += pic == PICTURE_FAILED ? 1 : 0;
    EXPECT_GT(failed, 0);

    ASSERT_TRUE(RunAndWait(AUTO_TAB_CALIBRATE));
    auto calibration =
        LinesFromLast(ShownLog(AUTO_TAB, AUTO_TAB_LISTTABLE_2), "START QMB229 AUTOCALLIBRATION");
    EXPECT_TRUE(AnyLineContains(calibration, "STOP  QMB229 AUTOCALLIBRATION"));
    EXPECT_EQ(CountBack(calibration, COLOUR_RED), 0);

    UirtTestOperatorClick(AUTO_TAB, AUTO_TAB_WRITE);
    UirtTestFlush();
    EXPECT_TRUE(AnyLineContains(ShownLog(AUTO_TAB, AUTO_TAB_LISTTABLE_2),
                                "WRITED TO QMB229 EEPROM (S/N:229M1-0001)"));

    // The module holds each reference's set at its address, under a valid CRC.
    std::vector<uint8_t> image(EEPROM_IMAGE_LARGE);
    ASSERT_EQ(ReadModuleEeprom(0, image.data(), EEPROM_IMAGE_LARGE), 0);
    EXPECT_TRUE(EepromCrcValid(image.data(), 1));
    for (int set : {COEFF_SET_2V5, COEFF_SET_5V0}) {
        CoeffSet stored{};
        ASSERT_EQ(UnpackSetFromImage(image.data(), 1, set, &stored), 0);
        for (int c = 0; c < CHANNELS; ++c)
            EXPECT_EQ(stored.rec[RANGE_80MV][c].scaleCode, coeffs[set].rec[RANGE_80MV][c].scaleCode)
                << set << "/" << c;
    }

    ASSERT_TRUE(RunAndWait(AUTO_TAB_VERIFY));
    auto after =
        LinesFromLast(ShownLog(AUTO_TAB, AUTO_TAB_LISTTABLE_2), "START QMB229 VERIFICATION");
    EXPECT_EQ(CountBack(after, COLOUR_RED), 0);
    EXPECT_EQ(CountBack(after, COLOUR_DARK_RED), 0);
    EXPECT_TRUE(AnyLineContains(after, "ИТОГО:"));
    EXPECT_TRUE(AnyLineContains(after, "STOP  QMB229 VERIFICATION"));
    for (int row : {2, 3})
        EXPECT_EQ(RowPictures(row), std::vector<int>(CHANNELS, PICTURE_HALF)) << "row " << row;
    EXPECT_FALSE(UirtTestState(panelHandle, PANEL_OPTIONS_BT).dimmed);
}

// The crates and the GS-08 go together: the run's popup names both links, and every LED is
// off before it shows.
TEST_F(VerifyE2eTest, AServerLostMidRunLeavesTheStationOffline) {
    StartBench();
    Connect(RunDefs());
    ASSERT_EQ(QMB_229_ONLINE, 1);
    SelectRun(ITEM_ALL, RANGE_80MV, REF_ITEM_BOTH);
    UirtTestClearPopups();
    LinkLedsAtPopup leds;
    ASSERT_EQ(UirtTestOperatorClick(AUTO_TAB, AUTO_TAB_VERIFY), 0);
    ASSERT_TRUE(WaitFor([] { return DO_CALLIBRATE == 1; }));
    Delay(1.0);   // a few points in; most of a point is its settling, before the meter is read
    qmbd.Kill();  // the crates and the GS-08 go together

    ASSERT_TRUE(WaitForRunEnd(60.0));
    EXPECT_TRUE(WaitFor([] {
        UirtTestFlush();
        return UirtTestState(panelHandle, PANEL_QMB_LED).value == "0" &&
               UirtTestState(panelHandle, PANEL_QMB229_LED).value == "0";
    }));
    EXPECT_EQ(QMB_229_ONLINE, 0);
    EXPECT_EQ(QMBONLINE, 0);
    EXPECT_TRUE(UirtTestState(MANU_TAB, MANU_TAB_WRITE).dimmed);
    EXPECT_TRUE(UirtTestState(AUTO_TAB, AUTO_TAB_VERIFY).dimmed);
    EXPECT_TRUE(LogHas(0, "CONNECTION TO THE CRATE SERVER LOST"));
    EXPECT_TRUE(LogHas(0, "CONNECTION TO THE GS-08 CALIBRATOR LOST"));  // a line of its own
    EXPECT_FALSE(LogHas(0, "ИТОГО:"));
    const std::vector<LinkLedsAtPopup::Seen> seen = leds.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].message.find("Связь с сервером крейтов (qmbd) потеряна"), std::string::npos)
        << seen[0].message;
    EXPECT_NE(seen[0].message.find("Связь с калибратором GS-08 потеряна"), std::string::npos)
        << seen[0].message;
    EXPECT_EQ(seen[0].gs08, 0);
    EXPECT_EQ(seen[0].crate, 0);
    EXPECT_EQ(seen[0].module, 0);
}

// The crate server dies while the station is idle (the GS-08 on its pseudo-terminal goes with
// it). The next exchange of any kind finds the connection gone: the LEDs go off (the GS-08's
// too), its popup names the lost connection and the lost calibrator link, and the session log
// keeps both; a run also keeps the reason it ended for, with its time.
TEST_F(VerifyE2eTest, AServerLostWhileIdleIsSeenByTheNextExchange) {
    enum Action { WRITE_PAGE1, WRITE_PAGE2, READ_PAGE2, WRITE_REF, VERIFY, CALIBRATE };
    struct Case {
        const char *name;
        Action action;
    } cases[] = {{"Write, page 1", WRITE_PAGE1},
                 {"Write, page 2", WRITE_PAGE2},
                 {"Read, page 2", READ_PAGE2},
                 {"Write Ref.", WRITE_REF},
                 {"Verify", VERIFY},
                 {"Calibrate", CALIBRATE}};
    const std::string lost = "Связь с сервером крейтов (qmbd) потеряна";
    const std::string lostCalibrator = "Связь с калибратором GS-08 потеряна";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        base::testing::ScratchDir logs;
        SetLogDirectory(logs.path());
        DefsRecord defs = RunDefs();
        defs.writeLog = 1;
        StartBench();
        Connect(defs);
        ASSERT_EQ(QMB_229_ONLINE, 1);
        ASSERT_EQ(GS08ONLINE, 1);
        SelectRun(0, RANGE_80MV, 1);
        qmbd.Kill();
        UirtTestClearPopups();
        LinkLedsAtPopup leds;
        switch (c.action) {
        case WRITE_PAGE1:
            CalibratedSets = 1 << COEFF_SET_5V0;
            ASSERT_EQ(UirtTestOperatorClick(AUTO_TAB, AUTO_TAB_WRITE), 0);
            break;
        case WRITE_PAGE2: ASSERT_EQ(UirtTestOperatorClick(MANU_TAB, MANU_TAB_WRITE), 0); break;
        case READ_PAGE2: ASSERT_EQ(UirtTestOperatorClick(MANU_TAB, MANU_TAB_READ), 0); break;
        case WRITE_REF:
            ASSERT_EQ(UirtTestOperatorSetVal(AUTO_TAB, AUTO_TAB_CURRENT_REF, 2500.0), 0);
            ASSERT_EQ(UirtTestOperatorClick(AUTO_TAB, AUTO_TAB_WRITE_REF), 0);
            break;
        case VERIFY: ASSERT_TRUE(RunAndWait(AUTO_TAB_VERIFY)); break;
        case CALIBRATE: ASSERT_TRUE(RunAndWait(AUTO_TAB_CALIBRATE)); break;
        }
        CalibratedSets = 0;
        EXPECT_TRUE(WaitFor([] {
            UirtTestFlush();
            return UirtTestState(panelHandle, PANEL_QMB_LED).value == "0" &&
                   UirtTestState(panelHandle, PANEL_QMB229_LED).value == "0" &&
                   UirtTestState(panelHandle, PANEL_GS08_LED).value == "0";
        }));
        const std::vector<UirtPopupRecord> popups = UirtTestPopups();
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].message.rfind(lost, 0), 0u) << popups[0].message;
        EXPECT_NE(popups[0].message.find(lostCalibrator), std::string::npos) << popups[0].message;
        // Off before the popup, not after its answer.
        const std::vector<LinkLedsAtPopup::Seen> seen = leds.seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].gs08, 0);
        EXPECT_EQ(seen[0].crate, 0);
        EXPECT_EQ(seen[0].module, 0);
        EXPECT_TRUE(LogHas(0, "CONNECTION TO THE CRATE SERVER LOST: PRESS RESET"));
        EXPECT_TRUE(WaitFor([] { return LogHas(0, "CONNECTION TO THE GS-08 CALIBRATOR LOST"); }));

        CloseLOGFile();
        std::vector<std::string> session;
        for (const auto &e : std::filesystem::directory_iterator(logs.path())) {
            std::ifstream in(e.path());
            for (std::string line; std::getline(in, line);) session.push_back(line);
        }
        SetLogDirectory("");
        EXPECT_NE(std::find_if(session.begin(), session.end(),
                               [](const std::string &line) {
                                   return line.find(
                                              "CONNECTION TO THE CRATE SERVER LOST: PRESS "
                                              "RESET") != std::string::npos;
                               }),
                  session.end());
        if (c.action == VERIFY || c.action == CALIBRATE) {
            // "[HH:MM:SS]: " and the popup's title and text on one line.
            bool reasonTimed = false;
            for (const std::string &line : session)
                reasonTimed = reasonTimed || (line.size() > 12 && line[0] == '[' &&
                                              line.compare(9, 3, "]: ") == 0 &&
                                              line.find(popups[0].title + " " + lost, 12) == 12);
            EXPECT_TRUE(reasonTimed);
        }
    }
}

// The calibrator alone hangs up while the station is idle: its LED stayed green until the
// calibrator was used. A run, which uses it first, ends naming the lost link, the GS-08 LED goes
// off and the log says so; the module and the crate stay online.
TEST_F(VerifyE2eTest, ACalibratorLinkLostWhileIdleIsSeenByTheNextRun) {
    const int runs[] = {AUTO_TAB_VERIFY, AUTO_TAB_CALIBRATE};
    for (const int run : runs) {
        SCOPED_TRACE(run == AUTO_TAB_VERIFY ? "Verify" : "Calibrate");
        StartBench();
        Connect(RunDefs());
        ASSERT_EQ(GS08ONLINE, 1);
        SelectRun(0, RANGE_80MV, 1);
        UirtTestFlush();
        ASSERT_EQ(UirtTestState(panelHandle, PANEL_GS08_LED).value, "1");
        ASSERT_TRUE(Admin("gs08 hangup"));
        UirtTestClearPopups();
        ASSERT_TRUE(RunAndWait(run));

        EXPECT_TRUE(WaitFor([] {
            UirtTestFlush();
            return UirtTestState(panelHandle, PANEL_GS08_LED).value == "0";
        }));
        EXPECT_EQ(GS08ONLINE, 0);
        const std::vector<UirtPopupRecord> popups = UirtTestPopups();
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].message.rfind("Связь с калибратором GS-08 потеряна", 0), 0u)
            << popups[0].message;
        EXPECT_TRUE(WaitFor([] { return LogHas(0, "CONNECTION TO THE GS-08 CALIBRATOR LOST"); }));
        EXPECT_EQ(QMB_229_ONLINE, 1);
        EXPECT_EQ(UirtTestState(panelHandle, PANEL_QMB229_LED).value, "1");
    }
}

}  // namespace
