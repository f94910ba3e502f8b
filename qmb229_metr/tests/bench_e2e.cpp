/*
 * Runs the bench simulator as a child process and lets the program's panels drive it. QmbdProcess
 * starts qmbd with a scratch state directory and a GS-08 link, then reads its address from its
 * output. BenchTest exports that address and link to the environment, connects through the connect
 * sequence, and on teardown stops workers and devices before killing the bench. Admin sends one
 * command over its own short-lived control connection.
 */
#include "bench_e2e.h"

#include "QMB_229_FUN.h"
#include "gs08_control.h"
#include "qmb229metr_devices.h"
#include "worker_waits.h"

#include <qmbapi.h>

#include "qmbd_process.h"
#include "station_timing.h"

#include <stdlib.h>

#include <cstring>

namespace {

// Each of the two start-up waits below gets this much time, so a bench that never reports can take
// twice this before Start fails.
constexpr int START_TIMEOUT_MS = 10000;

}  // namespace

QmbdProcess::QmbdProcess() = default;
QmbdProcess::~QmbdProcess() { Kill(); }

bool QmbdProcess::Start(const std::vector<std::string> &options, std::string *error) {
    // Calling Start again replaces the running bench and its directory instead of leaving the old
    // child running.
    Kill();
    dir_ = std::make_unique<base::testing::ScratchDir>("qmb229-e2e");
    if (dir_->path().empty()) {
        *error = "no scratch directory for qmbd";
        return false;
    }
    gs08Link_ = dir_->file("gs08");
    // The EEPROM state lives in the fresh scratch directory, so each start begins without state
    // from an earlier bench.
    std::vector<std::string> args = {"--port",      "0",      "--state-dir", dir_->file("eeprom"),
                                     "--gs08-link", gs08Link_};
    // The caller's options come after the defaults.
    args.insert(args.end(), options.begin(), options.end());
    process_ = std::make_unique<qmbtest::QmbdProcess>(args);
    if (process_->pid() <= 0) {
        *error = "cannot start qmbd";
        return false;
    }
    // The address comes before the link in qmbd's output.
    address_ = process_->waitForLine("QMBD_ADDRESS=", START_TIMEOUT_MS);
    // If the address never arrives, the link wait is skipped and the error carries qmbd's recent
    // stderr.
    if (address_.empty() || process_->waitForLine("GS-08 link ", START_TIMEOUT_MS).empty()) {
        *error =
            "qmbd did not report its address and GS-08 link in time: " + process_->stderrText(100);
        return false;
    }
    return true;
}

void QmbdProcess::Kill() {
    process_.reset();  // a killed bench is what the tests of a lost server want
    // The child goes first, so it is gone before the directory it works in is removed.
    dir_.reset();
}

bool Admin(const std::string &command, std::string *reply) {
    QMBHANDLE h;
    std::memset(&h, 0, sizeof h);
    QMB_Init(&h);
    std::strncpy(h.crateSerial, QMB_CONTROL_SERIAL, sizeof h.crateSerial);
    if (QMB_Open(&h) != 0) return false;
    char text[1024] = {};
    // The reply buffer is zeroed first, so a command that writes nothing leaves an empty reply.
    int rc = QMB_AdminCommand(&h, command.c_str(), text, sizeof text);
    QMB_Close(&h);
    if (reply) *reply = text;
    return rc == 0;
}

void BenchTest::SetUp() {
    UiTest::SetUp();
    RegisterDeviceParts();
    Timing.calibratorOpenSettleS = 0.0;  // the simulated GS-08 answers at once
}

void BenchTest::StartBench(const std::vector<std::string> &options) {
    std::string error;
    ASSERT_TRUE(qmbd.Start(options, &error)) << error;
    // Overwriting lets a later StartBench point the program at the new bench; GS08_PORT1 sends
    // calibrator port 1 to the link.
    setenv("QMBD_ADDRESS", qmbd.Address().c_str(), 1);
    setenv("GS08_PORT1", qmbd.Gs08Link().c_str(), 1);
}

void BenchTest::TearDown() {
    // Devices are closed while the server still answers; only then is it killed.
    CloseAll();
    qmbd.Kill();
    UiTest::TearDown();
}

DefsRecord BenchTest::BenchDefs(bool userMode) {
    DefsRecord d = MetrologistDefs();
    d.userMode = userMode ? 1 : 0;
    d.comPortIndex = 0;
    for (int &digits : d.moduleDigits) digits = 4;
    for (int &digits : d.meterDigits) digits = 3;
    d.meterRangeIndex = 4;
    d.sourceRangeIndex = 4;
    d.indicatorInterval = 100;
    return d;
}

void BenchTest::Connect(const DefsRecord &defs) {
    StartWith(defs);
    // The ranges and source voltage are set on the panel before the level-0 connect sequence reads
    // them.
    SetCtrlIndex(MULT_TAB, MULT_TAB_UADC_R, defs.meterRangeIndex);
    SetCtrlIndex(MULT_TAB, MULT_TAB_UDAC_R, defs.sourceRangeIndex);
    SetCtrlVal(MULT_TAB, MULT_TAB_UDAC, defs.sourceVoltage);
    Reset(0);
}

void BenchTest::Reset(int level) {
    ASSERT_EQ(RESETT(level), 1);
    WaitResetEnd();
}

void BenchTest::WaitResetEnd() {
    // The worker's last control changes follow its flag: wait for the worker itself.
    ASSERT_TRUE(WaitForConnectSequenceEnd(60.0));
    WaitAndRelease(RESET_THREAD_HANDLE);
    UirtTestFlush();
}

void BenchTest::CloseAll() {
    // The result is ignored so teardown goes on after a timeout.
    WaitForConnectSequenceEnd(60.0);
    WaitAndRelease(RESET_THREAD_HANDLE);
    StopWorkerAndPoll(QMB_229_DOGENERATE, QMB_229_GENERATE);
    WaitAndRelease(QMB229_RECV_THREAD_HANDLE);
    WaitAndRelease(QMB229_INDICATE_THREAD_HANDLE);
    StopWorkerAndPoll(DO_GS_REC, GS_RECEIVE);
    WaitAndRelease(GS_RECV_THREAD_HANDLE);
    HidePanel(RefHandle);
    SETOFFGS08();
    SET_OFF_229();
    SET_OFF_CRATE();
}

bool BenchTest::LogHas(int list, const std::string &text) {
    // List 0 means page 1's log, 1 means page 2's, and any other value means the third page.
    const int panel = list == 0 ? AUTO_TAB : list == 1 ? MANU_TAB : NALA_TAB;
    const int control = list == 0   ? int(AUTO_TAB_LISTTABLE_2)
                        : list == 1 ? int(MANU_TAB_LISTTABLE_2)
                                    : int(NALA_TAB_LISTTABLE_2);
    for (const std::string &line : LogTexts(panel, control))
        if (line.find(text) != std::string::npos) return true;
    return false;
}

bool BenchTest::PopupSeen(const std::string &title, const std::string &message) {
    for (const UirtPopupRecord &p : UirtTestPopups())
        if (p.title == title && (message.empty() || p.message == message)) return true;
    return false;
}
