// QMB63_metr started in the test process (offscreen) against an in-process bench, with a
// "C63DEFS.ini" of the bench's types in a scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitortesting/monitor_testing.h"
#include "qmb63metr.h"
#include "qmb63metr_ids.h"
#include "uirt/uirt.h"
#include "uirt/uirt_test.h"

using monitortesting::BenchAdmin;
using monitortesting::WaitFor;

// Where the bench of this test program runs, defined once by each program: the end-to-end tests
// run it as the qmbd program, the GUI tests keep it in the process.
extern const monitortesting::BenchKind BENCH_KIND;

const std::string& SettingsDir();
std::string SettingsFile();
// The panel as a PNG named `name` in $QMB63_SCREENS_DIR, when that is set.
inline void Screenshot(int panel, const char* name) {
    monitortesting::Screenshot(panel, "QMB63_SCREENS_DIR", name);
}

class Qmb63UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    UirtCtrlState Page(int control) { return UirtTestState(MultTab, control); }
    UirtCtrlState Main(int control) { return UirtTestState(panelHandle, control); }
    std::vector<std::string> PopupTitles();
    // RESET as the operator switches it, waited for until the worker is done.
    void OperatorReset();
    // The text of a position's (0-7) channel (1, 2) value field.
    std::string ValueText(int position, int channel);
    // Waits until the receive worker has stopped and what it drew on its way out is shown.
    bool WaitForReceiveEnd();
    // Waits until the listed positions (0-7) have shown `blocks` fresh values on channel 1.
    bool WaitForValues(std::initializer_list<int> positions, int blocks = 1);
};
