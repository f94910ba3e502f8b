// The one look at the station's two links after a failure, and the one failure report built on
// it. A lost link shows as offline at once, as after a connect sequence that found nothing:
// its LEDs off and its controls dimmed until the next RESET.
#pragma once

#include <string>

// What a popup or a log says of each lost link.
constexpr const char *CRATE_SERVER_LOST_TEXT =
    "Связь с сервером крейтов (qmbd) потеряна: нажмите RESET, когда сервер снова работает.";
constexpr const char *CALIBRATOR_LOST_TEXT =
    "Связь с калибратором GS-08 потеряна: нажмите RESET, когда он снова подключён.";

// The links a failure found gone.
struct LostLinks {
    bool crateServer = false;  // the crate server's connection (crate and module)
    bool calibrator = false;   // the GS-08's serial line
    bool any() const { return crateServer || calibrator; }
};

// The one lost-link query, after any failure (`code` of the failing exchange, 0 when there is
// none), from any thread. Looks at both links without an exchange: the code, the module's
// connection, the calibrator's line. Each link found gone marks the station offline and turns
// its LEDs off before returning, so a popup that follows never shows a green LED over a dead
// link; the log names each lost link once. When the calibrator's line hung up with the module's
// connection still open (qmbd serves both), the connection is given a short bounded moment to
// be seen closed too.
LostLinks CheckLinks(int code = 0);

// The names of the lost links, one line each, as a popup shows them ("" when none).
std::string LostLinksText(const LostLinks &lost);

// The one failure report: CheckLinks (code 0 only looks at the links), then `text` after the
// name of each lost link, crate server first.
std::string FailureText(int code, const std::string &text);
