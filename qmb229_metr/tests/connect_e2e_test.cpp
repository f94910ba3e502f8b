// The connect sequence against a real qmbd: server generations, QMB-W7 firmware, a crate
// without a QMB229, module types with their EEPROM CRC, command words, the RESET switch.
#include "bench_e2e.h"

#include "QMB_229_FUN.h"
#include "base/crc16.h"
#include "base/testing/child_process.h"
#include "base/testing/file_size_limit.h"
#include "base/testing/scratch_dir.h"
#include "gs08_control.h"
#include "qmb229metr_devices.h"
#include "qmb229metrology/eeprom_layout.h"
#include "refpanel.h"
#include "station_timing.h"
#include "worker_waits.h"

#include <signal.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace {

std::vector<std::string> RingItems(int panel, int control) {
    UirtTestFlush();
    return UirtTestState(panel, control).items;
}

using Strings = std::vector<std::string>;

class ConnectTest : public BenchTest {};

// Opens the bench's first QMB229 as another program on the bench would, so the station finds it
// held.
void HoldTheModuleAsAnotherProgram(QMB229HANDLE *held) {
    QMBHANDLE where{};
    ASSERT_EQ(QMB_Init(&where), 0);
    ASSERT_EQ(QMB229_Init(held), 0);
    ASSERT_EQ(QMB229_Open(held, where.serverAddress, where.serverPort, "R3-0001", 1, "QMB229.bio"),
              0);
}

void CloseWhenTheModuleIsHeld(const UirtPopupRecord &r) {
    if (r.title == "Ошибка QMB_OPEN!") UirtTestOperatorCloseBox(panelHandle);
}

TEST_F(ConnectTest, ServerGenerationDecidesWhetherCratesAreListed) {
    struct Case {
        int generation;
        const char *title;
        const char *text;
    };
    const Case cases[] = {
        {0, "Ошибка версии сервера!!!", "Обнаружена совершенно 'левая' версия сервера!!!"},
        {1, "Ошибка версии сервера!!!",
         "Обнаружен старый сервер 'QMB Server'!!!\nДанная программа может совместно работаеть "
         "ТОЛЬКО с сервером "
         "'qmbd'!"},
        {2, nullptr, nullptr},
    };
    StartBench();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.generation);
        ASSERT_TRUE(Admin("generation " + std::to_string(c.generation)));
        UirtTestClearPopups();
        Connect(BenchDefs());
        EXPECT_FALSE(UirtTestState(panelHandle, PANEL_OPTIONS_BT).dimmed);
        if (c.title) {
            EXPECT_TRUE(PopupSeen(c.title, c.text));
            EXPECT_EQ(QMBONLINE, 0);
            EXPECT_EQ(QMB_229_ONLINE, 0);
            EXPECT_TRUE(RingItems(panelHandle, PANEL_QMB_CRATE).empty());
            EXPECT_FALSE(LogHas(0, "RESET END"));
            continue;
        }
        EXPECT_TRUE(UirtTestPopups().empty());
        EXPECT_EQ(RingItems(panelHandle, PANEL_QMB_CRATE),
                  (Strings{"S/N: R3-0001", "S/N: W7-0001"}));
        EXPECT_EQ(RingItems(panelHandle, PANEL_QMB229_SLOT), (Strings{"SLOT 1", "SLOT 3"}));
        EXPECT_EQ(QMB_229_ONLINE, 1);
        EXPECT_EQ(GS08ONLINE, 1);
        EXPECT_EQ(UirtTestState(panelHandle, PANEL_QMB_229_SN).value, "229M1-0001");
        EXPECT_EQ(UirtTestState(panelHandle, PANEL_QMB_229_TYPE).value, "M1");
        for (const char *line :
             {"RESET ALL", "SWITCH OFF GS-08", "BUILDING CRATE LIST...", "BUILDING QMB229 LIST...",
              "SET ON QMB229", "SWITCH ON GS-08", "RESET END"})
            EXPECT_TRUE(LogHas(0, line)) << line;
        // A metrologist's sequence ends on page 1: no acquisition behind it.
        EXPECT_EQ(CURRENT_PAGE, AUTO_PAGE);
        EXPECT_EQ(QMB_229_DOGENERATE, 0);
        EXPECT_EQ(DO_GS_REC, 0);
    }
}

