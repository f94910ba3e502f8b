#include "bench_fixture.h"

#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <vector>

void Qmb46BenchTest::SetUp() {
    Qmb46UiTest::SetUp();
    const std::string bench = SettingsDir() + "/qmb46.bench";
    std::ofstream(bench) << "crate " << BENCH_CRATE << " type 10 firmware 2.3.1.0\n"
                         << "  slot 2 QMB46 serial 46-E2E-2\n"
                         << "  slot 4 QMB46 serial 46-E2E-4\n";
    qmbd_ = std::make_unique<qmbtest::QmbdProcess>(
        std::vector<std::string>{"--port", "0", "--no-gs08", "--speed", "4", "--bench", bench,
                                 "--state-dir", SettingsDir() + "/state"});
    const std::string address = qmbd_->waitForLine("QMBD_ADDRESS=");
    ASSERT_FALSE(address.empty()) << qmbd_->stderrText(100);
    ::setenv(QMB_ADDRESS_ENV, address.c_str(), 1);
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
    if (QmbBusy) StopAcquisition(10, true);
    QmbClose();
    CrateClose();
    Qmb46UiTest::TearDown();
    qmbd_.reset();
    ::setenv(QMB_ADDRESS_ENV, "127.0.0.1:1", 1);
}

bool Qmb46BenchTest::Admin(const std::string& command) {
    QMBHANDLE h;
    std::memset(&h, 0, sizeof h);
    if (QMB_Init(&h) != 0) return false;
    std::strcpy(h.crateSerial, QMB_CONTROL_SERIAL);
    if (QMB_Open(&h) != 0) return false;
    char reply[512] = {0};
    const int rc = QMB_AdminCommand(&h, command.c_str(), reply, sizeof reply);
    QMB_Close(&h);
    EXPECT_EQ(rc, 0) << command << ": " << reply;
    return rc == 0;
}

bool Qmb46BenchTest::WaitFor(const std::function<bool()>& done, double seconds) {
    const double end = Timer() + seconds;
    while (!done()) {
        if (Timer() > end) return false;
        Delay(0.02);
    }
    UirtTestFlush();
    return true;
}

void Qmb46BenchTest::EnableRows(std::initializer_list<std::pair<int, int>> rowModes) {
    for (int r = 0; r < QMB46_ROWS; ++r) SetCtrlVal(MULT_TAB, DUIR.chOn[r], 0);
    for (const auto& [row, mode] : rowModes) {
        SetCtrlVal(MULT_TAB, DUIR.chOn[row], 1);
        SetCtrlIndex(MULT_TAB, DUIR.mode[row], mode);
        SetCtrlIndex(MULT_TAB, DUIR.range[row], 0);
    }
}

bool Qmb46BenchTest::WaitForBlocks(std::initializer_list<int> rows, int blocks) {
    for (int b = 0; b < blocks; ++b) {
        for (int row : rows) SetCtrlVal(MULT_TAB, DUIR.value[row], "");
        UirtTestFlush();
        const bool shown = WaitFor([&] {
            for (int row : rows)
                if (Page(DUIR.value[row]).value.empty()) return false;
            return true;
        });
        if (!shown) return false;
    }
    return true;
}

bool Qmb46BenchTest::RunsAfterFullReset() {
    if (Reset(0) != 1) return false;
    WaitForReset();
    UirtTestFlush();
    return QmbOnline == 1 && WaitFor([] { return QmbBusy == 1; });
}
