// Who holds the module and the calibrator: a run, a write, a test, the connect sequence or a
// calibrator worker. Every page asks here before it touches a device.
#pragma once

#include <atomic>
#include <string>

// A calibrator worker (the multimeter page's or the reference panel's) is asked for or runs.
bool CalibratorWorkerActive();

// A run (its flag DO_CALLIBRATE for page 1, TestRunning for the adjustment tests, and any
// adjustment test worker still on the pool), the serial-number write or an EEPROM write owns
// the module and the calibrator.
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

// Gives the devices back at a run's end (from any thread), and says so (TellDevicesReleased).
void ReleaseDevicesAfterRun(std::atomic<int> &runFlag);