TEST_F(ConnectTest, QmbW7FirmwareIsCheckedBeforeItsSlotsAreListed) {
    struct Case {
        const char *firmware;
        const char *text;  // nullptr: accepted
    };
    const Case cases[] = {
        {"1.0.4.0", nullptr},
        {"1.0.4.0-rc2", nullptr},
        {"1.0.3.9", "Версия прошивки крейта 'QMB-W7' должна быть 1.0.4.0 или выше!"},
        {"1.0", "Невозможно преобразовать версию прошивки в число!"},
        {"1.0.256.0", "Невозможно преобразовать версию прошивки в число!"},
    };
    StartBench();
    Connect(BenchDefs());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.firmware);
        ASSERT_TRUE(Admin(std::string("firmware W7-0001 ") + c.firmware));
        UirtTestClearPopups();
        SetCtrlIndex(panelHandle, PANEL_QMB_CRATE, 0);
        ASSERT_EQ(UirtTestOperatorSetIndex(panelHandle, PANEL_QMB_CRATE, 1), 0);  // level 1
        WaitResetEnd();
        if (!c.text) {
            EXPECT_TRUE(UirtTestPopups().empty());
            EXPECT_EQ(RingItems(panelHandle, PANEL_QMB229_SLOT), Strings{"SLOT 1"});
            EXPECT_EQ(QMB_229_ONLINE, 1);
            EXPECT_EQ(UirtTestState(panelHandle, PANEL_QMB_229_TYPE).value, "M2");
        } else {
            EXPECT_TRUE(PopupSeen("Ошибка CheckQmbW7Version()!", c.text));
            EXPECT_TRUE(RingItems(panelHandle, PANEL_QMB229_SLOT).empty());
            EXPECT_EQ(QMB_229_ONLINE, 0);
        }
    }
}

TEST_F(ConnectTest, AFailingCrateOrModuleAccessShowsItsTitleWithTheLibrarysText) {
    enum Fault { CRATE_LIST, MODULE_LIST, MODULE_HELD, SERVER_GONE };
    struct Case {
        Fault fault;
        const char *title;
        bool crateOnline;  // the crate was reached before the failing step
    } cases[] = {
        {CRATE_LIST, "Ошибка QMB_GetCrates()!", false},
        {MODULE_LIST, "Ошибка QMB_GetCrateModules()!", true},
        {MODULE_HELD, "Ошибка QMB_OPEN!", true},
        {SERVER_GONE, "Ошибка QMB_Open()!", false},
    };
    StartBench();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        std::string text;
        QMB229HANDLE held{};
        switch (c.fault) {
        case CRATE_LIST:
            ASSERT_TRUE(Admin("fail-crate-list 1"));
            text = QMB_GetErrorString(QMB_E_SERVER);
            break;
        case MODULE_LIST:
            ASSERT_TRUE(Admin("refuse-module-list 1"));
            text = QMB_GetErrorString(QMB_E_IN_USE);
            break;
        case MODULE_HELD: {
            // Another program has the module the sequence would open.
            ASSERT_NO_FATAL_FAILURE(HoldTheModuleAsAnotherProgram(&held));
            // Named by crate and slot, in the program's language.
            text =
                "Модуль QMB229 в крейте S/N: R3-0001, слот 1, используется другой "
                "программой.";
            break;
        }
        case SERVER_GONE: qmbd.Kill(); break;
        }
        UirtTestClearPopups();
        Connect(BenchDefs());
        auto popups = UirtTestPopups();
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].title, c.title);
        if (!text.empty())
            EXPECT_EQ(popups[0].message, text);
        else
            EXPECT_FALSE(popups[0].message.empty());
        EXPECT_EQ(QMBONLINE, c.crateOnline ? 1 : 0);
        EXPECT_EQ(QMB_229_ONLINE, 0);
        EXPECT_EQ(UirtTestState(panelHandle, PANEL_QMB229_LED).value, "0");
        EXPECT_FALSE(UirtTestState(panelHandle, PANEL_OPTIONS_BT).dimmed);
        if (c.fault == MODULE_HELD) QMB229_Close(&held);
    }
}

