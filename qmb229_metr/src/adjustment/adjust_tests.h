// The adjustment tests: what the four drivers share (the log, the start and end display, the
// hand-shake with their workers) and the drivers themselves.
#pragma once

#include "naladka.h"

#include "qmb229metrology/log_lines.h"
#include "uirt/uirt.h"

#include <atomic>
#include <string>
#include <vector>

// Log list of the adjustment page.
constexpr int ADJUST_LOG_LIST = 2;

// Hand-shake between a driver and its workers (TestWorkerState).
enum {
    WORKER_RUNNING = 0,
    WORKER_DONE = 1,  // the (receiving) worker has finished
    SENDER_STOP = 2,  // the interface test's sender is asked to stop
    SENDER_DONE = 3,  // the sender has finished
};
extern std::atomic<int> TestWorkerState;
extern std::atomic<int> TestResult;

void WriteTestLine(const LogLine &line);
void WriteTestLines(const std::vector<LogLine> &lines);
void WriteTestText(const std::string &text);
void WriteTestBlank();

// Yellow LED, buttons dimmed, the log cleared and the test's title line written.
void BeginTestUi(int test);
// The result's LED and end line, buttons and options enabled again.
void EndTestUi(int test, int result);

// The common driver: BeginTestUi, the worker on the pool, waiting (the UI kept alive),
// EndTestUi. Returns TestResult.
int RunTestWorker(int test, ThreadFunctionPtr worker);

// Runs the driver of SelectedTest; any other value does nothing.
int TestDispatcher(void *unused);

// The drivers, by test index 0..3.
int RunInterfaceTest();
int RunChannelsTest();
int RunCalibrationTest();
int RunCalibrationCheck();

// A test is scheduled or runs (its dispatcher has not completed).
bool TestActive();

// Whether the module and (for tests 2 and 3) the calibrator are free for a test: not open,
// or used by a run or a reset. Tells the operator why not.
bool TestRefused(int test);
