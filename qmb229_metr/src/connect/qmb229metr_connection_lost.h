// A lost crate server shows as offline at once, as after a connect sequence that found no
// crate: crate and module LEDs off, the module's controls dimmed, until the next RESET.
#pragma once

#include <string>

// True when `code` says the connection to the crate server is gone; the station is then
// marked offline (from any thread: the controls are redrawn on the UI thread).
bool NoteConnectionLost(int code);

// True when the module was open and its connection has gone since (the server closed it or
// died), with the station then marked offline. Costs no exchange, so a worker whose last failure
// was the calibrator's can ask whether the crate server went with it.
bool NoteIfModuleConnectionLost();

// What a popup names when the calibrator's link is gone.
constexpr const char *CALIBRATOR_LINK_LOST_TEXT =
    "Связь с калибратором GS-08 потеряна: нажмите RESET, когда он снова подключён.";

// True when the calibrator was in use and its serial line has hung up since; the station then
// marks the calibrator offline (GS-08 LED off, the lost link in the log, from any thread).
// Costs no exchange, so any failure may ask. False when already noted.
bool NoteIfCalibratorLinkLost();

// What a popup of a failed exchange with the crate says: when the connection to the crate
// server is gone (`code` says so, or the module's connection has closed meanwhile) the station
// is marked offline as above, and the text names the lost connection before `text`; else
// `text` as it is. Code 0 only looks at the connection. A calibrator whose link has gone (see
// NoteIfCalibratorLinkLost) is named too, after the crate server.
std::string FailureText(int code, const std::string &text);
