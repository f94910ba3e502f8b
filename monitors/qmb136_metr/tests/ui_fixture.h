// QMB136_metr started in the test process (offscreen) against an in-process bench, with its
// settings in a scratch directory. Tests that need no module pretend one is open.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/monitor.h"
#include "monitortesting/monitor_testing.h"
#include "qmb136metr.h"
#include "qmb136metr_ids.h"
#include "uirt/uirt.h"
#include "uirt/uirt_test.h"

using monitortesting::BenchAdmin;
using monitortesting::WaitFor;

// Where the bench of this test program runs, defined once by each program: the end-to-end tests
// run it as the qmbd program, the GUI tests keep it in the process.
extern const monitortesting::BenchKind BENCH_KIND;
// The bench's pace in the tests: blocks of a second's words arrive in an eighth of it.
constexpr double QMB136_TEST_BENCH_SPEED = 8.0;

// The scratch directory that holds the program's settings for the whole test process.
const std::string& SettingsDir();
// The panel as a PNG named `name` in $QMB136_SCREENS_DIR, when that is set.
inline void Screenshot(int panel, const char* name) {
    monitortesting::Screenshot(panel, "QMB136_SCREENS_DIR", name);
}

class Qmb136UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    UirtCtrlState Page(int control) { return UirtTestState(TabMult, control); }
    UirtCtrlState Main(int control) { return UirtTestState(panelHandle, control); }
    // The value a control holds for the program (a ring's item value).
    int Value(int control);
    std::vector<std::string> PopupTitles();
    // Starts over: the record at its defaults, the page filled from it, no module.
    void FreshProgram();
    void PretendModuleOpen(bool open);
    // The number a value field shows, NaN when it shows none.
    double Reading(int row);
    // A full reset, waited for.
    void ResetAndWait(int level = 0);
    // Waits until every listed row has shown `blocks` fresh readings.
    bool WaitForReadings(std::initializer_list<int> rows, int blocks = 1);
    int SelfCalibrations();
};
