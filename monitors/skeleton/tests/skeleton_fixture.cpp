/*
 * Test fixture for the monitor skeleton. It supplies a stub module model whose callbacks count
 * their calls in the global Stub and can be made to fail, pause or hold. It also holds a bench
 * description for a crate server process started per test. SetUp resets the shared monitor
 * globals, points the server address at a port where nothing answers, loads both panels and then
 * sets up the monitor with the stub model. TearDown releases any held worker, waits for a reset,
 * stops acquisition, closes module and crate, discards the panels and only then stops the server.
 */
#include "skeleton_fixture.h"

#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

// Two crates: A-1 has modules in slots 2 and 5, and B-2 one module of another type in slot 1. The
// reset tests expect the slot ring "SLOT 2", "SLOT 5" and an empty ring for B-2.
const char* const SKELETON_BENCH =
    "crate A-1 type 10 firmware 2.3.1.0\n"
    "  slot 2 QMB46 serial 46-A2\n"
    "  slot 5 QMB46 serial 46-A5\n"
    "crate B-2 type 10 firmware 2.3.1.0\n"
    "  slot 1 QMB136 serial 136-B1\n";

// Counters and fault switches shared by the stub callbacks and the tests; SetUp zeroes all of them
// before each test.
StubCalls Stub;

namespace {

// The one module descriptor, handed to each callback as void*.
StubModuleRecord Module;

class UirtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static char name[] = "monitor_skeleton_test";
        static char* argv[] = {name, nullptr};
        ASSERT_EQ(InitUIRuntime(1, argv), 0);
        // Binds the control ids to their names in the form and to the ring callbacks, so the
        // tests' operator picks run the same handlers.
        RegisterPanel({"skeleton.uir",
                       SKEL_MAIN,
                       ":/monitor_skeleton_tests/skeleton_panels.ui",
                       nullptr,
                       {{SKEL_CRATE, "QMB_CRATE", CHANGE_CRATE},
                        {SKEL_SLOT, "QMB_SLOT", CHANGE_SLOT},
                        {SKEL_SN, "QMB_SN", nullptr}},
                       {},
                       {}});
        RegisterPanel({"skeleton.uir",
                       SKEL_WAIT,
                       ":/monitor_skeleton_tests/skeleton_wait.ui",
                       nullptr,
                       {},
                       {},
                       {}});
    }
    void TearDown() override { CloseUIRuntime(); }
};

const auto* const Environment = ::testing::AddGlobalTestEnvironment(new UirtEnvironment);

// The record is zeroed before the forced result is checked, so a failed init leaves no stale crate
// or serial. A nonzero initResult also skips QMB_Init.
int StubInit(void* d) {
    ++Stub.inits;
    auto* m = static_cast<StubModuleRecord*>(d);
    std::memset(m, 0, sizeof *m);
    if (Stub.initResult != 0) return Stub.initResult;
    return QMB_Init(&m->crate);
}

int StubOpen(void* d, uint32_t address, uint16_t port, const char* crate, int slot) {
    ++Stub.opens;
    Stub.lastOpenSlot = slot;
    // openPauseMs lengthens the reset's own time, so a test can put work after a popup and still
    // stay within a close's bound.
    std::this_thread::sleep_for(std::chrono::milliseconds(Stub.openPauseMs));
    auto* m = static_cast<StubModuleRecord*>(d);
    m->crate.serverAddress = address;
    m->crate.serverPort = port;
    std::memcpy(m->crate.crateSerial, crate, strnlen(crate, QMB_SERIAL_SIZE));
    m->crate.channel = static_cast<uint16_t>(slot);
    int rc = QMB_Open(&m->crate);
    // A full field: the serial must be read within its 16 bytes.
    if (rc == 0) {
        char text[32];
        std::snprintf(text, sizeof text, "STUB-SLOT-%02d-XYZW", slot);
        // The text "STUB-SLOT-02-XYZW" has seventeen characters, but only the sixteen bytes of the
        // serial field are copied. The W and the terminator are dropped, and the tests expect
        // "STUB-SLOT-02-XYZ".
        std::memcpy(m->serial, text, sizeof m->serial);
    }
    return rc;
}

int StubGetConfig(void*) {
    ++Stub.getConfigs;
    return Stub.getConfigResult;
}

int StubClose(void* d) {
    ++Stub.closes;
    return QMB_Close(&static_cast<StubModuleRecord*>(d)->crate);
}

void StubDraw() { ++Stub.redraws; }

// Marks acquisition busy and spins in 5 ms steps while QmbDoBusy or holdWorker is set. With
// failStop it returns through MonitorAcquisitionFailed with STUB_STOP_FAILED, the popup the close
// tests expect.
int StubWorker(void*) {
    QmbBusy = 1;
    ++Stub.workerStarts;
    while (QmbDoBusy || Stub.holdWorker) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (Stub.failStop) return MonitorAcquisitionFailed(STUB_STOP_FAILED, QMB_E_SERVER, false);
    QmbBusy = 0;
    return 0;
}

}  // namespace

