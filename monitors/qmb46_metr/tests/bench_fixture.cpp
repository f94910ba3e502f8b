/*
 * Runs the monitor against a simulated crate server started as a separate process. SetUp writes a
 * bench file describing one crate with QMB46 modules in slots 2 and 4 and starts the server from
 * it. It then clears the crate table, both list controls and every row's value and second-field
 * text, so each test starts with empty displays. TearDown waits for any reset to finish and stops
 * a running acquisition. It then closes the module and the crate before the base teardown, and
 * finally stops the server.
 */
#include "bench_fixture.h"

#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "monitortesting/monitor_testing.h"

void Qmb46BenchTest::SetUp() {
    Qmb46UiTest::SetUp();
    const std::string bench = SettingsDir() + "/qmb46.bench";
    std::ofstream(bench) << "crate " << BENCH_CRATE << " type 10 firmware 2.3.1.0\n"
                         << "  slot 2 QMB46 serial 46-E2E-2\n"
                         << "  slot 4 QMB46 serial 46-E2E-4\n";
    monitortesting::StartBench(4.0, monitortesting::BenchKind::Process, bench);
    std::memset(QmbCrates, 0, sizeof QmbCrates);
    ClearListCtrl(panelHandle, PANEL_QMB_CRATE);
    ClearListCtrl(panelHandle, PANEL_QMB46_SLOT);
    for (int r = 0; r < QMB46_ROWS; ++r) {
        SetCtrlVal(MULT_TAB, DUIR.value[r], "");
        SetCtrlVal(MULT_TAB, DUIR.freq[r], "");
    }
}

void Qmb46BenchTest::TearDown() {
    WaitForReset();
    // The wait comes first so a reset still in progress cannot start the worker again after it has
    // been stopped.
    if (QmbBusy) StopAcquisition(10, true);
    QmbClose();
    CrateClose();
    Qmb46UiTest::TearDown();
    StopServer();
}

void Qmb46BenchTest::StopServer() {
    monitortesting::StopBench();
    ::setenv(QMB_ADDRESS_ENV, "127.0.0.1:1", 1);
}

bool Qmb46BenchTest::Admin(const std::string& command) {
    int status = -1;
    const std::string reply = monitortesting::BenchAdmin(command, &status);
    // A refused command is logged with its reply as a non-fatal failure, and false is returned so
    // the caller can ASSERT on it.
    EXPECT_EQ(status, 0) << command << ": " << reply;
    return status == 0;
}

bool Qmb46BenchTest::WaitFor(const std::function<bool()>& done, double seconds) {
    const bool met = monitortesting::WaitFor(done, seconds);
    // Events queued while waiting are flushed before returning, so the caller reads controls as
    // the worker last set them.
    UirtTestFlush();
    return met;
}

void Qmb46BenchTest::EnableRows(std::initializer_list<std::pair<int, int>> rowModes) {
    // Every row is switched off first, so only the rows listed stay on.
    for (int r = 0; r < QMB46_ROWS; ++r) SetCtrlVal(MULT_TAB, DUIR.chOn[r], 0);
    for (const auto& [row, mode] : rowModes) {
        SetCtrlVal(MULT_TAB, DUIR.chOn[row], 1);
        SetCtrlIndex(MULT_TAB, DUIR.mode[row], mode);
        SetCtrlIndex(MULT_TAB, DUIR.range[row], 0);
    }
}

bool Qmb46BenchTest::WaitForBlocks(std::initializer_list<int> rows, int blocks) {
    // The worker writes a row's value and then its second field: both are waited for, so a check
    // never reads the second field of the block before.
    std::vector<int> fields;
    for (int row : rows) {
        fields.push_back(DUIR.value[row]);
        fields.push_back(DUIR.freq[row]);
    }
    return monitortesting::WaitForFreshTexts(MULT_TAB, fields, blocks, 10.0);
}

bool Qmb46BenchTest::RunsAfterFullReset() {
    if (Reset(0) != 1) return false;
    WaitForReset();
    UirtTestFlush();
    // Needs both the module online and the worker started within the default 10 s.
    return QmbOnline == 1 && WaitFor([] { return QmbBusy == 1; });
}