TEST_F(ConnectTest, CalibratorIsLeftInTheWorkingConfigurationAndAFailureAfterTheOpenFreesThePort) {
    StartBench();
    Connect(BenchDefs());
    ASSERT_EQ(GS08ONLINE, 1);
    // What the instrument holds, read back from it: the station's working configuration.
    std::memset(&GS08H.config, 0, sizeof GS08H.config);
    ASSERT_EQ(GS08GetConfiguration(&GS08H), 0);
    // The record is packed: its fields are compared as values, never bound by reference.
    const GS08Config c = GS08H.config;
    EXPECT_EQ(static_cast<int>(c.uadcRange), 0);
    EXPECT_EQ(static_cast<int>(c.uadcInput), 0);  // the terminals, not the divider
    EXPECT_EQ(static_cast<int>(c.uadcRate), 3900);
    EXPECT_EQ(static_cast<int>(c.sdacRange), 0);
    EXPECT_EQ(static_cast<int>(c.sdacCode), 32768);  // 0 V
    EXPECT_EQ(static_cast<int>(c.iadcRange), 7);
    EXPECT_EQ(static_cast<int>(c.iadcRate), 2000);
    EXPECT_EQ(static_cast<int>(c.iadcMode), 2);
    EXPECT_EQ(static_cast<int>(c.fdacFilter), 0);
    EXPECT_EQ(static_cast<int>(c.fdacCodeA), 55536);
    EXPECT_EQ(static_cast<int>(c.fdacCodeB), 10000);
    // The bench's instrument stores a divider ratio of its own (not the 0 or 10 of an instrument
    // never calibrated), which the station keeps.
    EXPECT_DOUBLE_EQ(GS08H.coeffs.dividerRatio, 9.9871);

    // The instrument stops answering once its port is open: the calibrator stays offline, the
    // log says why, and the port is free for the next sequence.
    ASSERT_TRUE(Admin("gs08 noreply on"));
    Reset(0);
    EXPECT_EQ(GS08ONLINE, 0);
    EXPECT_TRUE(LogHas(0, "GS-08 (PORT 1): "));
    ASSERT_TRUE(Admin("gs08 noreply off"));
    Reset(0);
    EXPECT_EQ(GS08ONLINE, 1);
}

TEST_F(ConnectTest, AConnectThatFindsNoCrateForgetsTheSlotsOfTheLastListing) {
    StartBench();
    Connect(BenchDefs());
    ASSERT_EQ(QMB_229_COUNT, 2);
    ASSERT_EQ(QMB_229_ONLINE, 1);
    ASSERT_TRUE(Admin("empty-crate-list 1"));  // every crate switched off
    UirtTestClearPopups();

    Reset(0);
    EXPECT_EQ(QMBONLINE, 0);
    EXPECT_EQ(QMB_229_COUNT, 0);
    EXPECT_EQ(QMB_229_ONLINE, 0);
    EXPECT_FALSE(LogHas(0, "SET ON QMB229"));
    EXPECT_TRUE(LogHas(0, "RESET END"));
    EXPECT_FALSE(PopupSeen("Ошибка QMB_OPEN!"));
    UirtTestFlush();
    EXPECT_EQ(UirtTestState(panelHandle, PANEL_QMB_LED).value, "0");
    EXPECT_EQ(UirtTestState(panelHandle, PANEL_QMB229_LED).value, "0");

    // The crates back: the next connect finds them and the module again.
    Reset(0);
    EXPECT_EQ(QMB_229_COUNT, 2);
    EXPECT_EQ(QMB_229_ONLINE, 1);
}

