// The adjustment page against the simulated bench: the calibration test and the calibration
// check end to end, the stop request, a second test started while one runs, a failing
// calibrator, and writing the serial number.
#include "run_fixture.h"
#include "sim_bench.h"

#include "QMB_229_FUN.h"
#include "adjust_tests.h"
#include "interface_test.h"
#include "naladka.h"
#include "qmb229metr_acquisition.h"
#include "qmb229metr_callbacks.h"
#include "qmb229metr_coeffs.h"
#include "qmb229metr_connection_lost.h"
#include "qmb229metr_devices.h"
#include "qmb229metr_runs.h"
#include "worker_waits.h"

#include "qmb229_sim.h"
#include "qmb229metrology/adjust_result.h"
#include "qmb229metrology/eeprom_layout.h"
#include "qmb229metrology/grading.h"

#include "base/deadline.h"
#include "station_timing.h"
#include "uirt/uirt_test.h"

#include <QApplication>
#include <QTimer>

#include <cstring>
#include <mutex>

namespace {

constexpr int SLOT_M1 = 1;
constexpr int SLOT_M3 = 3;
const int kLeds[4] = {NALA_TAB_TEST_1_LED, NALA_TAB_TEST_2_LED, NALA_TAB_TEST_3_LED,
                      NALA_TAB_TEST_4_LED};
const int kButtons[4] = {NALA_TAB_INTERFACE_TEST_BUTTON, NALA_TAB_CHANNELS_TEST_BUTTON,
                         NALA_TAB_CALIBRATE_BUTTON, NALA_TAB_VERIFY_BUTTON};

DefsRecord AdjustDefs() {
    DefsRecord d = QuickRunDefs(0.1);
    d.adjustMode = 1;
    return d;
}

class AdjustPageTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        SkipSettlePauses();
        StartWith(AdjustDefs());
        IsEscPressed = 0;
    }
    void TearDown() override {
        StopTestThread(NALA_PAGE);
        UiTest::TearDown();
    }
    void Open(SimBench &bench, int slot) {
        ASSERT_TRUE(bench.Started()) << bench.StartError();
        ASSERT_EQ(bench.OpenModule(slot), 0);
        bench.UseForRuns();
        RFHAllMee();
        ControlNaladkaButtons(1);
        SetTabPageAttribute(panelHandle, PANEL_TAB, NALA_PAGE, ATTR_VISIBLE, 1);
        UirtTestOperatorSelectTab(panelHandle, PANEL_TAB, NALA_PAGE);
        ASSERT_EQ(CURRENT_PAGE, NALA_PAGE);
        UirtTestFlush();
    }
    // Presses a test button and waits until its test has ended.
    bool Press(int test, double timeoutS = 240.0) {
        UirtTestOperatorClick(NALA_TAB, kButtons[test]);
        return WaitFor([] { return TestDispatcherId != 0 && !TestActive(); }, timeoutS);
    }
    std::vector<ShownLine> Log() { return ShownLog(NALA_TAB, NALA_TAB_LISTTABLE_2); }
    int LedColour(int test) {
        UirtTestFlush();
        return UirtTestState(NALA_TAB, kLeds[test]).ledColor;
    }
    // The end line of the last test: its text and background.
    ShownLine EndLine() {
        for (const ShownLine &l : Log())
            if (l.text.find("!!!") != std::string::npos && l.text.find("Тест") != std::string::npos)
                return l;
        for (const ShownLine &l : Log())
            if (l.text == "Кто-то злобно прервал тест!!!") return l;
        return ShownLine{"", 0};
    }
};

int SummaryRows(const std::vector<ShownLine> &lines) {
    int n = 0;
    for (const ShownLine &l : lines)
        n += l.text.rfind("    2.5 В", 0) == 0 || l.text.rfind("    5.0 В", 0) == 0 ? 1 : 0;
    return n;
}

std::vector<uint8_t> SetBytes(const std::vector<uint8_t> &eeprom, int address) {
    return std::vector<uint8_t>(eeprom.begin() + address,
                                eeprom.begin() + address + COEFF_SET_BYTES);
}

TEST_F(AdjustPageTest, CalibrationTestThenCheckPassOnAnUncalibratedModule) {
    SimBench bench;
    Open(bench, SLOT_M1);

    // Before: the stored identity codes leave the module's errors beyond the class.
    ASSERT_TRUE(Press(3));
    EXPECT_EQ(TestResult, TEST_OUT_OF_TOLERANCE);
    EXPECT_EQ(LedColour(3), 0xFF0000);
    Screenshot(panelHandle, "adjust_check_before");

    SimBench::measureCalls = 0;
    UirtTestOperatorClick(NALA_TAB, kButtons[2]);
    ASSERT_TRUE(WaitFor([] { return SimBench::measureCalls >= 4; }, 30.0));
    EXPECT_EQ(LedColour(2), 0xFFFF00);
    EXPECT_TRUE(UirtTestState(NALA_TAB, kButtons[0]).dimmed);
    EXPECT_TRUE(UirtTestState(panelHandle, PANEL_OPTIONS_BT).dimmed);
    Screenshot(panelHandle, "adjust_calibration_running");
    ASSERT_TRUE(WaitFor([] { return !TestActive(); }, 240.0));
    ASSERT_EQ(TestResult, TEST_PASSED);
    EXPECT_EQ(LedColour(2), 0x00FF00);
    EXPECT_EQ(EndLine().text, "Тест успешно завершён!!!");
    EXPECT_EQ(EndLine().back, 0x008000);
    EXPECT_TRUE(
        AnyLineContains(Log(), "Запись калибровочных коэффициентов для опорного напряжения 2.5 В"));
    EXPECT_TRUE(
        AnyLineContains(Log(), "Запись калибровочных коэффициентов для опорного напряжения 5.0 В"));
    Screenshot(panelHandle, "adjust_calibration_after");

    // The EEPROM holds both sets as the table has them, with a valid CRC.
    std::vector<uint8_t> eeprom = bench.Eeprom(SLOT_M1);
    ASSERT_EQ(eeprom.size(), size_t(EEPROM_IMAGE_LARGE));
    EXPECT_TRUE(EepromCrcValid(eeprom.data(), 1));
    for (int set : {COEFF_SET_2V5, COEFF_SET_5V0}) {
        uint8_t packed[COEFF_SET_BYTES];
        PackCoeffSet(coeffs[set], packed);
        EXPECT_EQ(SetBytes(eeprom, CoeffSetAddress(1, set)),
                  std::vector<uint8_t>(packed, packed + COEFF_SET_BYTES))
            << set;
    }

    ASSERT_TRUE(Press(3));
    EXPECT_EQ(TestResult, TEST_PASSED);
    EXPECT_EQ(LedColour(3), 0x00FF00);
    std::vector<ShownLine> summary = LinesFromLast(Log(), "ИТОГО:");
    EXPECT_EQ(SummaryRows(summary), 16);
    EXPECT_EQ(CountBack(summary, COLOUR_RED), 0);
    Screenshot(panelHandle, "adjust_check_after");
}

