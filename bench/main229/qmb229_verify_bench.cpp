// A whole verification run (both references, all eight ranges, eight channels, five points per
// range as the station's settings have them) against the simulated QMB229 at its real sample
// rate, with an ideal calibrator. The floor is what the run must wait by design: the set-up
// delay, the settling delay of every point and the time the module needs to deliver the sample
// sets of every one-shot measurement (10 words per channel). "ratio" = run time / floor; 1
// means no time lost.
#include <benchmark/benchmark.h>

#include "PREF_229_file.h"
#include "PREF_229_record.h"
#include "qmb229metr.h"
#include "qmb229metr_ids.h"
#include "qmb229metr_jobs.h"
#include "qmb229metr_run_devices.h"
#include "qmb229metr_runs.h"
#include "qmb229metr_state.h"
#include "sim_bench.h"

#include "log_writers.h"
#include "uirt/uirt.h"
#include "uirt/uirt_test.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr int POINTS_PER_RANGE = 5;
constexpr double SETUP_DELAY_S = 0.1;
constexpr double POINT_SETTLE_S = 0.3;
constexpr double SETS_PER_MEASUREMENT = 5.0;  // 10 words per channel, two words a value
constexpr double SETS_PER_SECOND = 50.0;      // 8-channel mode at the real rate
constexpr int REFERENCES = 2;

void StationPoints(DefsRecord &d)
{
    for (int r = 0; r < RANGES; ++r) {
        const double lo = MIN_RANGES[r], hi = MAX_RANGES[r];
        for (int j = 0; j < POINTS_PER_RANGE; ++j)
            d.points[r][j] = lo + j * (hi - lo) / (POINTS_PER_RANGE - 1);
        d.pointCount[r] = POINTS_PER_RANGE;
        d.classValue[r] = 0.1;
        d.moduleDigits[r] = 4;
    }
    for (int &p : d.meterDigits)
        p = 4;
    d.errorDigits = 3;
    d.errorType = 0;
    d.useCalibrator = 1;
}

void BM_FullVerificationRun(benchmark::State &state)
{
    SimBench bench(1.0);
    if (!bench.Started() || bench.OpenModule(1) != 0) {
        state.SkipWithError("simulated bench not available");
        return;
    }
    // The program's own one-shot module measurement; only the calibrator is ideal.
    const auto programMeasurement = RunDev.measureChannels;
    bench.UseForRuns();
    RunDev.measureChannels = programMeasurement;
    RFHAllMee();
    SetCtrlIndex(AUTO_TAB, AUTO_TAB_CH_SEL, 8);
    SetCtrlIndex(AUTO_TAB, AUTO_TAB_Range_ch1_0, 8);
    SetCtrlIndex(AUTO_TAB, AUTO_TAB_REF_SELECT, 2);
    JobGenerator();

    const int points = REFERENCES * RANGES * POINTS_PER_RANGE;
    const double floorS = SETUP_DELAY_S + points * (POINT_SETTLE_S + SETS_PER_MEASUREMENT / SETS_PER_SECOND);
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
    // The same floor for a measurement that waits for twice the sample sets: what the run's
    // one-shot routine asks the module for today.
    const double floorDoubleS = SETUP_DELAY_S + points * (POINT_SETTLE_S + 2 * SETS_PER_MEASUREMENT / SETS_PER_SECOND);
    state.counters["ratio_double_sets"] = runS / floorDoubleS;
}
BENCHMARK(BM_FullVerificationRun)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    static int runtimeArgc = 1;
    static char name[] = "qmb229_verify_bench";
    static char *runtimeArgv[] = {name, nullptr};
    if (InitUIRuntime(runtimeArgc, runtimeArgv) < 0 || LoadQmb229Panels() < 0) {
        std::fprintf(stderr, "qmb229_verify_bench: no UI run-time or panels\n");
        return 1;
    }
    UirtTestScriptPopups(true); // a failure must not wait for an operator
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