TEST_F(ConnectTest, CrateWithoutQmb229OpensNothing) {
    base::testing::ScratchDir dir;
    const std::string bench = dir.file("bench.txt");
    std::ofstream(bench) << "crate EMPTY-01 type 10 firmware 2.3.1.0\nslot 5 QMB46\n";
    StartBench({"--bench", bench});
    DefsRecord defs = BenchDefs(true);  // user mode: a module would be acquired at once
    Connect(defs);
    EXPECT_EQ(RingItems(panelHandle, PANEL_QMB_CRATE), Strings{"S/N: EMPTY-01"});
    EXPECT_TRUE(RingItems(panelHandle, PANEL_QMB229_SLOT).empty());
    EXPECT_EQ(QMB_229_COUNT, 0);
    EXPECT_EQ(QMB_229_ONLINE, 0);
    EXPECT_EQ(QMB_229_DOGENERATE, 0);
    EXPECT_FALSE(LogHas(1, "SET ON QMB229"));
    EXPECT_TRUE(LogHas(1, "RESET END"));
}

TEST_F(ConnectTest, CommandWordOfSlot3ReadsTheModuleType) {
    EXPECT_EQ(MakeCommandWord(3, 0xDA, 0), 0x82FAu);
    StartBench();
    Connect(BenchDefs());
    ASSERT_EQ(UirtTestOperatorSetIndex(panelHandle, PANEL_QMB229_SLOT, 1), 0);  // SLOT 3, level 2
    WaitResetEnd();
    ASSERT_EQ(QMB_229_ONLINE, 1);
    ASSERT_EQ(QMB229.crate.channel, 3);
    uint8_t type = 0xFF;
    // The module answers a wrong slot field or parity bit with its error reply.
    EXPECT_EQ(ReadModuleType(&QMB229, &type), 0);
    EXPECT_EQ(type, 0);
    ASSERT_TRUE(Admin("corrupt-parity 1"));
    EXPECT_EQ(ReadModuleType(&QMB229, &type), ERR_REPLY_PARITY);
}

TEST_F(ConnectTest, EveryModuleTypeReadsItsTypeAndKeepsItsEepromCrc) {
    struct Case {
        int crateIndex, slotIndex, type;
        const char *typeText;
    };
    const Case cases[] = {{0, 0, 1, "M1"}, {0, 1, 0, "M3"}, {1, 0, 2, "M2"}};
    StartBench();
    Connect(BenchDefs());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typeText);
        SetCtrlIndex(panelHandle, PANEL_QMB_CRATE, c.crateIndex);
        Reset(1);
        SetCtrlIndex(panelHandle, PANEL_QMB229_SLOT, c.slotIndex);
        Reset(2);
        ASSERT_EQ(QMB_229_ONLINE, 1);
        EXPECT_EQ(UirtTestState(panelHandle, PANEL_QMB_229_TYPE).value, c.typeText);
        uint8_t type = 0xFF;
        ASSERT_EQ(ReadModuleType(&QMB229, &type), 0);
        EXPECT_EQ(type, c.type);

        const EepromLayout &layout = EepromLayoutFor(c.type);
        auto storedCrc = [&] {
            std::vector<uint8_t> image(static_cast<size_t>(layout.imageSize));
            EXPECT_EQ(QMB229_ReadEeprom(&QMB229, 0, image.data(), layout.imageSize), 0);
            return std::make_pair(
                base::crc16Xmodem(image.data(), static_cast<size_t>(layout.crcAddress)),
                static_cast<uint16_t>(image[layout.crcAddress] | image[layout.crcAddress + 1]
                                                                     << 8));
        };
        ASSERT_EQ(Write_REF(2490.0), 0);
        auto crc = storedCrc();
        EXPECT_EQ(crc.first, crc.second);
        EXPECT_DOUBLE_EQ(READ_REF(), 2490.0);

        // Kref of a typed value against the stored one.
        SetCtrlVal(AUTO_TAB, AUTO_TAB_CURRENT_REF, 2500.0);
        RefRead();
        EXPECT_NEAR(Kref.load(), 1.004016, 5e-7);

        // Unusable values are never written.
        for (double bad : {0.0, -5.0, std::nan("")}) EXPECT_EQ(Write_REF(bad), -1);
        EXPECT_DOUBLE_EQ(READ_REF(), 2490.0);
    }
}

