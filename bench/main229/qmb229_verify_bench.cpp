// A whole verification run (both references, all eight ranges, eight channels, five points per
// range as the station's settings have them) against the simulated QMB229 at its real sample
// rate, timed against its floor: what the run must wait by design. The floor is the program's
// own set-up delay, the program's own settling delay of every point, and the time the module
// needs to deliver the sample sets of every one-shot measurement: the simulator gives the first
// set at once and one more every period, so ONE_SHOT_SETS sets take ONE_SHOT_SETS - 1 periods.
// "ratio" = run time / floor; 1 means no time lost.
//
// Two cases: the module through an in-process crate server with an ideal calibrator, and the
// whole stack (qmbd as its own process, the GS-08 on its pseudo-terminal, the station connected
// by its own connect sequence).
#include <benchmark/benchmark.h>

#include "qmb229metr.h"
#include "qmb229metr_devices.h"
#include "qmb229metr_ids.h"
#include "qmb229metr_jobs.h"
#include "qmb229metr_measure.h"
#include "qmb229metr_run_devices.h"
#include "qmb229metr_runs.h"
#include "qmb229metr_state.h"
#include "qmb229settings/PREF_229_file.h"
#include "qmb229settings/PREF_229_record.h"
#include "qmbd_process.h"
#include "sim_bench.h"
#include "station_timing.h"

#include "base/deadline.h"
#include "base/testing/scratch_dir.h"
#include "qmb229_protocol.h"
#include "qmb229log/log_writers.h"
#include "uirt/uirt.h"
#include "uirt/uirt_test.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int POINTS_PER_RANGE = 5;
constexpr int REFERENCES = 2;
constexpr int ITEM_ALL = 8;
constexpr int REF_ITEM_BOTH = 2;
constexpr int CONNECT_TIMEOUT_MS = 30000;

void StationPoints(DefsRecord &d) {
    for (int r = 0; r < RANGES; ++r) {
        const double lo = MIN_RANGES[r], hi = MAX_RANGES[r];
        for (int j = 0; j < POINTS_PER_RANGE; ++j)
            d.points[r][j] = lo + j * (hi - lo) / (POINTS_PER_RANGE - 1);
        d.pointCount[r] = POINTS_PER_RANGE;
        d.classValue[r] = 0.1;
        d.moduleDigits[r] = 4;
    }
    for (int &p : d.meterDigits) p = 4;
    d.errorDigits = 3;
    d.errorType = 0;
    d.useCalibrator = 1;
}

// Both references, every range, all eight channels (8-channel mode).
void SelectWholeRun() {
    RFHAllMee();
    SetCtrlIndex(AUTO_TAB, AUTO_TAB_CH_SEL, ITEM_ALL);
    SetCtrlIndex(AUTO_TAB, AUTO_TAB_Range_ch1_0, ITEM_ALL);
    SetCtrlIndex(AUTO_TAB, AUTO_TAB_REF_SELECT, REF_ITEM_BOTH);
    JobGenerator();
}

void TimeVerificationRuns(benchmark::State &state) {
    const int points = REFERENCES * RANGES * POINTS_PER_RANGE;
    const double measurementS = (ONE_SHOT_SETS - 1) / double(QMB229_RATE_MODE2);
    const double floorS =
        Timing.runSetupDelayS + points * (Timing.verifyPointSettleS + measurementS);
    double runS = 0.0;
    for (auto _ : state) {
        NEED_TO_STOP_ATO_PROCESS = 0;
        ClearListTable(0);
        const auto t0 = std::chrono::steady_clock::now();
        VerifyWorker(nullptr);
        runS = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(runS);
    }
    state.counters["points"] = points;
    state.counters["floor_s"] = floorS;
    state.counters["run_s"] = runS;
    state.counters["ratio"] = runS / floorS;
}

void BM_VerificationRun_SimulatedModule(benchmark::State &state) {
    SimBench bench(1.0);
    if (!bench.Started() || bench.OpenModule(1) != 0) {
        state.SkipWithError("simulated bench not available");
        return;
    }
    // The program's own one-shot module measurement; only the calibrator is ideal.
    const auto programMeasurement = RunDev.measureChannels;
    bench.UseForRuns();
    RunDev.measureChannels = programMeasurement;
    SelectWholeRun();
    TimeVerificationRuns(state);
}
BENCHMARK(BM_VerificationRun_SimulatedModule)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

bool WaitForConnect() {
    const base::Deadline deadline = base::Deadline::afterMs(CONNECT_TIMEOUT_MS);
    while (RESET_NOW && !deadline.expired()) Delay(0.01);
    return !RESET_NOW;
}

void BM_VerificationRun_WholeStack(benchmark::State &state) {
    const base::testing::ScratchDir dir("qmb229-bench");
    if (dir.path().empty()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const std::string link = dir.file("gs08");
    auto qmbd = std::make_unique<qmbtest::QmbdProcess>(std::vector<std::string>{
        "--port", "0", "--state-dir", dir.file("eeprom"), "--gs08-link", link});
    const std::string address = qmbd->waitForLine("QMBD_ADDRESS=");
    if (address.empty() || qmbd->waitForLine("GS-08 link ").empty()) {
        state.SkipWithError("qmbd did not start");
        return;
    }
    setenv("QMBD_ADDRESS", address.c_str(), 1);
    setenv("GS08_PORT1", link.c_str(), 1);
    DEFS.comPortIndex = 0;
    RegisterDeviceParts();
    CURRENT_PAGE = AUTO_PAGE;
    if (RESETT(0) != 1 || !WaitForConnect() || !QMB_229_ONLINE || GS08ONLINE != 1) {
        state.SkipWithError("the station did not connect to the bench");
    } else {
        SelectWholeRun();
        TimeVerificationRuns(state);
    }
    if (Devices.switchOffCalibrator) Devices.switchOffCalibrator();
    if (Devices.switchOffModule) Devices.switchOffModule();
}
BENCHMARK(BM_VerificationRun_WholeStack)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char **argv) {
    static int runtimeArgc = 1;
    static char name[] = "qmb229_verify_bench";
    static char *runtimeArgv[] = {name, nullptr};
    if (InitUIRuntime(runtimeArgc, runtimeArgv) < 0 || LoadQmb229Panels() < 0) {
        std::fprintf(stderr, "qmb229_verify_bench: no UI run-time or panels\n");
        return 1;
    }
    UirtTestScriptPopups(true);  // a failure must not wait for an operator
    DefsRecord d{};
    StationPoints(d);
    d.version = DEFS_VERSION;
    DEFS = d;
    FillUirr();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CloseUIRuntime();
    return 0;
}
