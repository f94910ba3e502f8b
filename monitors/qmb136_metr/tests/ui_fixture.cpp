/*
 * A global environment starts the bench and the program once for the whole test binary, keeps the
 * settings in a scratch directory, and shuts everything down at the end. Each test then gets the
 * program back at its defaults through Qmb136UiTest::SetUp and leaves it idle and closed through
 * TearDown. The helpers read controls with UirtTestState and GetCtrlVal, read bench counters
 * through BenchAdmin, and wait on resets and fresh readings.
 */
#include "ui_fixture.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "base/testing/scratch_dir.h"

namespace {

// Exists only between the environment's SetUp and TearDown, and SettingsDir dereferences it, so
// SettingsDir is usable only in that span.
std::unique_ptr<base::testing::ScratchDir> Scratch;

class ProgramEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        Scratch = std::make_unique<base::testing::ScratchDir>();
        // The bench starts first, at QMB136_TEST_BENCH_SPEED; the program then starts with the
        // scratch path as its settings directory, and popups are scripted so PopupTitles can list
        // them.
        monitortesting::StartBench(QMB136_TEST_BENCH_SPEED, BENCH_KIND);
        ASSERT_EQ(monitortesting::StartProgram(Qmb136Start, "QMB136_metr", Scratch->path()), 0);
        UirtTestScriptPopups(true);
    }
    void TearDown() override {
        // Teardown runs in the reverse order: devices close first, then the UI runtime and the
        // bench, and the scratch directory goes last.
        MonitorCloseDevices(10);
        CloseUIRuntime();
        monitortesting::StopBench();
        Scratch.reset();
    }
};

// Registered during static initialisation; gtest takes ownership of the environment.
const auto* const Environment = ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

}  // namespace

const std::string& SettingsDir() { return Scratch->path(); }

void Qmb136UiTest::SetUp() {
    UirtTestClearPopups();
    FreshProgram();
}

void Qmb136UiTest::TearDown() {
    WaitForReset();
    // Waits out any reset still running before it stops an acquisition and closes the module.
    // Bench faults are cleared so that one set by a test, such as a failed command, does not reach
    // the next test.
    if (QmbBusy) StopAcquisition(10, true);
    if (QmbOnline) QmbClose();
    HidePanel(PnlPref);
    UirtTestFlush();
    monitortesting::ClearBenchFaults();
}

void Qmb136UiTest::FreshProgram() {
    Qmb136SetupSkeleton();  // also after a test's close: requests are taken again
    InitDefs(&Defs);
    // A reset at start, saving at close and the lod file are switched off before AdjustDefsAtStart
    // sees the record.
    Defs.resetAfterStart = Defs.saveAfterClose = Defs.writeLodFile = 0;
    Defs.freqDigits = 0;
    Defs.lastPage = 0;
    AdjustDefsAtStart(&Defs, MAIN_PAGES);
    DefsBuff = Defs;
    PretendModuleOpen(false);
    QmbMultCtrlInit();
    // Both flags are cleared after the init calls, so a test sees only the requests it causes
    // itself.
    NeedRestart = 0;
    NeedCbr = 0;
    DrawAll();
    UirtTestFlush();
}

void Qmb136UiTest::PretendModuleOpen(bool open) {
    QmbOnline = open ? 1 : 0;
    CrateOnline = open ? 1 : 0;
    DrawAll();
    UirtTestFlush();
}

double Qmb136UiTest::Reading(int row) {
    const std::string text = Page(DUIR.value[row]).value;
    if (text.empty()) return NAN;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Returns NaN unless the whole text is one number: "12.5" gives 12.5, while "12.5 mV" gives
    // NaN.
    return end && *end == '\0' ? v : NAN;
}

void Qmb136UiTest::ResetAndWait(int level) {
    // Reset must report 1, meaning the reset was started.
    ASSERT_EQ(Reset(level), 1);
    WaitForReset();
    // The worker redraws after it clears its flag: wait for its end, then for what it drew.
    const int id = hResetThread;
    if (id > 0) CmtWaitForThreadPoolFunctionCompletion(DEFAULT_THREAD_POOL_HANDLE, id);
    UirtTestFlush();
}

bool Qmb136UiTest::WaitForReadings(std::initializer_list<int> rows, int blocks) {
    std::vector<int> fields;
    for (int row : rows) fields.push_back(DUIR.value[row]);
    return monitortesting::WaitForFreshTexts(TabMult, fields, blocks);
}

int Qmb136UiTest::SelfCalibrations() {
    // Always asks about the default bench module; atoi turns a reply that is not a number into 0.
    return std::atoi(BenchAdmin("calibrations R3-0001 9").c_str());
}

int Qmb136UiTest::Value(int control) {
    int v = 0;
    GetCtrlVal(TabMult, control, &v);
    return v;
}

std::vector<std::string> Qmb136UiTest::PopupTitles() {
    std::vector<std::string> titles;
    for (const auto& p : UirtTestPopups()) titles.push_back(p.title);
    return titles;
}