// A write cut short leaves the coefficients under a CRC that does not match them: the next
// connect names the module in the log and in a popup; a module whose CRC matches is not named.
TEST_F(ConnectTest, AModuleWhoseEepromCrcDoesNotMatchIsNamedAtConnect) {
    struct Case {
        int slotIndex, type;
        const char *serial;
    } cases[] = {{0, 1, "229M1-0001"}, {1, 0, "229M3-0003"}};
    StartBench();
    Connect(BenchDefs());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.serial);
        SetCtrlIndex(panelHandle, PANEL_QMB229_SLOT, c.slotIndex);
        Reset(2);
        ASSERT_EQ(QMB_229_ONLINE, 1);
        const std::string named =
            std::string("QMB229 S/N:") + c.serial + ": EEPROM CRC DOES NOT MATCH ITS CONTENTS";
        EXPECT_FALSE(LogHas(0, named));
        EXPECT_TRUE(UirtTestPopups().empty());

        const int at = EepromLayoutFor(c.type).crcAddress;
        uint8_t crc[2] = {};
        ASSERT_EQ(QMB229_ReadEeprom(&QMB229, at, crc, 2), 0);
        const uint8_t wrong[2] = {static_cast<uint8_t>(~crc[0]), crc[1]};
        ASSERT_EQ(QMB229_WriteEeprom(&QMB229, at, wrong, 2), 0);
        Reset(2);
        EXPECT_TRUE(LogHas(0, named));
        EXPECT_TRUE(PopupSeen("Ошибка контрольной суммы EEPROM!"));
        ASSERT_EQ(UirtTestPopups().size(), 1u);
        EXPECT_NE(UirtTestPopups()[0].message.find(c.serial), std::string::npos);

        ASSERT_EQ(QMB229_WriteEeprom(&QMB229, at, crc, 2), 0);
        UirtTestClearPopups();
        Reset(2);
        EXPECT_FALSE(LogHas(0, named));
        EXPECT_TRUE(UirtTestPopups().empty());
    }
}

TEST_F(ConnectTest, UntickingUseGs08StopsAndClosesTheCalibrator) {
    StartBench();
    Connect(BenchDefs());
    ASSERT_EQ(UirtTestOperatorSelectTab(panelHandle, PANEL_TAB, MULT_PAGE), 0);
    ASSERT_TRUE(WaitFor([] { return GS_RECEIVE == 1; }));
    ASSERT_TRUE(CalibratorPortOpen());
    DEFS.useCalibrator = 0;  // the options' OK then reconnects everything
    Reset(0);
    EXPECT_EQ(GS_RECEIVE, 0);
    EXPECT_EQ(DO_GS_REC, 0);
    EXPECT_EQ(GS08ONLINE, 0);
    EXPECT_FALSE(CalibratorPortOpen());
    EXPECT_EQ(int(GS08H.handle), -1);
    EXPECT_TRUE(LogHas(0, "SWITCH OFF GS-08"));
    EXPECT_FALSE(LogHas(0, "SWITCH ON GS-08"));
    EXPECT_EQ(QMB_229_ONLINE, 1);
}

TEST_F(ConnectTest, StoredCoefficientsLoadIntoTheModuleByCommandWords) {
    StartBench();
    Connect(BenchDefs());
    ASSERT_EQ(QMB_229_ONLINE, 1);
    QMB229.size = QMB229_RECORD_SIZE;
    QMB229.acquisitionMode = 2;
    QMB229.useFactoryCoeffs = 0;
    QMB229.reference = 1;
    QMB229.ignoreOffset = 0;
    QMB229.channelCount = 3;
    for (int c = 0; c < 3; ++c)
        QMB229.channelTable[c] = QMB229_CreateLChannel(c + 1, c == 2 ? 5 : c);
    ASSERT_EQ(QMB229_SetADC(&QMB229), 0);
    // Nine words per channel, seven answers, every one checked against its command.
    EXPECT_EQ(LoadFabricClbCoeffs(&QMB229), 0);
    uint8_t type = 0xFF;
    EXPECT_EQ(ReadModuleType(&QMB229, &type), 0);  // nothing left over on the channel
    EXPECT_EQ(type, 1);
}

// Counts the device steps of connect sequences that really ran.
std::atomic<int> connects{0};
int CountingConnect(int level) {
    ++connects;
    return ConnectDevices(level);
}