TEST_F(AdjustPageTest, TypeM3IsCalibratedAtFiveVoltsOnly) {
    SimBench bench;
    Open(bench, SLOT_M3);
    const std::vector<uint8_t> before = bench.Eeprom(SLOT_M3);
    ASSERT_TRUE(Press(2));
    ASSERT_EQ(TestResult, TEST_PASSED);
    EXPECT_FALSE(AnyLineContains(Log(), "Опорное напряжение 2.5 В"));
    std::vector<uint8_t> eeprom = bench.Eeprom(SLOT_M3);
    ASSERT_EQ(eeprom.size(), size_t(EEPROM_IMAGE_SMALL));
    EXPECT_TRUE(EepromCrcValid(eeprom.data(), 0));
    EXPECT_NE(SetBytes(eeprom, 100), SetBytes(before, 100));
    ASSERT_TRUE(Press(3));
    EXPECT_EQ(TestResult, TEST_PASSED);
    EXPECT_EQ(SummaryRows(LinesFromLast(Log(), "ИТОГО:")), 8);
}

TEST_F(AdjustPageTest, FailingVoltmeterEndsWithAnErrorAndWritesNothing) {
    SimBench bench;
    Open(bench, SLOT_M1);
    const std::vector<uint8_t> before = bench.Eeprom(SLOT_M1);
    // Fails on the last range of the 5.0 V reference: the 2.5 V set is written, 5.0 V is not.
    SimBench::failMeterAfter = 8 * 3 + 7 * 3 + 1;
    ASSERT_TRUE(Press(2));
    EXPECT_EQ(TestResult, TEST_ERROR);
    EXPECT_EQ(EndLine().text, "Тест полностью провален!!!");
    EXPECT_EQ(LedColour(2), 0xFF0000);
    EXPECT_TRUE(AnyLineContains(Log(), "Ошибка GET_UDAC()"));
    const std::vector<uint8_t> after = bench.Eeprom(SLOT_M1);
    EXPECT_NE(SetBytes(after, 600), SetBytes(before, 600));
    EXPECT_EQ(SetBytes(after, 100), SetBytes(before, 100));
    EXPECT_TRUE(EepromCrcValid(after.data(), 1));
    // The module is idle again.
    EXPECT_EQ(QMB229.running, 0);
}

