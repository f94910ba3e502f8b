// Page 2: the coefficient table in code and value views, hand edits, Read and Write with
// the EEPROM CRC, and the hexadecimal EEPROM viewer.
#include "coeff_page_fixture.h"
#include "serial_number.h"
#include "sim_bench.h"

#include "eeprom_write.h"
#include "qmb229metr_callbacks.h"
#include "qmb229metr_coeffs.h"
#include "qmb229metr_eeprom_view.h"
#include "qmb229metr_runs.h"
#include "refpanel.h"

#include "qmb229log/log_writers.h"
#include "qmb229metrology/coeff_codes.h"
#include "qmb229metrology/eeprom_layout.h"
#include "qmb229metrology/eeprom_view.h"
#include "station_timing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int PAGE2_LOG_LIST = 1;

class CoeffTableTest : public CoeffPageTest {
protected:
    void ShowCodes(int codes) {
        UirtTestOperatorSetVal(MANU_TAB, MANU_TAB_CHECKBOX, codes);
        UirtTestFlush();
    }
    std::string Cell(int col, int row) {
        return UirtTestCellState(MANU_TAB, MANU_TAB_TABLE, MakePoint(col, row)).text;
    }
    static bool Contains(const std::vector<std::string> &lines, const std::string &text) {
        for (const std::string &l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

std::string Fixed5(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.5f", v);
    return text;
}

TEST_F(CoeffTableTest, CodeEditOfRowFiveColumnFourChangesTheOffsetOfChannelTwoRangeOne) {
    ShowCodes(1);
    EXPECT_EQ(Cell(4, 5), "8388608");
    ASSERT_GE(UirtTestOperatorEditCell(MANU_TAB, MANU_TAB_TABLE, MakePoint(4, 5), "8388700"), 0);
    UirtTestFlush();

    EXPECT_EQ(coeffs[COEFF_SET_5V0].rec[1][1].offsetCode, 8388700);
    EXPECT_EQ(coeffs[COEFF_SET_5V0].rec[1][1].scaleCode, int32_t(COEFF_SCALE_UNIT));
    EXPECT_EQ(coeffs[COEFF_SET_2V5].rec[1][1].offsetCode, 8388608) << "the set not shown stays";
    EXPECT_TRUE(Contains(
        Log(), "Changed: Offset in Channel 2, on Range   ±20 mV ...FROM 8388608 TO 8388700"));

    // The value view follows the new code at once, with the one conversion of the codes.
    ShowCodes(0);
    EXPECT_EQ(Cell(4, 5), Fixed5(coeff_offset_of_code(8388700, 1)));
    EXPECT_EQ(Cell(4, 4), "1.00000");
}

TEST_F(CoeffTableTest, CodesTheModuleCannotHoldAreRefusedAndRedrawn) {
    ShowCodes(1);
    for (const char *typed : {"16777216", "-1", "1.5"}) {
        UirtTestClearPopups();
        UirtTestOperatorEditCell(MANU_TAB, MANU_TAB_TABLE, MakePoint(3, 2), typed);
        UirtTestFlush();
        EXPECT_EQ(coeffs[COEFF_SET_5V0].rec[0][0].scaleCode, int32_t(COEFF_SCALE_UNIT)) << typed;
        EXPECT_EQ(Cell(3, 2), "5848298") << typed;
        EXPECT_EQ(UirtTestPopups().size(), 1u) << typed;
    }
    EXPECT_FALSE(Contains(Log(), "Changed:"));
    // The largest 24-bit code is taken.
    UirtTestOperatorEditCell(MANU_TAB, MANU_TAB_TABLE, MakePoint(3, 2), "16777215");
    EXPECT_EQ(coeffs[COEFF_SET_5V0].rec[0][0].scaleCode, 16777215);
}

TEST_F(CoeffTableTest, OnlyCoefficientCellsOfTheCodeViewAreEditable) {
    auto mode = [](int col, int row) {
        int m = 0;
        GetTableCellAttribute(MANU_TAB, MANU_TAB_TABLE, MakePoint(col, row), ATTR_CELL_MODE, &m);
        return m;
    };
    QMB_229_ONLINE = 1;
    ShowCodes(0);
    EXPECT_EQ(mode(3, 2), VAL_INDICATOR);
    EXPECT_EQ(mode(10, 17), VAL_INDICATOR);
    EXPECT_TRUE(UirtTestState(MANU_TAB, MANU_TAB_SAVE).dimmed);
    ShowCodes(1);
    EXPECT_EQ(mode(3, 2), VAL_HOT);
    EXPECT_EQ(mode(10, 17), VAL_HOT);
    for (auto caption : {MakePoint(3, 1), MakePoint(1, 2), MakePoint(2, 3), MakePoint(1, 1)})
        EXPECT_EQ(mode(caption.x, caption.y), VAL_INDICATOR) << caption.x << "," << caption.y;
    EXPECT_FALSE(UirtTestState(MANU_TAB, MANU_TAB_SAVE).dimmed);
    QMB_229_ONLINE = 0;
}

TEST_F(CoeffTableTest, TheTableIsCaptioned) {
    EXPECT_EQ(UirtTestState(MANU_TAB, MANU_TAB_TABLE).label,
              "Заводские калибровочные коэффициенты:");
}

TEST_F(CoeffTableTest, TheShownSetFollowsTheReferenceButAnM3ModuleAlwaysShowsSetOne) {
    SetCoeffCodes(&coeffs[COEFF_SET_2V5].rec[0][0], 0, 5000000, 8388608);
    ShowCodes(1);
    struct Case {
        int moduleType, refIndex;
        const char *shown;
    } cases[] = {{1, 0, "5000000"}, {1, 1, "5848298"}, {0, 0, "5848298"}, {0, 1, "5848298"}};
    for (const Case &c : cases) {
        QMB229.moduleType = uint8_t(c.moduleType);
        DEFS.refIndex = c.refIndex;
        DrawCFTable(ShownCoeffSet());
        UirtTestFlush();
        EXPECT_EQ(Cell(3, 2), c.shown) << "type " << c.moduleType << ", reference " << c.refIndex;
    }
}

TEST_F(CoeffTableTest, NothingTouchesTheTableOrTheEepromWhileARunUsesTheModule) {
    // A run, and the serial-number write, which pauses on the UI thread where a click can come.
    struct Holder {
        std::atomic<int> *flag;
        const char *named;
    } holders[] = {{&DO_CALLIBRATE, "калибровка или поверка"},
                   {&SerialWriting, "запись серийного номера"}};
    ShowCodes(1);
    QMB_229_ONLINE = 1;
    for (const Holder &h : holders) {
        SCOPED_TRACE(h.named);
        *h.flag = 1;
        RFHAllMee();
        UirtTestFlush();
        UirtTestClearPopups();
        UirtTestOperatorEditCell(MANU_TAB, MANU_TAB_TABLE, MakePoint(3, 2), "5000000");
        UirtTestOperatorClick(MANU_TAB, MANU_TAB_WRITE);
        UirtTestOperatorClick(MANU_TAB, MANU_TAB_READ);
        UirtTestOperatorClick(MANU_TAB, MANU_TAB_LOAD);
        UirtTestOperatorClick(EEPROM_HANDLE, EEPROMEL_READ);
        UirtTestFlush();
        EXPECT_EQ(coeffs[COEFF_SET_5V0].rec[0][0].scaleCode, int32_t(COEFF_SCALE_UNIT));
        EXPECT_EQ(Cell(3, 2), "5848298");
        auto popups = UirtTestPopups();
        ASSERT_EQ(popups.size(), 5u) << "one refusal per action, no file dialog";
        for (const auto &p : popups) {
            EXPECT_EQ(p.kind, UirtPopupKind::Message);
            EXPECT_NE(p.message.find(h.named), std::string::npos) << p.message;
        }
        EXPECT_TRUE(Log().empty() || !Contains(Log(), "Changed:"));
        *h.flag = 0;
    }
    QMB_229_ONLINE = 0;
}

TEST_F(CoeffTableTest, SaveAndLoadAreUsableInTheCodeViewOnly) {
    QMB_229_ONLINE = 1;
    struct Case {
        int codes;
        bool dimmed;
    } cases[] = {{0, true}, {1, false}, {0, true}};
    for (const Case &c : cases) {
        ShowCodes(c.codes);
        for (int pass = 0; pass < 2; ++pass) {  // as the tick left them, and redrawn
            for (int button : {MANU_TAB_SAVE, MANU_TAB_LOAD})
                EXPECT_EQ(UirtTestState(MANU_TAB, button).dimmed, c.dimmed) << "codes " << c.codes;
            EXPECT_FALSE(UirtTestState(MANU_TAB, MANU_TAB_WRITE).dimmed);
            RFHAllMee();
            UirtTestFlush();
        }
    }
    // A dimmed button asks for no file.
    UirtTestClearPopups();
    UirtTestOperatorClick(MANU_TAB, MANU_TAB_SAVE);
    UirtTestOperatorClick(MANU_TAB, MANU_TAB_LOAD);
    EXPECT_TRUE(UirtTestPopups().empty());
    QMB_229_ONLINE = 0;
}

std::vector<uint8_t> SetBytes(const std::vector<uint8_t> &image, int set) {
    const int a = CoeffSetAddress(1, set);
    return std::vector<uint8_t>(image.begin() + a, image.begin() + a + COEFF_SET_BYTES);
}

std::vector<uint8_t> PackedSet(int set) {
    std::vector<uint8_t> bytes(COEFF_SET_BYTES);
    PackCoeffSet(coeffs[set], bytes.data());
    return bytes;
}

// The EEPROM before a write, the 5.0 V set the write carries and the EEPROM after it.
struct SetWrite {
    std::vector<uint8_t> before, written, image;
};

// What the window showed the first time it handled an event while a write was under way: a
// window that waits for the module without handling events sees none.
struct BusySeen {
    bool seen = false, writeDimmed = false, resetDimmed = false;
};
BusySeen busySeen;
bool watching = false;

void LookAtTheWindow(void *) {
    if (!watching) return;
    if (!EEPROM_WRITING) {
        PostDeferredCall(LookAtTheWindow, nullptr);
        return;
    }
    watching = false;
    busySeen.seen = true;
    int dimmed = 0;
    GetCtrlAttribute(MANU_TAB, MANU_TAB_WRITE, ATTR_DIMMED, &dimmed);
    busySeen.writeDimmed = dimmed != 0;
    GetCtrlAttribute(panelHandle, PANEL_RESET_SW, ATTR_DIMMED, &dimmed);
    busySeen.resetDimmed = dimmed != 0;
}

// Bursts of the simulated module's faults are counted in answers, not time: with the write's
// pauses a tenth of the program's it makes the same tries, and its deadline need only outlast
// a short burst of lost answers (an exchange time-out of 2 s each) to tell it from a long one.
constexpr int TEST_WRITE_TRIES_MS = 8000;
constexpr int TEST_PAUSE_SCALE = 10;

class CoeffModuleTest : public CoeffTableTest {
protected:
    void SetUp() override {
        CoeffTableTest::SetUp();
        Timing.eepromWriteTriesMs = TEST_WRITE_TRIES_MS;
        Timing.eepromRetryFirstPauseMs = usualFirstPauseMs_ / TEST_PAUSE_SCALE;
        Timing.eepromRetryMaxPauseMs = usualMaxPauseMs_ / TEST_PAUSE_SCALE;
        Timing.eepromRetryPauseBudgetMs = usualPauseBudgetMs_ / TEST_PAUSE_SCALE;
    }
    void TearDown() override {
        Timing.eepromWriteTriesMs = usualTriesMs_;
        Timing.eepromRetryFirstPauseMs = usualFirstPauseMs_;
        Timing.eepromRetryMaxPauseMs = usualMaxPauseMs_;
        Timing.eepromRetryPauseBudgetMs = usualPauseBudgetMs_;
        CoeffTableTest::TearDown();
    }

    void Open(SimBench &bench, int slot) {
        ASSERT_EQ(bench.OpenModule(slot), 0);
        RFHAllMee();
        UirtTestFlush();
    }

    // Opens module 1, puts a new 5.0 V code into the table, switches `fault` on in the simulated
    // module and clicks "Write"; false when the fault is refused or the write does not end.
    bool WriteNewSetUnder(SimBench &bench, const char *fault, SetWrite *w) {
        Open(bench, 1);
        ShowCodes(1);
        ClearListTable(PAGE2_LOG_LIST);
        UirtTestOperatorEditCell(MANU_TAB, MANU_TAB_TABLE, MakePoint(3, 2), "5848000");
        w->before = bench.Eeprom(1);
        w->written = PackedSet(COEFF_SET_5V0);
        bool ok = false;
        bench.server().admin(fault, &ok);
        if (HasFatalFailure() || !ok) return false;
        UirtTestClearPopups();
        busySeen = BusySeen{};
        watching = true;
        PostDeferredCall(LookAtTheWindow, nullptr);

        UirtTestOperatorClick(MANU_TAB, MANU_TAB_WRITE);
        watching = false;
        UirtTestFlush();
        if (!WaitFor([] { return RESET_NOW == 0; })) return false;
        w->image = bench.Eeprom(1);
        return true;
    }

private:
    const int usualTriesMs_ = Timing.eepromWriteTriesMs,
              usualFirstPauseMs_ = Timing.eepromRetryFirstPauseMs,
              usualMaxPauseMs_ = Timing.eepromRetryMaxPauseMs,
              usualPauseBudgetMs_ = Timing.eepromRetryPauseBudgetMs;
};

TEST_F(CoeffModuleTest, WriteStoresTheSetShownAtItsAddressWithAValidCrc) {
    SimBench bench;
    Open(bench, 1);
    DEFS.refIndex = COEFF_SET_2V5;
    ShowCodes(1);
    UirtTestOperatorEditCell(MANU_TAB, MANU_TAB_TABLE, MakePoint(6, 8),
                             "5850000");  // scale, channel 4, range 3
    ASSERT_EQ(coeffs[COEFF_SET_2V5].rec[3][3].scaleCode, 5850000);
    const std::vector<uint8_t> before = bench.Eeprom(1);

    UirtTestOperatorClick(MANU_TAB, MANU_TAB_WRITE);
    UirtTestFlush();
    std::vector<uint8_t> image = bench.Eeprom(1);
    EXPECT_TRUE(EepromCrcValid(image.data(), 1));
    CoeffSet stored{};
    ASSERT_EQ(UnpackSetFromImage(image.data(), 1, COEFF_SET_2V5, &stored), 0);
    EXPECT_EQ(stored.rec[3][3].scaleCode, 5850000);
    // The 5.0 V set was not touched.
    const int a5 = CoeffSetAddress(1, COEFF_SET_5V0);
    EXPECT_TRUE(
        std::equal(before.begin() + a5, before.begin() + a5 + COEFF_SET_BYTES, image.begin() + a5));
    EXPECT_TRUE(Contains(Log(), "WRITED TO QMB229 EEPROM (S/N:229M1-0001)"));
    WaitForConnectSequenceEnd();
}

TEST_F(CoeffModuleTest, AWriteHitByAFaultLeavesTheOldOrTheNewSetUnderAValidCrcAndSaysWhich) {
    struct Case {
        const char *fault;
        bool newSetKept;  // what the simulated module ends with
    } cases[] = {
        {"fail-eeprom-write 1", false},  // the module refuses the write: nothing changes
        {"drop-connections", false},     // the write never reaches the module
        {"fail-recv 1 short", true},     // the module wrote, its answers come late
        {"fail-recv 1 error", true},           {"drop-answers 1", true}, {"corrupt-parity 1", true},
        {"fail-eeprom-write 1 after 1", true},  // the set written, its new CRC refused
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        SimBench bench;
        SetWrite w;
        ASSERT_TRUE(WriteNewSetUnder(bench, c.fault, &w));
        const std::vector<uint8_t> &before = w.before, &written = w.written, &image = w.image;
        EXPECT_TRUE(EepromCrcValid(image.data(), 1));
        EXPECT_EQ(SetBytes(image, COEFF_SET_2V5), SetBytes(before, COEFF_SET_2V5));
        const std::vector<uint8_t> held = SetBytes(image, COEFF_SET_5V0);
        if (c.newSetKept) {
            EXPECT_EQ(held, written);
            EXPECT_TRUE(Contains(Log(), "WRITED TO QMB229 EEPROM (S/N:229M1-0001)"));
            EXPECT_TRUE(UirtTestPopups().empty());
        } else {
            EXPECT_EQ(image, before);
            EXPECT_TRUE(Contains(
                Log(), "ERROR IN WRITING 5.0 V SET TO EEPROM: OLD COEFFICIENTS KEPT, CRC VALID"));
            EXPECT_TRUE(Contains(Log(), "ERROR IN WRITING TO EEPROM"));
            EXPECT_FALSE(Contains(Log(), "WRITED TO QMB229 EEPROM"));
            EXPECT_EQ(UirtTestPopups().size(), 1u);
        }
        QMB229_Close(&QMB229);
        QMB_229_ONLINE = 0;
    }
}

// A burst of faults meets the write's checking steps: the write tries again with growing
// pauses until the burst has passed, so the module ends with the new set under a valid CRC.
// A burst that lasts longer than the write keeps trying is reported as such, in the log and the
// popup; meanwhile the window handles events and shows the write busy.
TEST_F(CoeffModuleTest, AWriteOutlastsABurstOfFaultsOrReportsWhatItLeft) {
    enum Expect { OUTLASTED, REPORTED };
    struct Case {
        const char *fault;
        int burst;
        Expect expect;
    } cases[] = {
        {"corrupt-parity %d", 1, OUTLASTED},
        {"corrupt-parity %d", 5, OUTLASTED},
        {"corrupt-parity %d", 20, REPORTED},  // one ends each try: more than the write makes
        {"drop-answers %d", 2, OUTLASTED},    // every lost answer costs an exchange time-out
        {"drop-answers %d", 20, REPORTED},
        {"fail-recv %d error", 5, OUTLASTED},
        {"fail-recv %d error", 20, OUTLASTED},
        {"fail-eeprom-write %d after 1", 1, OUTLASTED},  // the set written, its CRC refused
        {"fail-eeprom-write %d after 1", 4, OUTLASTED},
        {"fail-eeprom-write %d after 1", 5, OUTLASTED},
        {"fail-eeprom-write %d after 1", 20, REPORTED},
    };
    for (const Case &c : cases) {
        char fault[64];
        std::snprintf(fault, sizeof fault, c.fault, c.burst);
        SCOPED_TRACE(fault);
        SimBench bench;
        SetWrite w;
        ASSERT_TRUE(WriteNewSetUnder(bench, fault, &w));
        const std::vector<uint8_t> &before = w.before, &written = w.written, &image = w.image;
        const bool crcValid = EepromCrcValid(image.data(), 1);
        const bool saysWritten = Contains(Log(), "WRITED TO QMB229 EEPROM (S/N:229M1-0001)");
        EXPECT_EQ(SetBytes(image, COEFF_SET_2V5), SetBytes(before, COEFF_SET_2V5));
        EXPECT_EQ(saysWritten, c.expect == OUTLASTED);
        if (saysWritten) {
            EXPECT_TRUE(crcValid);
            EXPECT_EQ(SetBytes(image, COEFF_SET_5V0), written);
            EXPECT_TRUE(UirtTestPopups().empty());
        } else {
            // Either the old set is back under a valid CRC, or the log says the EEPROM must
            // be read back before use; never an invalid CRC reported as anything better.
            const bool oldKept = Contains(
                Log(), "ERROR IN WRITING 5.0 V SET TO EEPROM: OLD COEFFICIENTS KEPT, CRC VALID");
            const std::vector<UirtPopupRecord> popups = UirtTestPopups();
            ASSERT_EQ(popups.size(), 1u);
            // Said in the window's language first, then the library's reason.
            EXPECT_EQ(popups[0].message.rfind("Запись в EEPROM модуля не удалась: ", 0), 0u)
                << popups[0].message;
            if (oldKept) {
                EXPECT_EQ(image, before);
                EXPECT_NE(popups[0].message.find("В модуле осталось прежнее значение"),
                          std::string::npos)
                    << popups[0].message;
            } else {
                EXPECT_TRUE(Contains(Log(),
                                     "ERROR IN WRITING 5.0 V SET TO EEPROM: EEPROM NOT "
                                     "CHECKED, READ IT BACK BEFORE USE"));
                EXPECT_NE(popups[0].message.find(
                              "EEPROM не проверена: прочтите её, прежде чем пользоваться"),
                          std::string::npos)
                    << popups[0].message;
            }
            EXPECT_TRUE(Contains(Log(), "ERROR IN WRITING TO EEPROM"));
            EXPECT_TRUE(busySeen.seen);
            EXPECT_TRUE(busySeen.writeDimmed);
            EXPECT_TRUE(busySeen.resetDimmed);
        }
        QMB229_Close(&QMB229);
        QMB_229_ONLINE = 0;
    }
}

// The close asked for while a write under a long burst of lost answers runs (SIGTERM): the close
// waits for the write, the write's report is answered by the close with its text in the log, and
// then the close runs.
void CloseOnceWriting(void *) {
    if (!EEPROM_WRITING) {
        PostDeferredCall(CloseOnceWriting, nullptr);
        return;
    }
    RequestMainPanelClose();
}

TEST_F(CoeffModuleTest, ACloseDuringAWriteEndsWithoutWaitingForTheOperator) {
    SimBench bench;
    Open(bench, 1);
    ShowCodes(1);
    UirtTestOperatorEditCell(MANU_TAB, MANU_TAB_TABLE, MakePoint(3, 2), "5848000");
    bool ok = false;
    bench.server().admin("drop-answers 20", &ok);
    ASSERT_TRUE(ok);
    UirtTestClearPopups();
    UirtTestScriptPopups(false);  // no operator: a popup that waited for one would hang here
    PostDeferredCall(CloseOnceWriting, nullptr);

    UirtTestOperatorClick(MANU_TAB, MANU_TAB_WRITE);
    const bool closed = WaitFor([] { return CLOSING == 1; });
    UirtTestScriptPopups(true);

    EXPECT_TRUE(closed);
    EXPECT_EQ(EEPROM_WRITING, 0);
    const std::vector<UirtPopupRecord> popups = UirtTestPopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_TRUE(popups[0].answeredByClose);
    EXPECT_TRUE(Contains(Log(), "ERROR IN WRITING TO EEPROM"));
    // The report the operator would have read is in the main log, with the close's lines after.
    const std::vector<std::string> mainLog = LogTexts(AUTO_TAB, AUTO_TAB_LISTTABLE_2);
    EXPECT_TRUE(Contains(mainLog, popups[0].message.substr(0, popups[0].message.find('\n'))));
    EXPECT_TRUE(Contains(mainLog, "SWITCH QMB229 GS-08"));
    QMB229_Close(&QMB229);
    QMB_229_ONLINE = 0;
}

// The reference voltage's Write Ref. renews the CRC through the same settling step: a burst of
// faults is outlasted, and one that lasts longer is reported with what the EEPROM holds.
TEST_F(CoeffModuleTest, AReferenceWriteOutlastsABurstOfFaultsOrReportsWhatItLeft) {
    const int refAddress = 496;
    struct Case {
        const char *fault;
        bool outlasted;
    } cases[] = {
        {"corrupt-parity 5", true},
        {"fail-eeprom-write 4 after 1", true},  // the value written, its CRC refused
        {"fail-eeprom-write 20 after 1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        SimBench bench;
        Open(bench, 1);
        const std::vector<uint8_t> before = bench.Eeprom(1);
        const double stored = UnpackRefVoltage(before.data() + refAddress);
        const double typed = stored + 3.25;
        U_REF_NEW = typed;
        bool ok = false;
        bench.server().admin(c.fault, &ok);
        ASSERT_TRUE(ok);
        UirtTestClearPopups();

        WRITE_REFERENCE(AUTO_TAB, AUTO_TAB_WRITE_REF, EVENT_COMMIT, nullptr, 0, 0);
        const std::vector<uint8_t> image = bench.Eeprom(1);
        const double held = UnpackRefVoltage(image.data() + refAddress);
        const std::vector<UirtPopupRecord> popups = UirtTestPopups();
        if (c.outlasted) {
            EXPECT_TRUE(popups.empty());
            EXPECT_TRUE(EepromCrcValid(image.data(), 1));
            EXPECT_DOUBLE_EQ(held, typed);
        } else {
            ASSERT_EQ(popups.size(), 1u);
            EXPECT_EQ(popups[0].title, "Ошибка Write_REF!");
            // The new value under its old CRC: the operator is told to read it back.
            EXPECT_DOUBLE_EQ(held, typed);
            EXPECT_FALSE(EepromCrcValid(image.data(), 1));
            EXPECT_NE(popups[0].message.find("EEPROM не проверена"), std::string::npos)
                << popups[0].message;
        }
        // Everything else is as it was.
        std::vector<uint8_t> expected = before;
        const int crcAt = EepromLayoutFor(1).crcAddress;
        std::copy_n(image.begin() + refAddress, REF_VOLTAGE_BYTES, expected.begin() + refAddress);
        std::copy_n(image.begin() + crcAt, 2, expected.begin() + crcAt);
        EXPECT_EQ(image, expected);
        QMB229_Close(&QMB229);
        QMB_229_ONLINE = 0;
    }
}

TEST_F(CoeffModuleTest, PageTwoWriteTakesEveryCalibratedSetAlongSoItsReconnectLosesNone) {
    SimBench bench;
    Open(bench, 1);
    ShowCodes(1);
    // A calibration changed the 2.5 V set; the 5.0 V set is shown and edited.
    SetCoeffCodes(&coeffs[COEFF_SET_2V5].rec[2][5], 2, 5000001, 8388001);
    CalibratedSets = 1 << COEFF_SET_2V5;
    UirtTestOperatorEditCell(MANU_TAB, MANU_TAB_TABLE, MakePoint(3, 2), "5848000");
    const std::vector<uint8_t> calibrated = PackedSet(COEFF_SET_2V5),
                               edited = PackedSet(COEFF_SET_5V0);

    UirtTestOperatorClick(MANU_TAB, MANU_TAB_WRITE);
    UirtTestFlush();
    ASSERT_TRUE(WaitFor([] { return RESET_NOW == 0; }));
    const std::vector<uint8_t> image = bench.Eeprom(1);
    EXPECT_TRUE(EepromCrcValid(image.data(), 1));
    EXPECT_EQ(SetBytes(image, COEFF_SET_2V5), calibrated);
    EXPECT_EQ(SetBytes(image, COEFF_SET_5V0), edited);
    EXPECT_EQ(CalibratedSets, 0);
}

TEST_F(CoeffModuleTest, ASetReadFromTheModuleIsNoLongerPendingFromTheCalibration) {
    SimBench bench;
    Open(bench, 1);
    CalibratedSets = 1 << COEFF_SET_2V5 | 1 << COEFF_SET_5V0;
    UirtTestOperatorClick(MANU_TAB, MANU_TAB_READ);  // the 5.0 V set is shown
    UirtTestFlush();
    EXPECT_EQ(CalibratedSets, 1 << COEFF_SET_2V5);
    CalibratedSets = 0;
    QMB_229_ONLINE = 0;
}

TEST_F(CoeffModuleTest, PageOneWriteStoresOnlyCalibratedSetsAndLogsAPartialFailure) {
    SimBench bench;
    Open(bench, 1);
    RFHAllMee();
    UirtTestFlush();
    const std::vector<uint8_t> before = bench.Eeprom(1);
    ClearListTable(RUN_LOG_LIST);

    // No calibration since the sets were read: nothing is written back as new.
    ASSERT_EQ(UirtTestOperatorClick(AUTO_TAB, AUTO_TAB_WRITE), 0);
    UirtTestFlush();
    EXPECT_EQ(bench.Eeprom(1), before);
    std::vector<std::string> log = LogTexts(AUTO_TAB, AUTO_TAB_LISTTABLE_2);
    EXPECT_TRUE(Contains(log, "NO NEW COEFFICIENTS TO WRITE"));
    EXPECT_FALSE(Contains(log, "WRITED TO QMB229 EEPROM"));

    // Both sets calibrated; the module refuses the first write.
    SetCoeffCodes(&coeffs[COEFF_SET_2V5].rec[0][0], 0, 5000001, 8388001);
    SetCoeffCodes(&coeffs[COEFF_SET_5V0].rec[0][0], 0, 5000002, 8388002);
    CalibratedSets = 1 << COEFF_SET_2V5 | 1 << COEFF_SET_5V0;
    bool ok = false;
    bench.server().admin("fail-eeprom-write 1", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(UirtTestOperatorClick(AUTO_TAB, AUTO_TAB_WRITE), 0);
    UirtTestFlush();
    const std::vector<uint8_t> image = bench.Eeprom(1);
    EXPECT_TRUE(EepromCrcValid(image.data(), 1));
    EXPECT_EQ(SetBytes(image, COEFF_SET_2V5), SetBytes(before, COEFF_SET_2V5));
    EXPECT_EQ(SetBytes(image, COEFF_SET_5V0), PackedSet(COEFF_SET_5V0));
    log = LogTexts(AUTO_TAB, AUTO_TAB_LISTTABLE_2);
    EXPECT_TRUE(
        Contains(log, "ERROR IN WRITING 2.5 V SET TO EEPROM: OLD COEFFICIENTS KEPT, CRC VALID"));
    EXPECT_TRUE(
        Contains(log, "PARTLY WRITTEN TO QMB229 EEPROM (S/N:229M1-0001): 5.0 V SET WRITTEN"));
    EXPECT_FALSE(Contains(log, "WRITED TO QMB229 EEPROM"));
    // The set that failed is still waiting to be written.
    EXPECT_EQ(CalibratedSets, 1 << COEFF_SET_2V5);
    CalibratedSets = 0;
    QMB_229_ONLINE = 0;
}

TEST_F(CoeffModuleTest, ReadTakesTheSetFromTheModuleAndAFailedReadKeepsTheTable) {
    SimBench bench;
    Open(bench, 1);
    const CoeffSet fromModule = coeffs[COEFF_SET_5V0];
    SetCoeffCodes(&coeffs[COEFF_SET_5V0].rec[7][7], 7, 1234, 5678);
    UirtTestOperatorClick(MANU_TAB, MANU_TAB_READ);
    UirtTestFlush();
    EXPECT_EQ(std::memcmp(&coeffs[COEFF_SET_5V0], &fromModule, sizeof fromModule), 0);
    EXPECT_TRUE(Contains(Log(), "READED FROM QMB229 EEPROM (S/N:229M1-0001)"));

    QMB229_Close(&QMB229);
    SetCoeffCodes(&coeffs[COEFF_SET_5V0].rec[0][0], 0, 1, 2);
    UirtTestClearPopups();
    UirtTestOperatorClick(MANU_TAB, MANU_TAB_READ);
    UirtTestFlush();
    EXPECT_EQ(coeffs[COEFF_SET_5V0].rec[0][0].scaleCode, 1);
    EXPECT_EQ(UirtTestPopups().size(), 1u);
    QMB_229_ONLINE = 0;
}

TEST_F(CoeffModuleTest, HexViewerShowsTheFirst512BytesAndAZeroedGridWhenTheReadFails) {
    SimBench bench;
    Open(bench, 3);
    const std::vector<uint8_t> image = bench.Eeprom(3);
    ASSERT_GE(image.size(), 512u);
    UirtTestOperatorClick(panelHandle, PANEL_COMMANDBUTTON);
    EXPECT_TRUE(UirtTestPanelVisible(EEPROM_HANDLE));
    UirtTestOperatorClick(EEPROM_HANDLE, EEPROMEL_READ);
    UirtTestFlush();

    auto cell = [](int col, int row) {
        return UirtTestCellState(EEPROM_HANDLE, EEPROMEL_TABLE, MakePoint(col, row));
    };
    EXPECT_EQ(cell(1, 2).text, "000");
    EXPECT_EQ(cell(1, 33).text, "1F0");
    EXPECT_EQ(cell(1, 2).textColor, HEX_VIEW_ROW_LABEL_COLOUR);
    EXPECT_EQ(cell(2, 1).text, "0");
    EXPECT_EQ(cell(17, 1).text, "F");
    EXPECT_EQ(cell(17, 1).textColor, HEX_VIEW_COLUMN_LABEL_COLOUR);
    int zeros = 0;
    for (int b = 0; b < 512; ++b) {
        UirtCellState shown = cell(b % 16 + 2, b / 16 + 2);
        HexViewCell expected = HexViewCellFor(image[b]);
        ASSERT_EQ(shown.text, expected.text) << "byte " << b;
        ASSERT_EQ(shown.bgColor, expected.backColour) << "byte " << b;
        // Readable on every grey: black on light bytes, white on dark ones.
        ASSERT_EQ(shown.textColor, image[b] >= 0x80 ? 0x000000 : 0xFFFFFF) << "byte " << b;
        zeros += image[b] == 0 ? 1 : 0;
    }
    EXPECT_GT(zeros, 0);

    // A module that cannot be read leaves no bytes of the last read on screen.
    QMB229_Close(&QMB229);
    UirtTestClearPopups();
    UirtTestOperatorClick(EEPROM_HANDLE, EEPROMEL_READ);
    UirtTestFlush();
    EXPECT_EQ(UirtTestPopups().size(), 1u);
    for (int b = 0; b < 512; ++b)
        ASSERT_EQ(cell(b % 16 + 2, b / 16 + 2).text, "00") << "byte " << b;
    EXPECT_EQ(cell(2, 2).bgColor, 0x000000);
    EXPECT_EQ(cell(2, 2).textColor, 0xFFFFFF);
    UirtTestOperatorClick(EEPROM_HANDLE, EEPROMEL_EXIT);
    EXPECT_FALSE(UirtTestPanelVisible(EEPROM_HANDLE));
    QMB_229_ONLINE = 0;
}

}  // namespace