TEST_F(ConnectTest, DoublePressOfResetRunsOneSequence) {
    StartBench();
    Connect(BenchDefs());
    Devices.connectDevices = CountingConnect;
    connects = 0;
    ASSERT_EQ(UirtTestOperatorClick(panelHandle, PANEL_RESET_SW), 0);
    ASSERT_EQ(UirtTestOperatorClick(panelHandle, PANEL_RESET_SW), 0);
    WaitResetEnd();
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(QMB_229_ONLINE, 1);
    EXPECT_EQ(GS08ONLINE, 1);
}

// A second station on the bench has the module. A close while the connect's popup waits for the
// operator ends the connect at once: the close neither waits out its bound for the connect nor
// shows a second popup, and it goes to its end.
TEST_F(ConnectTest, ACloseEndsAConnectThatWaitsOnItsPopup) {
    StartBench();
    QMB229HANDLE held{};
    ASSERT_NO_FATAL_FAILURE(HoldTheModuleAsAnotherProgram(&held));
    const int usualWait = Timing.workerStopWaitMs;
    Timing.workerStopWaitMs = 5000;
    StartWith(BenchDefs());
    UirtTestClearPopups();
    UirtTestOnPopup(CloseWhenTheModuleIsHeld);
    ASSERT_EQ(RESETT(0), 1);
    EXPECT_TRUE(WaitFor([] { return CLOSING == 1 && RESET_NOW == 0; }, 30.0));
    UirtTestOnPopup(nullptr);
    Timing.workerStopWaitMs = usualWait;

    const std::vector<UirtPopupRecord> popups = UirtTestPopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "Ошибка QMB_OPEN!");
    EXPECT_FALSE(LogHas(0, "NOT SWITCHED OFF"));
    EXPECT_FALSE(LogHas(0, "SWITCH ON GS-08"));  // nothing is switched on for the close to undo
    EXPECT_EQ(QMB_229_ONLINE, 0);
    QMB229_Close(&held);
}

// The program itself as a child process with its settings in `dir`; its stderr comes back with
// its stdout.
class StationProcess : public base::testing::ChildProcess {
public:
    // closeStdin: started with standard input closed, so the first descriptor it opens is 0.
    StationProcess(const std::string &dir, bool closeStdin)
        : ChildProcess(QMB229_METR_EXE, {"--settings-dir", dir},
                       base::testing::ChildOptions{closeStdin, true}) {}
    // SIGTERM once its UI loop handles it; the exit status, -1 for a death by a signal, -2 when
    // it has not ended within timeoutMs.
    int Terminate(int timeoutMs) {
        waitForSignalHandler(SIGTERM, timeoutMs);
        return stop(SIGTERM, timeoutMs);
    }
    // Everything it has written so far (all of it once it has ended).
    std::string Output() { return stdoutText(pid() > 0 ? 0 : 5000); }
};

// The text of the session log the station wrote into `dir` ("" before it has one).
std::string SessionLogText(const base::testing::ScratchDir &dir) {
    for (const std::string &name : dir.entries())
        if (name.rfind("LOG_R900_NLD_", 0) == 0) return base::testing::readFileText(dir.file(name));
    return "";
}

class StationProcessTest : public ConnectTest {
protected:
    // A bench and a metrologist's file that connects at start and keeps a session log.
    void SetUp() override {
        ConnectTest::SetUp();
        StartBench();
        defs = BenchDefs();
        defs.autoConnect = 1;
        defs.writeLog = 1;
        defs.saveSettings = 0;
    }
    void WriteSettings() {
        ASSERT_EQ(WriteDEFSToFile(dir.file(METROLOGIST_SETTINGS_FILE), defs), 0);
    }

    base::testing::ScratchDir dir;
    DefsRecord defs;
};

TEST_F(StationProcessTest, StartedWithStdinClosedItConnectsAndEndsOnSigterm) {
    WriteSettings();
    StationProcess station(dir.path(), true);
    ASSERT_GT(station.pid(), 0);
    const bool connected =
        WaitFor([&] { return SessionLogText(dir).find("RESET END") != std::string::npos; }, 60.0);
    const int status = station.Terminate(30000);
    const std::string log = SessionLogText(dir);
    EXPECT_TRUE(connected) << log << station.Output();
    EXPECT_NE(log.find("SWITCH ON GS-08"), std::string::npos) << log;
    EXPECT_EQ(status, 0) << log << station.Output();
    EXPECT_NE(log.find("Session  closed"), std::string::npos) << log;
}