TEST_F(AdjustPageTest, EscAbortsAndASecondButtonRestarts) {
    SimBench bench;
    Open(bench, SLOT_M1);

    UirtTestOperatorClick(NALA_TAB, kButtons[3]);
    ASSERT_TRUE(WaitFor([] { return SimBench::measureCalls >= 2; }, 30.0));
    Screenshot(panelHandle, "adjust_check_running");
    // The EEPROM viewer keeps off the module while the test uses it.
    UirtTestClearPopups();
    READ_HEX_EEPROM(EEPROM_HANDLE, 0, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(UirtTestPopups().size(), 1u);
    EXPECT_NE(UirtTestPopups()[0].message.find("«Наладка»"), std::string::npos);
    UirtTestOperatorKey(panelHandle, 0, VAL_ESC_VKEY);
    ASSERT_TRUE(WaitFor([] { return !TestActive(); }, 30.0));
    EXPECT_EQ(TestResult, TEST_ABORTED);
    EXPECT_EQ(IsEscPressed, 0);
    EXPECT_EQ(EndLine().text, "Кто-то злобно прервал тест!!!");
    EXPECT_EQ(EndLine().back, COLOUR_MAGENTA);
    EXPECT_EQ(LedColour(3), 0xFF0000);
    EXPECT_EQ(QMB229.running, 0);

    // A check runs; the calibration button stops it and runs the calibration to its end.
    SimBench::measureCalls = 0;
    UirtTestOperatorClick(NALA_TAB, kButtons[3]);
    ASSERT_TRUE(WaitFor([] { return SimBench::measureCalls >= 2; }, 30.0));
    UirtTestClearPopups();
    // The buttons are dimmed while a test runs: the callback comes as a shortcut key gives it.
    START_TEST(NALA_TAB, kButtons[2], EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_TRUE(WaitFor([] { return !TestActive(); }, 240.0));
    EXPECT_EQ(TestResult, TEST_PASSED);
    EXPECT_EQ(LedColour(3), 0xFF0000);  // the check ended aborted on its own LED
    EXPECT_EQ(LedColour(2), 0x00FF00);
    EXPECT_NE(LedColour(0), 0x00FF00);
    EXPECT_NE(LedColour(1), 0x00FF00);
    EXPECT_TRUE(UirtTestPopups().empty());
    EXPECT_FALSE(UirtTestState(panelHandle, PANEL_OPTIONS_BT).dimmed);
}

// Leaving the page stops a running test: the tab change returns once the test has ended,
// aborted, and its dispatcher is released.
TEST_F(AdjustPageTest, LeavingThePageEndsARunningTest) {
    SimBench bench;
    Open(bench, SLOT_M1);
    SimBench::measureCalls = 0;
    UirtTestOperatorClick(NALA_TAB, kButtons[3]);
    ASSERT_TRUE(WaitFor([] { return SimBench::measureCalls >= 2; }, 30.0));
    UirtTestOperatorSelectTab(panelHandle, PANEL_TAB, AUTO_PAGE);
    EXPECT_EQ(CURRENT_PAGE, AUTO_PAGE);
    EXPECT_EQ(TestRunning, 0);
    EXPECT_EQ(TestDispatcherId, 0);
    EXPECT_EQ(TestResult, TEST_ABORTED);
    EXPECT_EQ(IsEscPressed, 0);
    EXPECT_EQ(LedColour(3), 0xFF0000);
    EXPECT_EQ(QMB229.running, 0);
}

// The interface test's clock, moved by the test.
std::atomic<double> ManualNowMs{0.0};
double ManualClockMs() { return ManualNowMs.load(); }

// The pass is decided on the test's own clock: one millisecond short of 120 s it still runs,
// at 120 s it passes. Esc ends it aborted.
TEST_F(AdjustPageTest, InterfaceTestPassesAfterItsTimeAndStopsOnEsc) {
    SimBench bench;
    Open(bench, SLOT_M1);
    ManualNowMs = 0.0;
    InterfaceClock = ManualClockMs;
    UirtTestOperatorClick(NALA_TAB, kButtons[0]);
    ASSERT_TRUE(WaitFor([] { return send_flag == 1; }, 30.0));
    ManualNowMs = 119999.0;
    Delay(0.5);  // several blocks and answers checked
    EXPECT_TRUE(TestActive());
    Screenshot(panelHandle, "adjust_interface_running");
    ManualNowMs = 120000.0;
    ASSERT_TRUE(WaitFor([] { return !TestActive(); }, 30.0));
    EXPECT_EQ(TestResult, TEST_PASSED);
    EXPECT_EQ(LedColour(0), 0x00FF00);
    EXPECT_EQ(EndLine().text, "Тест успешно завершён!!!");
    EXPECT_TRUE(AnyLineContains(Log(), "   Time elapsed "));
    EXPECT_EQ(QMB229.running, 0);
    Screenshot(panelHandle, "adjust_interface_after");

    ManualNowMs = 0.0;
    UirtTestOperatorClick(NALA_TAB, kButtons[0]);
    ASSERT_TRUE(WaitFor([] { return send_flag == 1; }, 30.0));
    UirtTestOperatorKey(panelHandle, 0, VAL_ESC_VKEY);
    ASSERT_TRUE(WaitFor([] { return !TestActive(); }, 30.0));
    InterfaceClock = InterfaceSteadyClockMs;
    EXPECT_EQ(TestResult, TEST_ABORTED);
    EXPECT_EQ(LedColour(0), 0xFF0000);
    EXPECT_EQ(EndLine().text, "Кто-то злобно прервал тест!!!");
    EXPECT_EQ(IsEscPressed, 0);
    EXPECT_EQ(QMB229.running, 0);
}

// The interface test against a module or server fault switched on once commands flow: the
// test ends failed with the fault's lines, and the module's test mode is ended.
TEST_F(AdjustPageTest, InterfaceTestFaultsThroughTheSimulator) {
    const char *const commandsReceived =
        "Ошибка в счетчике последовательности команд, принятых модулем от DSP!";
    const char *const dataSequence = "Ошибка в счетчике последовательности данных от модуля!";
    struct Case {
        const char *fault;
        const char *line;
        const char *counters;  // a line that must follow, or nullptr
    } cases[] = {
        {"corrupt-parity 1", "Ошибка четности при передаче ответной команды из модуля!", nullptr},
        {"interface-fault R3-0001 1 command-parity 1",
         "Ошибка четности при передаче команды в модуль!", nullptr},
        {"interface-fault R3-0001 1 send-sequence 1",
         "Ошибка в счетчике последовательности команд, переданных от модуля к DSP!",
         "Значение счетчика текущей команды:"},
        {"interface-fault R3-0001 1 lose-answer 1", commandsReceived,
         "Значение счетчика предыдущей команды:"},
        {"interface-fault R3-0001 1 repeat-answer 1", commandsReceived,
         "Значение счетчика текущей команды:"},
        {"interface-fault R3-0001 1 wrong-code 1",
         "Код принятой от DSP команды не соответствует ожидаемому!", nullptr},
        {"interface-fault R3-0001 1 overflow 1", "Переполнение буфера!", nullptr},
        {"interface-fault R3-0001 1 lose-data 1", dataSequence,
         "Значение счетчика в текущем сэмпле:"},
        {"interface-fault R3-0001 1 repeat-data 1", dataSequence,
         "Значение счетчика в предыдущем сэмпле:"},
        {"fail-recv 1 short R3-0001 1", "В полученной порции меньше сэмплов, чем запрашивалось!",
         nullptr},
        {"fail-recv 1 error R3-0001 1",
         "В полученной порции меньше сэмплов, чем запрашивалось! 0 вместо 20000", nullptr},
    };
    SimBench bench;
    Open(bench, SLOT_M1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        UirtTestOperatorClick(NALA_TAB, kButtons[0]);
        ASSERT_TRUE(WaitFor([] { return send_flag == 1; }, 30.0));
        Delay(0.3);  // answers are flowing
        bool ok = false;
        bench.server().admin(c.fault, &ok);
        ASSERT_TRUE(ok);
        ASSERT_TRUE(WaitFor([] { return !TestActive(); }, 200.0));
        EXPECT_EQ(TestResult, TEST_ERROR);
        EXPECT_EQ(LedColour(0), 0xFF0000);
        EXPECT_EQ(EndLine().text, "Тест полностью провален!!!");
        EXPECT_TRUE(AnyLineContains(Log(), c.line));
        if (c.counters) {
            EXPECT_TRUE(AnyLineContains(Log(), c.counters));
        }
        EXPECT_EQ(QMB229.running, 0);
        if (std::strstr(c.fault, "send-sequence"))
            Screenshot(panelHandle, "adjust_interface_fault");
    }
}

// The crate server drops every connection while the interface test runs: the test ends
// failed, the crate and module LEDs are off before its popup, and the popup and the test's log
// name the lost link.
TEST_F(AdjustPageTest, AConnectionDroppedDuringATestIsShownBeforeItsPopup) {
    SimBench bench;
    Open(bench, SLOT_M1);
    ASSERT_EQ(QMB_229_ONLINE, 1);
    UirtTestClearPopups();
    LinkLedsAtPopup leds;
    UirtTestOperatorClick(NALA_TAB, kButtons[0]);
    ASSERT_TRUE(WaitFor([] { return send_flag == 1; }, 30.0));
    bool ok = false;
    bench.server().admin("drop-connections", &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(WaitFor([] { return !TestActive(); }, 60.0));
    EXPECT_EQ(TestResult, TEST_ERROR);
    EXPECT_EQ(LedColour(0), 0xFF0000);
    EXPECT_EQ(QMB_229_ONLINE, 0);
    const std::string lost = "Связь с сервером крейтов (qmbd) потеряна";
    EXPECT_TRUE(AnyLineContains(Log(), lost));
    const std::vector<LinkLedsAtPopup::Seen> seen = leds.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message.rfind(lost, 0), 0u) << seen[0].message;
    EXPECT_EQ(seen[0].crate, 0);
    EXPECT_EQ(seen[0].module, 0);
    EXPECT_EQ(seen[0].gs08, 1);  // the calibrator's line is not the crate server's
}

// A send of the interface test's sender that fails at a chosen call; the calls before it go
// to the module. With atEnd it fails only after the receiver has passed the test and ended,
// after its last look at the sender.
struct SendFault {
    const char *moment;
    int failingCall;
    double clockMs;  // the test's clock from the failing call on
    bool atEnd;
    int returned;  // words reported sent
};
std::atomic<const SendFault *> ActiveSendFault{nullptr};
std::atomic<int> SendCalls{0};

int FaultySend(const uint32_t *words, int count, int timeoutMs) {
    const SendFault *fault = ActiveSendFault.load();
    if (++SendCalls < fault->failingCall) return InterfaceCrateSend(words, count, timeoutMs);
    ManualNowMs = fault->clockMs;
    if (fault->atEnd) WaitFor([] { return send_flag == 0; }, 30.0);
    return fault->returned;
}

// A send that fails at any moment of the 120 s ends the test failed, with the server's line,
// in bounded time, and never with the pass line.
TEST_F(AdjustPageTest, InterfaceTestFailedSendAtEveryMoment) {
    const SendFault cases[] = {
        {"the first send, before any time has run", 1, 0.0, false, -1},
        {"a send in the middle of the test, cut short", 3, 60000.0, false, 40},
        {"the last send, after the receiver has passed", 2, 120000.0, true, 0},
    };
    SimBench bench;
    Open(bench, SLOT_M1);
    InterfaceSend = FaultySend;
    InterfaceClock = ManualClockMs;
    for (const SendFault &c : cases) {
        SCOPED_TRACE(c.moment);
        ManualNowMs = 0.0;
        SendCalls = 0;
        ActiveSendFault = &c;
        UirtTestOperatorClick(NALA_TAB, kButtons[0]);
        ASSERT_TRUE(WaitFor([] { return !TestActive(); }, 60.0));
        EXPECT_EQ(TestResult, TEST_ERROR);
        EXPECT_EQ(LedColour(0), 0xFF0000);
        EXPECT_EQ(EndLine().text, "Тест полностью провален!!!");
        EXPECT_TRUE(AnyLineContains(Log(), "Ошибка сервера при отправке команд!"));
        EXPECT_FALSE(AnyLineContains(Log(), "Тест успешно завершён!!!"));
        EXPECT_EQ(QMB229.running, 0);
        EXPECT_TRUE(WaitFor([] { return AdjustWorkersAlive == 0; }, 5.0));
    }
    InterfaceSend = InterfaceCrateSend;
    InterfaceClock = InterfaceSteadyClockMs;
}

// A send that does not return: the driver gives the sender its bound after Esc, reports it
// and ends the test failed; the devices stay owned (RESET dimmed, no new test) until the
// sender has returned.
std::atomic<int> StuckSendReleased{0};
int StuckSend(const uint32_t *, int count, int) {
    WaitFor([] { return StuckSendReleased == 1; }, 90.0);
    return count;
}

TEST_F(AdjustPageTest, InterfaceTestSenderThatNeverReturnsIsReportedNotWaitedFor) {
    SimBench bench;
    Open(bench, SLOT_M1);
    StuckSendReleased = 0;
    ManualNowMs = 0.0;
    InterfaceClock = ManualClockMs;
    InterfaceSend = StuckSend;
    // Any bound shows it: the sender is reported once it has run out.
    const int usualGrace = Timing.interfaceSenderGraceMs;
    Timing.interfaceSenderGraceMs = 500;
    UirtTestOperatorClick(NALA_TAB, kButtons[0]);
    ASSERT_TRUE(WaitFor([] { return send_flag == 1; }, 30.0));
    Delay(0.3);  // the first block is being sent
    UirtTestOperatorKey(panelHandle, 0, VAL_ESC_VKEY);
    ASSERT_TRUE(WaitFor([] { return TestRunning == 0; }, 60.0));
    EXPECT_EQ(TestResult, TEST_ERROR);
    EXPECT_TRUE(AnyLineContains(Log(), "Поток отправки команд не завершился за отведённое время!"));
    EXPECT_EQ(EndLine().text, "Тест полностью провален!!!");
    EXPECT_EQ(AdjustWorkersAlive, 1);
    UirtTestFlush();
    EXPECT_TRUE(UirtTestState(panelHandle, PANEL_RESET_SW).dimmed);
    // Page 1 offers nothing that could only be refused, and a refusal names the holder.
    const int pageOne[] = {AUTO_TAB_CALIBRATE, AUTO_TAB_VERIFY, AUTO_TAB_WRITE, AUTO_TAB_GET_REF,
                           AUTO_TAB_WRITE_REF};
    for (int control : pageOne) EXPECT_TRUE(UirtTestState(AUTO_TAB, control).dimmed) << control;
    const std::string held =
        "Модуль занят: его использует поток теста «Наладки», не завершившийся вовремя.";
    UirtTestClearPopups();
    START_TEST(NALA_TAB, kButtons[1], EVENT_COMMIT, nullptr, 0, 0);
    CalibratedSets = 1 << COEFF_SET_5V0;
    WRITE_AFTER_CALL(AUTO_TAB, AUTO_TAB_WRITE, EVENT_COMMIT, nullptr, 0, 0);
    CalibratedSets = 0;
    const std::vector<UirtPopupRecord> popups = UirtTestPopups();
    ASSERT_EQ(popups.size(), 2u);
    for (const UirtPopupRecord &p : popups) EXPECT_EQ(p.message.rfind(held, 0), 0u) << p.message;

    StuckSendReleased = 1;
    ASSERT_TRUE(WaitFor([] { return AdjustWorkersAlive == 0; }, 10.0));
    ASSERT_TRUE(WaitFor(
        [] {
            UirtTestFlush();
            return !UirtTestState(panelHandle, PANEL_RESET_SW).dimmed;
        },
        10.0));
    for (int control : pageOne) EXPECT_FALSE(UirtTestState(AUTO_TAB, control).dimmed) << control;
    InterfaceSend = InterfaceCrateSend;
    InterfaceClock = InterfaceSteadyClockMs;
    Timing.interfaceSenderGraceMs = usualGrace;
}

// A test owns the module: RESET and the crate and slot rings are dimmed for its whole run, a
// change that reached the ring before is refused and the ring shows the open slot again,
// and all three are usable again after the test.
TEST_F(AdjustPageTest, ATestDimsResetAndTheRingsAndKeepsTheOpenSlotShown) {
    SimBench bench;
    Open(bench, SLOT_M1);
    std::memset(QMB_CRATES, 0, sizeof QMB_CRATES);
    std::strcpy(QMB_CRATES[0], "R3-0001");
    BUILR_CRATE_LIST();
    SELECTED_CRATE = 0;
    QMB_229_ALL[0] = SLOT_M1;
    QMB_229_ALL[1] = SLOT_M3;
    QMB_229_COUNT = 2;
    BuildListOf229();
    SLOTINUSE = 0;
    SetCtrlIndex(panelHandle, PANEL_QMB229_SLOT, 0);
    RFHAllMee();
    UirtTestFlush();
    const int controls[] = {PANEL_RESET_SW, PANEL_QMB_CRATE, PANEL_QMB229_SLOT};
    for (int control : controls) ASSERT_FALSE(UirtTestState(panelHandle, control).dimmed);

    ManualNowMs = 0.0;
    InterfaceClock = ManualClockMs;
    UirtTestOperatorClick(NALA_TAB, kButtons[0]);
    UirtTestFlush();
    // Dimmed at once, before the test's workers have even started.
    for (int control : controls) EXPECT_TRUE(UirtTestState(panelHandle, control).dimmed) << control;
    ASSERT_TRUE(WaitFor([] { return send_flag == 1; }, 30.0));
    Screenshot(panelHandle, "adjust_interface_owns_devices");
    EXPECT_NE(UirtTestOperatorSetIndex(panelHandle, PANEL_QMB229_SLOT, 1), 0);

    // A slot change and a RESET committed just before the dimming reach their callbacks.
    SetCtrlIndex(panelHandle, PANEL_QMB229_SLOT, 1);
    Change_229(panelHandle, PANEL_QMB229_SLOT, EVENT_COMMIT, nullptr, 0, 0);
    DO_RESET(panelHandle, PANEL_RESET_SW, EVENT_COMMIT, nullptr, 0, 0);
    ChangeCrate(panelHandle, PANEL_QMB_CRATE, EVENT_COMMIT, nullptr, 0, 0);
    UirtTestFlush();
    EXPECT_EQ(RESET_NOW, 0);
    EXPECT_EQ(UirtTestState(panelHandle, PANEL_QMB229_SLOT).value, "SLOT 1");
    EXPECT_EQ(UirtTestState(panelHandle, PANEL_QMB_CRATE).index, 0);
    EXPECT_EQ(UirtTestState(panelHandle, PANEL_RESET_SW).value, "0");
    EXPECT_EQ(int(QMB229.crate.channel), SLOT_M1);
    EXPECT_TRUE(TestActive());

    UirtTestOperatorKey(panelHandle, 0, VAL_ESC_VKEY);
    ASSERT_TRUE(WaitFor([] { return !TestActive(); }, 30.0));
    InterfaceClock = InterfaceSteadyClockMs;
    EXPECT_EQ(TestResult, TEST_ABORTED);
    UirtTestFlush();
    for (int control : controls)
        EXPECT_FALSE(UirtTestState(panelHandle, control).dimmed) << control;
    EXPECT_EQ(UirtTestState(panelHandle, PANEL_QMB229_SLOT).value, "SLOT 1");
    QMB_229_COUNT = 0;
}

// The operator of the channel test: what is fitted on the inputs when a prompt asks for a plug.
enum class Operator { FitsThePlugAsked, FitsNothing, KeepsTheFirstPlug };

const char *const kPlugPrompts[3] = {
    "К модулю QMB-229 необходимо подключить заглушку 'QMB229Z-1'.\nПеремычка X7 должна быть "
    "снята!",
    "К модулю QMB-229 необходимо подключить заглушку 'QMB229Z-4-350 Ом'.\nВсе перемычки должны "
    "быть сняты!",
    "К модулю QMB-229 необходимо подключить заглушку 'QMB229Z-4-200 Ом'.\nПеремычки X2 и X7 "
    "должны быть сняты, а остальные надеты!",
};
const char *const kPlugs[3] = {"Z-1", "Z-4-350", "Z-4-200"};

// Fits plugs from the popup hook as `who` does; the prompts asked are kept in order.
class PlugOperator {
public:
    PlugOperator(qmbd::Server &server, int slot, Operator who) {
        bool ok = false;
        server.admin(PlugCommand(slot, "none"), &ok);
        UirtTestOnPopup([this, &server, slot, who](const UirtPopupRecord &r) {
            for (int p = 0; p < 3; ++p) {
                if (r.message != kPlugPrompts[p]) continue;
                std::lock_guard<std::mutex> g(m_);
                prompts_.push_back(r.message);
                const bool fits = who == Operator::FitsThePlugAsked ||
                                  (who == Operator::KeepsTheFirstPlug && p == 0);
                bool done = false;
                if (fits) server.admin(PlugCommand(slot, kPlugs[p]), &done);
            }
        });
    }
    ~PlugOperator() { UirtTestOnPopup(nullptr); }
    std::vector<std::string> prompts() {
        std::lock_guard<std::mutex> g(m_);
        return prompts_;
    }
    static std::string PlugCommand(int slot, const char *plug) {
        return "plug R3-0001 " + std::to_string(slot) + " " + plug;
    }

private:
    std::mutex m_;
    std::vector<std::string> prompts_;
};

// Holds the channel test at its first plug prompt (the operator has not answered yet), where
// it does not see the stop request; released by release() or at the end of the scope.
class HeldPrompt {
public:
    HeldPrompt() {
        UirtTestOnPopup([this](const UirtPopupRecord &r) {
            if (r.message != kPlugPrompts[0]) return;
            open_ = 1;
            const base::Deadline limit = base::Deadline::afterMs(30000);
            while (!released_ && !limit.expired()) Delay(0.01);
        });
    }
    ~HeldPrompt() {
        release();
        UirtTestOnPopup(nullptr);
    }
    bool open() const { return open_ == 1; }
    void release() { released_ = 1; }

private:
    std::atomic<int> open_{0}, released_{0};
};

int ChannelRows(const std::vector<ShownLine> &lines, int back) {
    int n = 0;
    for (const ShownLine &l : lines)
        n += l.text.rfind("      Канал ", 0) == 0 && (back < 0 || l.back == back) ? 1 : 0;
    return n;
}

// The channel test on an M1 (five stages, three prompts) and an M3 (one stage), with the
// operator fitting the plugs asked for, none, or only the first.
TEST_F(AdjustPageTest, ChannelTestAgainstTheTestPlugs) {
    struct Case {
        int slot;
        Operator who;
        int result;
        int prompts;
        int rows, redRows;
    } cases[] = {
        {SLOT_M1, Operator::FitsThePlugAsked, TEST_PASSED, 3, 40, 0},
        {SLOT_M3, Operator::FitsThePlugAsked, TEST_PASSED, 1, 8, 0},
        // The open quarter-bridge inputs of stages 2-5 fail; the full bridges on 5-8 still pass.
        {SLOT_M1, Operator::KeepsTheFirstPlug, TEST_OUT_OF_TOLERANCE, 3, 40, 16},
        // The inputs follow the calibrator's source at 0 mV: every bridge is missing.
        {SLOT_M3, Operator::FitsNothing, TEST_OUT_OF_TOLERANCE, 1, 8, 8},
    };
    SimBench bench;
    ASSERT_TRUE(bench.Started()) << bench.StartError();
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "slot " << c.slot << " operator " << int(c.who));
        QMB229_Close(&QMB229);
        Open(bench, c.slot);
        bool atZero = false;
        bench.server().admin("source 0", &atZero);
        ASSERT_TRUE(atZero);
        PlugOperator plugs(bench.server(), c.slot, c.who);
        ASSERT_TRUE(Press(1, 60.0));
        EXPECT_EQ(TestResult, c.result);
        EXPECT_EQ(LedColour(1), c.result == TEST_PASSED ? 0x00FF00 : 0xFF0000);
        EXPECT_EQ(EndLine().text, c.result == TEST_PASSED ? "Тест успешно завершён!!!"
                                                          : "Тест полностью провален!!!");
        const std::vector<std::string> prompts = plugs.prompts();
        ASSERT_EQ(int(prompts.size()), c.prompts);
        for (int p = 0; p < c.prompts; ++p) EXPECT_EQ(prompts[p], kPlugPrompts[p]);
        const std::vector<ShownLine> log = Log();
        EXPECT_EQ(ChannelRows(log, -1), c.rows);
        EXPECT_EQ(ChannelRows(log, COLOUR_RED), c.redRows);
        EXPECT_EQ(QMB229.running, 0);
        if (c.slot == SLOT_M1 && c.result == TEST_PASSED)
            Screenshot(panelHandle, "adjust_channels_after");
        if (c.redRows == 16) Screenshot(panelHandle, "adjust_channels_failed");
    }
}

