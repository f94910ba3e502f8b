// The station's settable timing, in one record: how long the program waits for a worker, lets
// an instrument settle, or goes on trying a write. The program keeps these values; tests against
// the simulated bench (whose source settles and whose GS-08 answers at once, and where a burst of
// faults is counted in answers rather than time) set them short.
#pragma once

#include <atomic>

struct StationTiming {
    // How long a stop waits for a worker before it reports it and goes on (ms). Longer than an
    // adjustment test's stop, which a connect sequence waits for before it ends.
    std::atomic<int> workerStopWaitMs{45000};
    // How long StopTestThread waits for a running test before it reports it and returns (ms):
    // longer than the slowest driver's bounds after a stop request (interface test: one receive
    // block, then one send).
    std::atomic<int> testStopWaitMs{40000};
    // How long a driver waits for its worker after a stop request before it reports it and
    // ends the test (ms); the worker keeps the devices until it returns. Every step of the
    // calibrator tests ends within its own time-outs by then.
    std::atomic<int> testStopGraceMs{30000};
    // How long the interface test's driver waits for the sender once the receiver has ended
    // (ms): one send's time-out (8 s) and a margin, after which a sender still sending is
    // reported and the test fails.
    std::atomic<int> interfaceSenderGraceMs{13000};
    // A settled EEPROM write: how long it goes on starting steps, and its pauses after a fault:
    // the first one, doubled after every failed try up to the longest, all of them together
    // within their budget (ms).
    std::atomic<int> eepromWriteTriesMs{15000};
    std::atomic<int> eepromRetryFirstPauseMs{50};
    std::atomic<int> eepromRetryMaxPauseMs{1000};
    std::atomic<int> eepromRetryPauseBudgetMs{3000};
    // How long the GS-08 settles after its port is opened, before its configuration is read (s).
    std::atomic<double> calibratorOpenSettleS{0.3};
    // Runs: the pause after the calibrator takes its ranges, and the settling of the source
    // before each verification point and each calibration point (the first after a range
    // change, the next ones) is read (s).
    std::atomic<double> runSetupDelayS{0.1};
    std::atomic<double> verifyPointSettleS{0.3};
    std::atomic<double> calibrationFirstPointSettleS{0.3};
    std::atomic<double> calibrationNextPointSettleS{0.1};
    // Adjustment tests: how long the source settles before a test point is read (s).
    std::atomic<double> testPointSettleS{0.3};
};

extern StationTiming Timing;
