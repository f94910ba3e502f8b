// Shared fixture of the GUI tests: the run-time and the five panels are loaded once; every
// test starts from a program in its initial state with the settings it chooses.
#pragma once

#include "qmb229metr.h"
#include "qmb229metr_ids.h"
#include "qmb229metr_state.h"
#include "qmb229settings/PREF_229_file.h"

#include "base/deadline.h"
#include "uirt/uirt.h"
#include "uirt/uirt_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

extern std::atomic<int> CLOSING;

// A metrologist's settings: calibrator in use, bridge rows and factory tick shown.
DefsRecord MetrologistDefs();

// Processes events until cond() holds or timeoutS passes; returns cond().
template <typename Cond>
bool WaitFor(Cond cond, double timeoutS = 10.0) {
    const base::Deadline deadline = base::Deadline::afterMs(std::lround(timeoutS * 1000.0));
    while (!cond() && !deadline.expired()) Delay(0.01);
    return cond();
}

// The pool function whose id is in functionId (none when 0) has returned, within timeoutS.
bool WaitForWorkerReturn(const std::atomic<int> &functionId, double timeoutS);

// The connect sequence has ended: its flag is down and its worker has returned. The worker
// redraws the panel after it drops the flag, so the flag alone does not mean the panel is final.
bool WaitForConnectSequenceEnd(double timeoutS = 10.0);

// Texts of a log list's table, as shown.
std::vector<std::string> LogTexts(int panel, int control);

// The three link LEDs of the main panel each time a popup waits for the operator, from
// construction to destruction: read on the popup's thread from the values the program set.
struct LinkLeds {
    std::string message;
    int gs08 = -1, crate = -1, module = -1;
};
class LinkLedsAtPopup : public UirtAtEachPopup<LinkLeds> {
public:
    using Seen = LinkLeds;
    LinkLedsAtPopup();
};

class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Brings the program to its start-up state with these settings (FillUirr, RFHAllMee).
    void StartWith(const DefsRecord &defs, int settingsFileInUse = 1);
};
