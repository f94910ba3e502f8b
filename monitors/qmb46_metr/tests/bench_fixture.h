// QMB46_metr in the test process against a qmbd child process with two QMB46 in crate R3-46
// (slots 2 and 4): the program's own start, panels, skeleton and worker, the module library,
// the crate API and the simulated module with its fault switches.
#pragma once

#include <functional>
#include <string>

#include "ui_fixture.h"

constexpr const char* BENCH_CRATE = "R3-46";

class Qmb46BenchTest : public Qmb46UiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Admin command on the running server; true when accepted.
    bool Admin(const std::string& command);
    // A level-0 reset; true when it ended with the module open and the worker running.
    bool RunsAfterFullReset();
    // Processes events until `done` holds or `seconds` pass; false on time-out.
    bool WaitFor(const std::function<bool()>& done, double seconds = 10.0);
    // Only these rows (0-based) enabled, each with its mode, on range "10B".
    void EnableRows(std::initializer_list<std::pair<int, int>> rowModes);
    // Stops the crate server: a dead server for the rest of the test.
    void StopServer();
    // The text a row's value or second string shows now.
    std::string ValueText(int row) { return Page(DUIR.value[row]).value; }
    std::string SecondText(int row) { return Page(DUIR.freq[row]).value; }
    // Waits until every listed row has shown `blocks` fresh values and second strings.
    bool WaitForBlocks(std::initializer_list<int> rows, int blocks = 2);
};