// A test that does not see the stop request for 40 polls (its prompt is open) leaves the new
// start with the time-out message and the options dimmed until that test has ended.
TEST_F(AdjustPageTest, AStartWaitsFortyPollsForTheTestBefore) {
    SimBench bench;
    Open(bench, SLOT_M1);
    HeldPrompt prompt;
    UirtTestClearPopups();
    UirtTestOperatorClick(NALA_TAB, kButtons[1]);
    ASSERT_TRUE(WaitFor([&] { return prompt.open(); }, 30.0));
    Screenshot(panelHandle, "adjust_channels_running");
    START_TEST(NALA_TAB, kButtons[0], EVENT_COMMIT, nullptr, 0, 0);
    std::vector<UirtPopupRecord> popups = UirtTestPopups();
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[1].title, "ВНИМАНИЕ!!!");
    EXPECT_EQ(popups[1].message, "Таймаут завершения базового потока!");
    UirtTestFlush();
    EXPECT_TRUE(UirtTestState(panelHandle, PANEL_OPTIONS_BT).dimmed);
    EXPECT_EQ(SelectedTest, 4);

    // The operator answers: the test sees the request and ends aborted; nothing else starts.
    prompt.release();
    ASSERT_TRUE(WaitFor([] { return !TestActive(); }, 30.0));
    EXPECT_EQ(TestResult, TEST_ABORTED);
    EXPECT_EQ(EndLine().text, "Кто-то злобно прервал тест!!!");
    EXPECT_EQ(LedColour(1), 0xFF0000);
    EXPECT_NE(LedColour(0), 0xFFFF00);
    UirtTestFlush();
    EXPECT_FALSE(UirtTestState(panelHandle, PANEL_OPTIONS_BT).dimmed);
    EXPECT_EQ(QMB229.running, 0);
}

