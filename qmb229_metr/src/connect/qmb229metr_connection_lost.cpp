#include "qmb229metr_connection_lost.h"

#include "QMB_229_FUN.h"
#include "gs08_control.h"
#include "qmb229metr.h"
#include "qmb229metr_ids.h"
#include "qmb229metr_state.h"
#include "qmb229settings/PREF_229_file.h"

#include "base/deadline.h"
#include "qmb229log/log_writers.h"
#include "uirt/uirt.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// How long a hung-up calibrator line lets the module's connection close with it: the client
// sees the server's end of the socket a moment after the line.
constexpr int LINK_SETTLE_MS = 1000;
constexpr int LINK_SETTLE_POLL_MS = 10;

std::atomic<int> redrawPosted{0};

void RedrawOffline(void *) {
    redrawPosted = 0;
    RFHAllMee();
}

// The three LEDs as the flags now say, at once: the controls they dim follow on the UI thread.
void ShowLinkLeds() {
    SetCtrlVal(panelHandle, PANEL_GS08_LED, DEFS.useCalibrator && GS08ONLINE ? 1 : 0);
    SetCtrlVal(panelHandle, PANEL_QMB_LED, QMBONLINE ? 1 : 0);
    SetCtrlVal(panelHandle, PANEL_QMB229_LED, QMB_229_ONLINE ? 1 : 0);
    if (!redrawPosted.exchange(1)) PostDeferredCall(RedrawOffline, nullptr);
}

bool ModuleConnectionClosed() {
    return QMB229.opened && QMB_IsOpened(&QMB229.crate) == QMB_E_NOT_OPEN;
}

// A hung-up line is waited on once: a calibrator alone unplugged costs the moment only once.
std::atomic<bool> settledForHangUp{false};

bool CrateServerLost(int code, bool calibratorHungUp) {
    if (ConnectionLost(code) || ModuleConnectionClosed()) return true;
    if (!calibratorHungUp || !QMB229.opened || settledForHangUp.exchange(true)) return false;
    const base::Deadline deadline = base::Deadline::afterMs(LINK_SETTLE_MS);
    while (!deadline.expired()) {
        if (ModuleConnectionClosed()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(LINK_SETTLE_POLL_MS));
    }
    return false;
}

}  // namespace

LostLinks CheckLinks(int code) {
    LostLinks lost;
    lost.calibrator = CalibratorLinkHungUp();
    if (!lost.calibrator) settledForHangUp = false;
    lost.crateServer = CrateServerLost(code, lost.calibrator);
    // Each lost link is marked once: its LEDs off first, then its line in the log.
    const bool crateNoted =
        lost.crateServer && (QMB_229_ONLINE.exchange(0) | QMBONLINE.exchange(0));
    const bool calibratorNoted = lost.calibrator && GS08ONLINE.exchange(0);
    if (crateNoted || calibratorNoted) ShowLinkLeds();
    if (crateNoted)
        WRLINMES(MainLogList(), LOG_TIME, "CONNECTION TO THE CRATE SERVER LOST: PRESS RESET");
    if (calibratorNoted)
        WRLINMES(MainLogList(), LOG_TIME, "CONNECTION TO THE GS-08 CALIBRATOR LOST: PRESS RESET");
    return lost;
}

std::string LostLinksText(const LostLinks &lost) {
    std::string text;
    if (lost.crateServer) text += std::string(CRATE_SERVER_LOST_TEXT) + "\n";
    if (lost.calibrator) text += std::string(CALIBRATOR_LOST_TEXT) + "\n";
    return text;
}

std::string FailureText(int code, const std::string &text) {
    return LostLinksText(CheckLinks(code)) + text;
}
