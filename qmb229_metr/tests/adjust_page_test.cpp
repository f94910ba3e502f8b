// The adjustment page against the simulated bench: the calibration test and the calibration
// check end to end, the stop request, a second test started while one runs, a failing
// calibrator, and writing the serial number.
#include "run_fixture.h"
#include "sim_bench.h"

#include "adjust_tests.h"
#include "interface_test.h"
#include "naladka.h"
#include "qmb229metr_callbacks.h"
#include "qmb229metr_coeffs.h"

#include "qmb229_sim.h"
#include "qmb229metrology/adjust_result.h"
#include "qmb229metrology/eeprom_layout.h"
#include "qmb229metrology/grading.h"

#include <cstring>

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

// The interface test's 120 s pass a hundred times faster.
double FastClockMs() { return 100.0 * InterfaceSteadyClockMs(); }

TEST_F(AdjustPageTest, InterfaceTestPassesOnAHealthyModule) {
    SimBench bench;
    Open(bench, SLOT_M1);
    InterfaceClock = FastClockMs;
    UirtTestOperatorClick(NALA_TAB, kButtons[0]);
    ASSERT_TRUE(WaitFor([] { return send_flag == 1; }, 30.0));
    Screenshot(panelHandle, "adjust_interface_running");
    ASSERT_TRUE(WaitFor([] { return !TestActive(); }, 60.0));
    InterfaceClock = InterfaceSteadyClockMs;
    EXPECT_EQ(TestResult, TEST_PASSED);
    EXPECT_EQ(LedColour(0), 0x00FF00);
    EXPECT_TRUE(AnyLineContains(Log(), "   Time elapsed "));
    EXPECT_EQ(QMB229.running, 0);
    Screenshot(panelHandle, "adjust_interface_after");
}

// The interface test against a module or server fault switched on once commands flow: the
// test ends failed with the fault's lines, and the module's test mode is ended.
TEST_F(AdjustPageTest, InterfaceTestFaultsThroughTheSimulator) {
    struct Case {
        const char *fault;
        const char *line;
        const char *counters;  // a line that must follow, or nullptr
    } cases[] = {
        {"corrupt-parity 1", "Ошибка четности при передаче ответной команды из модуля!", nullptr},
        {"drop-answers 1", "Ошибка в счетчике последовательности команд, принятых модулем от DSP!",
         "Значение счетчика текущей команды:"},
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
        if (c.counters) EXPECT_TRUE(AnyLineContains(Log(), c.counters));
        EXPECT_EQ(QMB229.running, 0);
    }
    Screenshot(panelHandle, "adjust_interface_fault");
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

    // OK: written, cut at 15 bytes on a character boundary; the module reads it back.
    UirtTestClearPopups();
    UirtTestAnswerNextPopup(1);
    enter("229-ЖЖЖЖЖЖЖЖЖЖ");
    EXPECT_EQ(ModuleSerialText(), "229-ЖЖЖЖЖ");
    EXPECT_EQ(shown(), "229-ЖЖЖЖЖ");
    ASSERT_EQ(UirtTestPopups().size(), 1u);
    EXPECT_EQ(UirtTestPopups()[0].title, "Запись в ППЗУ модуля QMB-229!!!");
    EXPECT_EQ(bench.server().moduleAs<qmbd::Qmb229Sim>("R3-0001", SLOT_M1)->serial(), "229-ЖЖЖЖЖ");

    // Refused: an empty text, and while a test uses the module.
    UirtTestClearPopups();
    UirtTestAnswerNextPopup(1);
    enter("");
    EXPECT_EQ(ModuleSerialText(), "229-ЖЖЖЖЖ");
    ASSERT_EQ(UirtTestPopups().size(), 2u);
    EXPECT_EQ(UirtTestPopups()[1].title, "ВНИМАНИЕ!!!");

    // A library failure: the module handle closed under the field.
    QMB229_Close(&QMB229);
    UirtTestClearPopups();
    UirtTestAnswerNextPopup(1);
    enter("229-0001");
    ASSERT_EQ(UirtTestPopups().size(), 2u);
    EXPECT_EQ(UirtTestPopups()[1].title, "ОШИБКА QMB143API.DLL!!!");
    EXPECT_EQ(UirtTestPopups()[1].message, "Не могу выполнить функцию QMB229_WriteSerialNumber()!");
    EXPECT_FALSE(UirtTestState(panelHandle, PANEL_QMB_229_SN).dimmed);
}

}  // namespace