TEST_F(AdjustPageTest, CalibratorTestsNeedTheCalibratorOpenAndInUse) {
    SimBench bench;
    Open(bench, SLOT_M1);
    struct Case {
        int online, inUse;
        bool calibratorTestsDimmed;
    } cases[] = {{1, 1, false}, {0, 1, true}, {1, 0, true}};
    for (const Case &c : cases) {
        GS08ONLINE = c.online;
        DEFS.useCalibrator = c.inUse;
        ControlNaladkaButtons(1);
        UirtTestFlush();
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(UirtTestState(NALA_TAB, kButtons[t]).dimmed,
                      t >= 2 && c.calibratorTestsDimmed)
                << t << " online " << c.online << " in use " << c.inUse;
    }
    // A test started anyway (its shortcut) is refused with the reason.
    UirtTestClearPopups();
    START_TEST(NALA_TAB, kButtons[3], EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(TestDispatcherId, 0);
    ASSERT_EQ(UirtTestPopups().size(), 1u);
    EXPECT_EQ(UirtTestPopups()[0].message, "Калибратор GS-08 не подключён!");
}

TEST_F(AdjustPageTest, SerialNumberWriting) {
    SimBench bench;
    Open(bench, SLOT_M1);
    const std::string original = ModuleSerialText();
    auto enter = [](const char *text) {
        SetCtrlVal(panelHandle, PANEL_QMB_229_SN, text);
        UirtTestOperatorKey(panelHandle, PANEL_QMB_229_SN, VAL_ENTER_VKEY);
        UirtTestFlush();
    };
    auto shown = [] { return UirtTestState(panelHandle, PANEL_QMB_229_SN).value; };

    // NO: the module is left alone and the field shows its serial again.
    UirtTestAnswerNextPopup(2);
    enter("229-7777");
    EXPECT_EQ(ModuleSerialText(), original);
    EXPECT_EQ(shown(), original);

    // OK: written as typed, the whole 15 bytes of the field; the module reads it back.
    const std::string typed = "229-ЖЖЖЖЖ7";
    UirtTestClearPopups();
    UirtTestAnswerNextPopup(1);
    enter(typed.c_str());
    EXPECT_EQ(ModuleSerialText(), typed);
    EXPECT_EQ(shown(), typed);
    ASSERT_EQ(UirtTestPopups().size(), 1u);
    EXPECT_EQ(UirtTestPopups()[0].title, "Запись в ППЗУ модуля QMB-229!!!");
    EXPECT_EQ(bench.server().moduleAs<qmbd::Qmb229Sim>("R3-0001", SLOT_M1)->serial(), typed);

    // Refused with the reason before any question: an empty text, a text longer than the field
    // (one byte over, and Cyrillic letters of two bytes each), no module, a test or the
    // multimeter page's acquisition using the module. The module keeps its serial and the
    // field shows it again.
    enum Holder { NOBODY, A_TEST, THE_MULTIMETER };
    const char *tooLong =
        "Серийный номер не помещается в поле модуля: не более 15 байт (цифра или латинская "
        "буква занимает 1 байт, русская буква - 2 байта).";
    struct Refusal {
        const char *text;
        bool online;
        Holder holder;
        const char *reason;
    } refusals[] = {
        {"", true, NOBODY, "Введите серийный номер модуля."},
        {"229-ЖЖЖЖЖ78", true, NOBODY, tooLong},
        {"ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ", true, NOBODY, tooLong},
        {"229-0002", false, NOBODY, "Модуль QMB-229 не подключён!"},
        {"229-0003", true, A_TEST,
         "Модуль занят: его использует тест на странице «Наладка». Дождитесь окончания."},
        {"229-0004", true, THE_MULTIMETER,
         "Модуль занят сбором данных страницы «Мультиметр»: перейдите на другую страницу."},
    };
    Devices.moduleRecvWorker = ModuleRecvWorker;
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.reason);
        HeldPrompt prompt;
        if (r.holder == A_TEST) {
            UirtTestOperatorClick(NALA_TAB, kButtons[1]);
            ASSERT_TRUE(WaitFor([&] { return prompt.open(); }, 30.0));
        } else if (r.holder == THE_MULTIMETER) {
            UirtTestOperatorSelectTab(panelHandle, PANEL_TAB, MULT_PAGE);
            ASSERT_TRUE(WaitFor([] { return QMB_229_GENERATE == 1; }, 30.0));
        }
        QMB_229_ONLINE = r.online ? 1 : 0;
        UirtTestClearPopups();
        UirtTestAnswerNextPopup(1);
        enter(r.text);
        QMB_229_ONLINE = 1;
        const std::vector<UirtPopupRecord> popups = UirtTestPopups();
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups.back().title, "ВНИМАНИЕ!!!");
        EXPECT_EQ(popups.back().message, r.reason);
        EXPECT_EQ(shown(), typed);
        EXPECT_EQ(bench.server().moduleAs<qmbd::Qmb229Sim>("R3-0001", SLOT_M1)->serial(), typed);
        prompt.release();
        ASSERT_TRUE(WaitFor([] { return !TestActive(); }, 30.0));
        if (r.holder == THE_MULTIMETER) {
            UirtTestOperatorSelectTab(panelHandle, PANEL_TAB, NALA_PAGE);
            ASSERT_TRUE(WaitFor([] { return QMB_229_GENERATE == 0; }, 30.0));
        }
    }

    // A library failure: the crate server dropped the connection under the field. The popup
    // names the lost link, whose LEDs are off already, and the module counts as offline.
    UirtTestClearPopups();
    UirtTestAnswerNextPopup(1);
    LinkLedsAtPopup leds;
    bool dropped = false;
    bench.server().admin("drop-connections", &dropped);
    ASSERT_TRUE(dropped);
    enter("229-0001");
    const std::vector<UirtPopupRecord> popups = UirtTestPopups();
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[1].title, "ОШИБКА QMB143API.DLL!!!");
    EXPECT_EQ(popups[1].message, std::string(CRATE_SERVER_LOST_TEXT) +
                                     "\nНе могу выполнить функцию QMB229_WriteSerialNumber()!");
    const std::vector<LinkLeds> seen = leds.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].crate, 0);
    EXPECT_EQ(seen[1].module, 0);
    EXPECT_EQ(QMB_229_ONLINE, 0);
    EXPECT_TRUE(AnyLineContains(ShownLog(AUTO_TAB, AUTO_TAB_LISTTABLE_2),
                                "CONNECTION TO THE CRATE SERVER LOST"));
    EXPECT_FALSE(UirtTestState(panelHandle, PANEL_QMB_229_SN).dimmed);
}

