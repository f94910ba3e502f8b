// Adjustment test framework: the state the tests share with the rest of the program, the
// test buttons and LEDs, and the stop of a running test.
#pragma once

#include "station_flags.h"

#include <atomic>

constexpr int ADJUSTMENT_TESTS = 4;

extern std::atomic<int> IsEscPressed;      // stop request of the adjustment tests
extern std::atomic<int> SelectedTest;      // 0..3, 4 = none
extern std::atomic<int> TestDispatcherId;  // thread-pool id of the dispatcher, 0 = none

// A test's dispatcher, its driver or any of its workers is still alive: the test uses the
// module and the calibrator until this is false.
bool AdjustTestAlive();

// state 0 off; 1 passed (green), 2 failed (red), 3 running (yellow).
void SetTestLed(int test, int state);
void ClearAllTestLeds();
// The calibrator is open and in use: no test drives one whose controls the options hide.
bool CalibratorUsable();
// enable 0 dims the four test buttons and their ticks; 1 enables the buttons (the
// calibrator tests only with the calibrator open).
void ControlNaladkaButtons(int enable);
// Leaving the adjustment page (page 3): asks a running test to stop and waits for it, at
// most Timing.testStopWaitMs; a test still running then is reported in the log and a popup, and
// keeps the devices until it ends. False when it has not ended (reported).
bool StopTestThread(int page);
