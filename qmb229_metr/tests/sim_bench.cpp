/*
 * Runs the program's run code against a simulated bench. SimBench starts a bench server with a
 * fixed input source, and UseForRuns swaps the RunDev entries for an ideal source and meter that
 * set and read that source exactly. The measurement entry still goes through the program's own
 * one. Static atomic counters record calls, and their thresholds let a test make the source or
 * meter fail after N calls, or hold one range's measurement until a stop. The constructor saves
 * RunDev and resets the counters, OpenModule connects the module, and the destructor closes it and
 * restores the saved entries.
 */
#include "sim_bench.h"

#include "qmb229metr_coeffs.h"
#include "qmb229metr_run_devices.h"
#include "qmb229metr_state.h"

#include "base/deadline.h"
#include "qmb229_sim.h"
#include "qmbd/bench.h"
#include "qmbd/sim.h"

#include <chrono>
#include <cstring>
#include <thread>

// For the thresholds and the held range, -1 means off.
std::atomic<int> SimBench::measureCalls{0};
std::atomic<int> SimBench::lastMeasuredRange{-1};
std::atomic<int> SimBench::failMeterAfter{-1};
std::atomic<int> SimBench::meterReads{0};
std::atomic<int> SimBench::failSourceAfter{-1};
std::atomic<int> SimBench::sourceSets{0};
std::atomic<int> SimBench::holdRangeUntilStop{-1};

namespace {

constexpr const char *kCrate = "R3-0001";
// One source is shared by the functions below and replaced by each new SimBench.
std::shared_ptr<qmbd::FixedSource> Source;
RunDevices Saved;  // the program's own entries, back after each test

int PrepareIdealCalibrator() { return 0; }

// With failSourceAfter at 2, the first two sets succeed, and the third returns -1 without
// counting.
int SetIdealSource(double mV) {
    int after = SimBench::failSourceAfter.load();
    if (after >= 0 && SimBench::sourceSets.load() >= after) return -1;
    ++SimBench::sourceSets;
    Source->set(mV);
    return 0;
}

int ReadIdealMeter(double *mV) {
    int after = SimBench::failMeterAfter.load();
    if (after >= 0 && SimBench::meterReads.load() >= after) return -1;
    ++SimBench::meterReads;
    *mV = Source->millivolts();
    return 0;
}

// The program's own one-shot measurement through the module library, counted.
int MeasureWithModule(const AutoJob &job, int useFactoryCoeffs, int reference, double mV[8]) {
    ++SimBench::measureCalls;
    SimBench::lastMeasuredRange = job.range;
    // A held range polls every 5 ms until the stop flag is set, or until 60 s pass, and then
    // measures anyway.
    if (job.range == SimBench::holdRangeUntilStop.load()) {
        const base::Deadline deadline = base::Deadline::afterMs(60000);
        while (!NEED_TO_STOP_ATO_PROCESS && !deadline.expired())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Saved.measureChannels(job, useFactoryCoeffs, reference, mV);
}

}  // namespace

SimBench::SimBench(double speed) {
    qmbd::ServerOptions options;
    // Port 0 leaves the choice of port to the server; OpenModule reads the chosen port back.
    options.port = 0;
    options.stateDir = stateDir_.path();
    options.speed = speed;
    server_ = std::make_unique<qmbd::Server>(qmbd::defaultBench(), options);
    // A failed start is kept in started_ and startError_ and does not throw.
    started_ = server_->start(&startError_);
    Source = std::make_shared<qmbd::FixedSource>(0.0);
    server_->context()->setInputSource(Source);
    // RunDev is saved before any UseForRuns, so the destructor restores the program's own entries.
    Saved = RunDev;
    measureCalls = 0;
    lastMeasuredRange = -1;
    failMeterAfter = -1;
    meterReads = 0;
    failSourceAfter = -1;
    sourceSets = 0;
    holdRangeUntilStop = -1;
}

SimBench::~SimBench() {
    // The module is closed only when it was marked online.
    if (QMB_229_ONLINE) QMB229_Close(&QMB229);
    QMB_229_ONLINE = 0;
    GS08ONLINE = 0;
    RunDev = Saved;
    server_.reset();
}

int SimBench::OpenModule(int slot) {
    // The module record is zeroed before QMB229_Init.
    std::memset(&QMB229, 0, sizeof QMB229);
    int rc = QMB229_Init(&QMB229);
    if (rc < 0) return rc;
    rc = QMB229_Open(&QMB229, 0x7F000001u, server_->port(), kCrate, slot, "QMB229.bio");
    if (rc < 0) return rc;
    QMB_229_ONLINE = 1;
    GS08ONLINE = 1;
    // The 2V5 coefficient set is read only for a nonzero module type; the 5V0 set is read for
    // every type.
    if (QMB229.moduleType != 0 && (rc = ReadFabricCoeffs(COEFF_SET_2V5)) < 0) return rc;
    return ReadFabricCoeffs(COEFF_SET_5V0);
}

std::vector<uint8_t> SimBench::Eeprom(int slot) const {
    auto sim = server_->moduleAs<qmbd::Qmb229Sim>(kCrate, slot);
    // When no module is found at the slot, the result is an empty vector.
    return sim ? sim->eeprom() : std::vector<uint8_t>();
}

void SimBench::UseForRuns() {
    RunDev.prepareCalibrator = PrepareIdealCalibrator;
    RunDev.setSource = SetIdealSource;
    RunDev.readMeter = ReadIdealMeter;
    RunDev.measureChannels = MeasureWithModule;
}