// Leaving the page waits for a running test only so long: a test that does not end (its
// worker sits in a prompt) is reported, the tab change returns, and the test keeps the
// devices until it ends.
TEST_F(AdjustPageTest, LeavingThePageWaitsForATestOnlyWithinItsBound) {
    SimBench bench;
    Open(bench, SLOT_M1);
    HeldPrompt prompt;
    UirtTestOperatorClick(NALA_TAB, kButtons[1]);
    ASSERT_TRUE(WaitFor([&] { return prompt.open(); }, 30.0));
    const int usualWait = Timing.testStopWaitMs;
    Timing.testStopWaitMs = 500;
    UirtTestClearPopups();
    UirtTestOperatorSelectTab(panelHandle, PANEL_TAB, AUTO_PAGE);
    Timing.testStopWaitMs = usualWait;
    EXPECT_EQ(CURRENT_PAGE, AUTO_PAGE);
    std::vector<UirtPopupRecord> popups = UirtTestPopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].message.find("Тест не завершился за 0.5 с"), std::string::npos);
    EXPECT_TRUE(AnyLineContains(Log(), "после запроса остановки"));
    EXPECT_EQ(TestRunning, 1);
    UirtTestFlush();
    EXPECT_TRUE(UirtTestState(panelHandle, PANEL_RESET_SW).dimmed);

    prompt.release();
    ASSERT_TRUE(WaitFor([] { return TestRunning == 0; }, 30.0));
    EXPECT_EQ(TestResult, TEST_ABORTED);
    UirtTestFlush();
    EXPECT_FALSE(UirtTestState(panelHandle, PANEL_RESET_SW).dimmed);
}

