// A run owns the module and the calibrator. While a calibration, verification or adjustment
// test run is active, no acquisition worker, connect sequence, reference measurement or
// second run may touch either device; the multimeter page's workers wait for the run's end.
#pragma once

#include <atomic>
#include <string>

// A calibrator worker (the multimeter page's or the reference panel's) is asked for or runs.
bool CalibratorWorkerActive();

// A run (its flag DO_CALLIBRATE for page 1, TestRunning for the adjustment tests, and any
// adjustment test worker still on the pool) or an EEPROM write owns the module and the
// calibrator.
bool DevicesOwnedByRun();

// What holds the module now (and, with calibratorToo, the calibrator), named as a refusal
// names it; nullptr when nothing does.
const char *DevicesHolder(bool calibratorToo);
// The refusal's text that names a holder.
std::string HeldText(const char *holder);
// A popup that names what holds the devices (see DevicesHolder); false when nothing does.
bool RefusedWhileHeld(bool calibratorToo);

// Claims both devices for a run by raising runFlag. Refused (false, runFlag untouched) while
// another run owns them, a connect sequence runs or a calibrator worker runs. Call on the
// UI thread, where every claim and every connect request is made.
bool ClaimDevicesForRun(std::atomic<int> &runFlag);

// Gives the devices back at a run's end (from any thread): the multimeter page's workers
// start again on the UI thread if that page is then shown.
void ReleaseDevicesAfterRun(std::atomic<int> &runFlag);

// Starts the workers of the multimeter page that are not running yet: the module worker with
// an open module, the calibrator worker with the calibrator in use and open. Nothing starts
// while a run owns the devices or a connect sequence runs.
void StartMultimeterWorkers();