// A second station on the bench finds the module held by the first and says so in a popup.
// SIGTERM ends it within seconds all the same: the close answers the popup (its text kept in the
// session log), switches the calibrator off and closes the session log.
TEST_F(StationProcessTest, ASecondStationEndsOnSigtermOverItsModuleInUsePopup) {
    QMB229HANDLE held{};
    ASSERT_NO_FATAL_FAILURE(HoldTheModuleAsAnotherProgram(&held));
    WriteSettings();
    StationProcess station(dir.path(), false);
    ASSERT_GT(station.pid(), 0);
    const bool opening = WaitFor(
        [&] { return SessionLogText(dir).find("SET ON QMB229") != std::string::npos; }, 60.0);
    const int status = station.Terminate(20000);
    const std::string log = SessionLogText(dir);
    QMB229_Close(&held);
    EXPECT_TRUE(opening) << log << station.Output();
    EXPECT_EQ(status, 0) << log << station.Output();
    EXPECT_NE(
        log.find("Модуль QMB229 в крейте S/N: R3-0001, слот 1, используется другой программой."),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("SWITCH OFF GS-08"), std::string::npos) << log;
    EXPECT_EQ(log.find("NOT SWITCHED OFF"), std::string::npos) << log;
    EXPECT_NE(log.find("Session  closed"), std::string::npos) << log;
}

TEST_F(StationProcessTest, OnAFullDiskItSaysWhatItCouldNotWrite) {
#if defined(__SANITIZE_THREAD__)
    // Its run-time maps a file of its own before main, which the limit stops before the station
    // can ignore the signal; the other builds run this test.
    GTEST_SKIP() << "a full disk stops the ThreadSanitizer run-time before main";
#endif
    defs.saveSettings = 1;
    WriteSettings();
    const std::vector<std::uint8_t> stored =
        base::testing::readFileBytes(dir.file(METROLOGIST_SETTINGS_FILE));
    std::unique_ptr<StationProcess> station;
    {
        base::testing::FileSizeLimit full(0);  // the child keeps the limit
        station = std::make_unique<StationProcess>(dir.path(), false);
    }
    ASSERT_GT(station->pid(), 0);
    const std::string logFailed = "QMB229_metr: session log write failed, lines may be missing: ";
    EXPECT_TRUE(station->waitForText(logFailed, 60000)) << station->Output();
    EXPECT_EQ(station->Terminate(30000), 0);
    const std::string output = station->Output();
    EXPECT_EQ(output.find(logFailed), output.rfind(logFailed)) << output;  // said once
    EXPECT_NE(output.find("QMB229_metr: settings not saved at exit: "), std::string::npos)
        << output;
    EXPECT_EQ(base::testing::readFileBytes(dir.file(METROLOGIST_SETTINGS_FILE)), stored);
}

TEST_F(StationProcessTest, ALongerSettingsFileIsKeptWholeBeforeTheExitWritesOverIt) {
    defs.saveSettings = 1;
    WriteSettings();
    const std::string path = dir.file(METROLOGIST_SETTINGS_FILE);
    std::vector<std::uint8_t> longer = base::testing::readFileBytes(path);
    longer.resize(longer.size() + 2 * DEFS_SIZE, 0x5A);  // a valid head, then more
    ASSERT_TRUE(base::testing::writeFileBytes(path, longer));

    StationProcess station(dir.path(), false);
    ASSERT_GT(station.pid(), 0);
    EXPECT_TRUE(
        WaitFor([&] { return SessionLogText(dir).find("RESET END") != std::string::npos; }, 60.0));
    EXPECT_EQ(station.Terminate(30000), 0);
    const std::string output = station.Output();
    EXPECT_NE(output.find("QMB229_metr: the earlier settings file is kept as " + path + ".refused"),
              std::string::npos)
        << output;
    EXPECT_EQ(base::testing::readFileBytes(path + ".refused"), longer);
    EXPECT_EQ(base::testing::readFileBytes(path).size(), DEFS_SIZE);
}

}  // namespace