MonitorModel StubModel() {
    MonitorModel m;
    m.moduleTypeId = STUB_MODULE_ID;
    m.descriptor = &Module;
    m.serialOffset = offsetof(StubModuleRecord, serial);
    m.serialSize = sizeof Module.serial;
    m.init = StubInit;
    m.open = StubOpen;
    m.getConfig = StubGetConfig;
    m.close = StubClose;
    m.errorString = QMB_GetErrorString;
    m.initFailedTitle = "Ошибка STUB_INIT!";
    m.openFailedTitle = "Ошибка STUB_Open!";
    // A null title makes a GetConfig failure go unreported, as the "GetConfig ignored" case
    // expects.
    m.getConfigFailedTitle = nullptr;
    m.inUseOpen = InUseOpen::Fails;
    m.resetStopPollMs = 10;
    m.drawAll = StubDraw;
    m.acquisitionWorker = StubWorker;
    return m;
}

void SkeletonTest::SetUp() {
    UirtTestScriptPopups(true);
    UirtTestClearPopups();
    Stub.inits = Stub.opens = Stub.getConfigs = Stub.closes = 0;
    Stub.initResult = Stub.getConfigResult = 0;
    Stub.redraws = Stub.workerStarts = 0;
    Stub.holdWorker = Stub.failStop = Stub.openPauseMs = 0;
    std::memset(QmbCrates, 0, sizeof QmbCrates);
    CrateCnt = QmbCnt = CurrCrate = CurSlot = 0;
    CrateOnline = QmbOnline = 0;
    ListNum = 0;
    // A server that does not exist until a test starts one.
    ::setenv(QMB_ADDRESS_ENV, "127.0.0.1:1", 1);
    main_ = LoadPanel(0, "skeleton.uir", SKEL_MAIN);
    wait_ = LoadPanel(0, "skeleton.uir", SKEL_WAIT);
    ASSERT_GT(main_, 0);
    ASSERT_GT(wait_, 0);
    MonitorSetup(StubModel());
    // Gives the monitor the main panel's crate, slot and serial controls and the wait panel.
    MonitorSetPanels({main_, SKEL_CRATE, SKEL_SLOT, SKEL_SN, wait_});
    SetCtrlAttribute(main_, SKEL_CRATE, ATTR_DIMMED, 1);
    SetCtrlAttribute(main_, SKEL_SLOT, ATTR_DIMMED, 1);
}

void SkeletonTest::TearDown() {
    UirtTestOnPopup(nullptr);
    Stub.holdWorker = Stub.failStop = 0;
    WaitForReset();
    // A worker may still be running after the reset wait, so acquisition is stopped before the
    // module it uses is closed.
    if (QmbBusy) StopAcquisition(10, true);
    QmbClose();
    CrateClose();
    DiscardPanel(main_);
    DiscardPanel(wait_);
    UirtTestFlush();
    qmbd_.reset();
}

void SkeletonTest::StartServer() {
    std::string bench = dir_.file("skeleton.bench");
    std::ofstream(bench) << SKELETON_BENCH;
    qmbd_ = std::make_unique<qmbtest::QmbdProcess>(std::vector<std::string>{
        "--port", "0", "--no-gs08", "--bench", bench, "--state-dir", dir_.file("state")});
    std::string address = qmbd_->waitForLine("QMBD_ADDRESS=");
    ASSERT_FALSE(address.empty()) << qmbd_->stderrText(100);
    ::setenv(QMB_ADDRESS_ENV, address.c_str(), 1);
}

bool SkeletonTest::Admin(const std::string& command) {
    QMBHANDLE h;
    std::memset(&h, 0, sizeof h);
    // Opens the server's control serial as if it were a crate and sends one admin command; true
    // only if the command returns 0.
    if (QMB_Init(&h) != 0) return false;
    std::strcpy(h.crateSerial, QMB_CONTROL_SERIAL);
    if (QMB_Open(&h) != 0) return false;
    char reply[512];
    int rc = QMB_AdminCommand(&h, command.c_str(), reply, sizeof reply);
    QMB_Close(&h);
    return rc == 0;
}

bool SkeletonTest::RunReset(int level) {
    // Reset returns 1 only when it accepted the request. The wait and the flush let the rings and
    // popups be checked afterwards.
    if (Reset(level) != 1) return false;
    WaitForReset();
    UirtTestFlush();
    return true;
}

std::vector<std::string> SkeletonTest::PopupTitles() {
    std::vector<std::string> titles;
    for (const auto& p : UirtTestPopups()) titles.push_back(p.title);
    return titles;
}
