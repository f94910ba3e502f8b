// What every page asks before it touches a device: the flags of whatever holds the module and
// the calibrator, the program's close, and the log list of the station's own lines. The pages
// raise and lower them; this layer and every page read them.
//
// Flags shared between the UI thread and workers are atomics: one thread writes, another
// polls, and neither ever sees a torn or stale value.
#pragma once

#include <atomic>

extern std::atomic<int> RESET_NOW;       // the connect sequence runs
extern std::atomic<int> DO_CALLIBRATE;   // a calibration or verification run is active
extern std::atomic<int> EEPROM_WRITING;  // a Write (page 1, page 2, Write Ref.) runs
extern std::atomic<int> DO_GS_REC;       // calibrator (or reference) worker: request
extern std::atomic<int> GS_RECEIVE;      // calibrator (or reference) worker: running
// 1 while the serial number is being written: nothing else may use the module meanwhile.
extern std::atomic<int> SerialWriting;
// A test owns the module and the calibrator: raised by START_TEST before the dispatcher is
// scheduled (on the UI thread, where connect requests and runs are claimed too) and lowered
// by the driver at its end.
extern std::atomic<int> TestRunning;
// Test workers still on the pool. Normally 0 when the driver ends; a worker that did not end
// within its bound keeps the devices owned until it returns.
extern std::atomic<int> AdjustWorkersAlive;

// Raised by the close's first line.
extern std::atomic<int> CLOSING;
// The close was requested (a signal, the close box) or has begun: from then on nothing new
// starts (no worker, connect sequence, run or test), and no command of the pages reaches a
// device.
bool CloseBegun();

// The main-panel log list of the mode: 1 in user mode, else 0.
int MainLogList();
