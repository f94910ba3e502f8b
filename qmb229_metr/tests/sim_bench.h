// The station against an in-process crate server: the simulated QMB229 opened into the
// program's module record, an ideal calibrator (the module inputs sit at the source value,
// the voltmeter reads it exactly) and one-shot channel measurements through the module
// library. Lets the runs, the coefficient table and the viewer work on real EEPROM bytes.
#pragma once

#include "base/testing/scratch_dir.h"
#include "qmb229metrology/jobs.h"
#include "qmbd/server.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SimBench {
public:
    // Starts a server on the default bench with its own state directory.
    explicit SimBench(double speed = 4.0);
    ~SimBench();

    // Opens slot 1 ("M1") or 3 ("M3") of crate R3-0001 into QMB229, marks module and
    // calibrator online and reads the coefficient sets. 0 or the library's code.
    int OpenModule(int slot);
    // The module's EEPROM as the simulator keeps it.
    std::vector<uint8_t> Eeprom(int slot) const;
    qmbd::Server &server() { return *server_; }
    // Whether the server came up, and why not.
    bool Started() const { return started_; }
    const std::string &StartError() const { return startError_; }

    // Wires RunDev to the ideal calibrator and the module library.
    void UseForRuns();

    // Counters and fault switches of the simulated devices (any thread).
    static std::atomic<int> measureCalls;
    static std::atomic<int> lastMeasuredRange;
    static std::atomic<int>
        failMeterAfter;  // -1 never; else readMeter fails once that many succeeded
    static std::atomic<int> meterReads;
    static std::atomic<int>
        failSourceAfter;  // -1 never; else setSource fails once that many succeeded
    static std::atomic<int> sourceSets;
    // -1 never; else a measurement of a job on this range first waits (60 s at most) for the
    // run's stop request, so a test stops a run at a known point whatever the machine's load.
    static std::atomic<int> holdRangeUntilStop;

private:
    base::testing::ScratchDir stateDir_;  // outlives the server
    bool started_ = false;
    std::string startError_;
    std::unique_ptr<qmbd::Server> server_;
};