bool ButtonDimmed(int test) {
    int dimmed = 0;
    GetCtrlAttribute(NALA_TAB, kButtons[test], ATTR_DIMMED, &dimmed);
    return dimmed != 0;
}

// Esc while the channel test's worker waits in its plug prompt: the driver gives up after its
// grace and ends the test, but the worker still uses the devices, so no test can be started
// until it has returned.
TEST_F(AdjustPageTest, TestButtonsStayDimmedWhileAWorkerItsDriverGaveUpOnLives) {
    SimBench bench;
    Open(bench, SLOT_M1);
    const int usualGrace = Timing.testStopGraceMs;
    Timing.testStopGraceMs = 200;
    HeldPrompt prompt;
    UirtTestOperatorClick(NALA_TAB, kButtons[1]);
    ASSERT_TRUE(WaitFor([&] { return prompt.open(); }, 30.0));
    IsEscPressed = 1;
    const bool driverEnded = WaitFor([] { return TestRunning == 0; }, 30.0);
    Timing.testStopGraceMs = usualGrace;
    ASSERT_TRUE(driverEnded);
    EXPECT_EQ(AdjustWorkersAlive, 1);
    for (int test = 0; test < 4; ++test) EXPECT_TRUE(ButtonDimmed(test)) << test;

    prompt.release();
    EXPECT_TRUE(WaitFor([] { return AdjustWorkersAlive == 0 && !ButtonDimmed(1); }, 30.0));
    EXPECT_FALSE(ButtonDimmed(0));
}

