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

// What a popup of a failed exchange with the crate says: when the connection to the crate
// server is gone (`code` says so, or the module's connection has closed meanwhile) the station
// is marked offline as above, and the text names the lost connection before `text`; else
// `text` as it is. Code 0 only looks at the connection.
std::string FailureText(int code, const std::string &text);
