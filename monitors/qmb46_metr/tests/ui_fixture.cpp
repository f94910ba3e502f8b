/*
 * Starts QMB46_metr once for the whole test process and gives each test a reset copy of it. The
 * global environment makes the scratch settings directory, points the crate address at a port
 * where nothing answers, starts the program and records its popups. Each test's SetUp clears the
 * popups and runs FreshProgram. Its TearDown waits out a reset and stops any acquisition, so the
 * next test finds the program idle.
 */
#include "ui_fixture.h"

#include <stdlib.h>

#include <cstring>
#include <memory>

#include "monitortesting/monitor_testing.h"

namespace {

// Lives from the environment's SetUp to its TearDown; SettingsDir is valid only in that span.
std::unique_ptr<base::testing::ScratchDir> Scratch;

class ProgramEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        Scratch = std::make_unique<base::testing::ScratchDir>();
        // No crate server: nothing answers on this port.
        ::setenv(QMB_ADDRESS_ENV, "127.0.0.1:1", 1);
        ASSERT_EQ(monitortesting::StartProgram(Qmb46Start, "QMB46_metr", Scratch->path()), 0);
        // From here on, popups are recorded for PopupTitles to read back.
        UirtTestScriptPopups(true);
    }
    void TearDown() override {
        // The runtime is closed before the scratch directory goes, the reverse of the start order.
        CloseUIRuntime();
        Scratch.reset();
    }
};

// Registered during static initialisation; gtest owns the environment, and the pointer is kept
// only so the call runs.
const auto* const Environment = ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

}  // namespace

const std::string& SettingsDir() { return Scratch->path(); }

void Qmb46UiTest::SetUp() {
    UirtTestClearPopups();
    FreshProgram();
}

void Qmb46UiTest::TearDown() {
    WaitForReset();
    if (QmbBusy) StopAcquisition(10, true);
    HidePanel(PanelPref);
    HidePanel(WAIT_PANEL);
    UirtTestFlush();
}

void Qmb46UiTest::FreshProgram() {
    Qmb46SetupSkeleton();  // also after a test's close: requests are taken again
    // The records are zeroed after the skeleton setup, so no test sees what an earlier test left
    // in them.
    std::memset(&DEFS, 0, sizeof DEFS);
    std::memset(&BUF_DEFS, 0, sizeof BUF_DEFS);
    PretendModuleOpen(false);
    HEADER_S_FILL();  // the rate ring as the program fills it, at "20"
    SetCtrlIndex(MULT_TAB, TABPANEL_MODE_CH_34, 0);
    // Ring index 0 and 16 inputs go together: only rows 0-15 are checked below.
    MAIN_CH_MODE = 16;
    for (int r = 0; r < QMB46_ROWS; ++r) {
        SetCtrlVal(MULT_TAB, DUIR.chOn[r], r < 16 ? 1 : 0);
        SetCtrlIndex(MULT_TAB, DUIR.mode[r], MODE_AC);
        SetCtrlIndex(MULT_TAB, DUIR.range[r], 0);
    }
    SetCtrlVal(MULT_TAB, TABPANEL_CHANNEL_ON_0, 0);
    // The all-channels rings start on the items that set no row when chosen (4 for range, 3 for
    // mode).
    SetCtrlIndex(MULT_TAB, TABPANEL_Range_ch_0, 4);
    SetCtrlIndex(MULT_TAB, TABPANEL_MODE_CH_33, 3);
    SetCtrlIndex(PREC_TAB, TABPANEL_5_RING, 0);
    SetCtrlIndex(PREC_TAB, TABPANEL_5_RING_3, 0);
    // Cleared so a test can see whether its own action asks for a restart.
    NeedRestart = 0;
    DRAW_ALL();
    UirtTestFlush();
}

void Qmb46UiTest::PretendModuleOpen(bool open) {
    // Both flags move together, and tests see them only after the redraw below, e.g. the LED shows
    // "1".
    QmbOnline = open ? 1 : 0;
    CrateOnline = open ? 1 : 0;
    DRAW_ALL();
    UirtTestFlush();
}

std::vector<std::string> Qmb46UiTest::PopupTitles() {
    std::vector<std::string> titles;
    for (const auto& p : UirtTestPopups()) titles.push_back(p.title);
    return titles;
}