std::atomic<int> CalibratorSwitchOffs{0}, ModuleSwitchOffs{0};
int CountCalibratorSwitchOff() {
    ++CalibratorSwitchOffs;
    return 0;
}
int CountModuleSwitchOff() {
    ++ModuleSwitchOffs;
    return 0;
}

// The program's close asked for from inside the loop of the first real popup that shows, as
// SIGTERM's notifier does.
class CloseAtFirstPopup {
public:
    CloseAtFirstPopup() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QApplication::activeModalWidget() == nullptr) return;
            timer_.stop();
            RequestMainPanelClose();
        });
        timer_.start(5);
    }

private:
    QTimer timer_;
};

// SIGTERM while the channel test's first plug prompt waits for the operator: the close answers
// the prompt, the test ends aborted without measuring, and both devices are switched off.
TEST_F(AdjustPageTest, TheCloseAnswersAPlugPromptEndsTheTestAndSwitchesBothDevicesOff) {
    SimBench bench;
    Open(bench, SLOT_M1);
    GS08ONLINE = 1;
    Devices.switchOffCalibrator = CountCalibratorSwitchOff;
    Devices.switchOffModule = CountModuleSwitchOff;
    CalibratorSwitchOffs = 0;
    ModuleSwitchOffs = 0;
    UirtTestClearPopups();
    UirtTestScriptPopups(false);
    CloseAtFirstPopup close;
    UirtTestOperatorClick(NALA_TAB, kButtons[1]);
    const bool closed = WaitFor([] { return CLOSING == 1 && ModuleSwitchOffs == 1; }, 60.0);
    UirtTestScriptPopups(true);
    ASSERT_TRUE(closed);

    EXPECT_EQ(TestResult, TEST_ABORTED);
    EXPECT_EQ(AdjustWorkersAlive, 0);
    EXPECT_EQ(TestRunning, 0);
    EXPECT_EQ(CalibratorSwitchOffs, 1);
    EXPECT_EQ(ChannelRows(Log(), -1), 0);
    EXPECT_TRUE(AnyLineContains(Log(), "Кто-то злобно прервал тест!!!"));
    const std::vector<ShownLine> mainLog = ShownLog(AUTO_TAB, AUTO_TAB_LISTTABLE_2);
    EXPECT_FALSE(AnyLineContains(mainLog, "NOT SWITCHED OFF"));
    EXPECT_FALSE(AnyLineContains(mainLog, "не завершился"));
    // What the operator would have read is in the log.
    EXPECT_TRUE(AnyLineContains(mainLog, "заглушку 'QMB229Z-1'"));
    const std::vector<UirtPopupRecord> popups = UirtTestPopups();
    ASSERT_FALSE(popups.empty());
    EXPECT_EQ(popups[0].message, kPlugPrompts[0]);
    EXPECT_TRUE(popups[0].answeredByClose);
}

}  // namespace
