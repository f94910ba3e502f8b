// The adjustment tests: what the four drivers share (the log, the start and end display, the
// hand-shake with their workers) and the drivers themselves.
#pragma once

#include "naladka.h"

#include "base/deadline.h"
#include "qmb229metrology/log_lines.h"
#include "uirt/uirt.h"

#include <atomic>
#include <string>
#include <vector>

// Log list of the adjustment page.
constexpr int ADJUST_LOG_LIST = 2;

// One worker of a test on the default thread pool, with its own end flag raised as its last
// act. The objects live as long as the program: a worker the driver gave up on may still
// return into one.
class TestWorker {
public:
    // Schedules fn; false when the pool refused it.
    bool Start(ThreadFunctionPtr fn);
    bool ended() const { return ended_; }
    // Waits for the end, keeping the UI alive, until `deadline`; once a stop request is seen,
    // at most stopGraceMs more. True when the worker has ended.
    bool WaitEnd(base::Deadline deadline, long stopGraceMs);
    // Forgets the pool id; a worker still running finishes on its own.
    void Release();

private:
    static int Entry(void *self);
    ThreadFunctionPtr fn_ = nullptr;
    std::atomic<bool> ended_{true};
    int id_ = 0;
};

// No deadline of its own: a wait that ends only with the worker or a stop request's grace.
base::Deadline NoDeadline();

extern std::atomic<int> TestResult;

void WriteTestLine(const LogLine &line);
void WriteTestLines(const std::vector<LogLine> &lines);
void WriteTestText(const std::string &text);
void WriteTestBlank();

// Yellow LED, buttons dimmed, the log cleared and the test's title line written.
void BeginTestUi(int test);
// The result's LED and end line, buttons and options enabled again.
void EndTestUi(int test, int result);

// The common driver: BeginTestUi, the worker on the pool, waiting (the UI kept alive; after
// a stop request at most a grace period), EndTestUi. Returns TestResult.
int RunTestWorker(int test, ThreadFunctionPtr worker);
// A driver's end: the result shown, then the devices given back (RESET and the rings enabled
// again once no worker is left).
void FinishTest(int test, int result);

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
// or used by a run, a reset, the serial-number writer or a test worker still on the pool.
// Tells the operator why not.
bool TestRefused(int test);
