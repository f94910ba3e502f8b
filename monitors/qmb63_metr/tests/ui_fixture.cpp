#include "ui_fixture.h"

#include <cstring>
#include <fstream>
#include <memory>

#include "base/testing/scratch_dir.h"
#include "monitor/defs_file.h"
#include "qmb63core/bench_types.h"

namespace {

std::unique_ptr<base::testing::ScratchDir> Scratch;

// The bench of the process: every kind of board on the first carrier (an ampere board in the
// default bench's empty position 5), and a second carrier.
constexpr const char* PROCESS_BENCH =
    "crate R3-63 type 10 firmware 2.3.1.0\n"
    "  slot 4 QMB63 serial 63-E2E-4 pos5 IA5-X,A,5,1.5,-0.5\n"
    "  slot 12 QMB63 serial 63-E2E-12 pos1 UMV-2,mV,100,-30,30 pos2 empty\n";

std::string BenchFile() {
    if (BENCH_KIND == monitortesting::BenchKind::InProcess) return "";
    const std::string path = Scratch->path() + "/qmb63.bench";
    std::ofstream(path) << PROCESS_BENCH;
    return path;
}

constexpr double BENCH_SPEED = 2.0;
constexpr int WORKER_RETURN_MS = 20000;

class ProgramEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        Scratch = std::make_unique<base::testing::ScratchDir>();
        monitortesting::StartBench(BENCH_SPEED, BENCH_KIND, BenchFile());
        auto sett = std::make_unique<Qmb63Sett>();
        std::memset(sett.get(), 0, sizeof *sett);
        FillBenchTypes(sett.get());
        ASSERT_EQ(WriteDefsImage(SettingsFile().c_str(), sett.get(), QMB63_SETT_STORED,
                                 QMB63_SETT_STAMP_OFFSET),
                  0);
        ASSERT_EQ(monitortesting::StartProgram(Qmb63Start, "QMB63_metr", Scratch->path()), 0);
        UirtTestScriptPopups(true);
    }
    void TearDown() override {
        CloseALL();
        CloseUIRuntime();
        monitortesting::StopBench();
        Scratch.reset();
    }
};

const auto* const Environment = ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

}  // namespace

const std::string& SettingsDir() { return Scratch->path(); }
std::string SettingsFile() { return Scratch->path() + "/" + QMB63_SETT_FILE; }

void Qmb63UiTest::SetUp() {
    UirtTestClearPopups();
    Closing = 0;  // a test's close does not outlast it
}

void Qmb63UiTest::TearDown() {
    CloseALL();
    HidePanel(PrefPanel);
    UirtTestFlush();
    monitortesting::ClearBenchFaults();
}

void Qmb63UiTest::OperatorReset() {
    ASSERT_EQ(UirtTestOperatorClick(panelHandle, PANEL_RESET_SW), 0);
    ASSERT_TRUE(WaitFor([] { return RESET_NOW == 0; }));
    // The worker draws the LEDs after it clears its flag: wait for its end, then for what it drew.
    const int id = RESET_THREAD_HANDLE;
    if (id > 0) {
        ASSERT_GE(CmtWaitForThreadPoolFunctionCompletionTimeout(DEFAULT_THREAD_POOL_HANDLE, id,
                                                                WORKER_RETURN_MS),
                  0);
    }
    UirtTestFlush();
}

bool Qmb63UiTest::WaitForReceiveEnd() {
    if (!WaitFor([] { return RECIVE63ON == 0; })) return false;
    // A failed worker clears its flag before it turns the LEDs off: wait for its return.
    const int id = RECIVE_63_THREAD_HANDLE;
    if (id > 0 && CmtWaitForThreadPoolFunctionCompletionTimeout(DEFAULT_THREAD_POOL_HANDLE, id,
                                                                WORKER_RETURN_MS) < 0)
        return false;
    UirtTestFlush();
    return true;
}

std::string Qmb63UiTest::ValueText(int position, int channel) {
    return Page(channel == 1 ? POSITION_IDS[position].ch1V : POSITION_IDS[position].ch2V).value;
}

bool Qmb63UiTest::WaitForValues(std::initializer_list<int> positions, int blocks) {
    std::vector<int> fields;
    for (int p : positions) {  // both channels: a block's values are shown one after another
        fields.push_back(POSITION_IDS[p].ch1V);
        fields.push_back(POSITION_IDS[p].ch2V);
    }
    return monitortesting::WaitForFreshTexts(MultTab, fields, blocks);
}

std::vector<std::string> Qmb63UiTest::PopupTitles() {
    std::vector<std::string> titles;
    for (const auto& p : UirtTestPopups()) titles.push_back(p.title);
    return titles;
}
