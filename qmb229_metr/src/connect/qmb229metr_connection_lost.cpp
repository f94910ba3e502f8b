#include "qmb229metr_connection_lost.h"

#include "QMB_229_FUN.h"
#include "gs08_control.h"
#include "qmb229metr.h"
#include "qmb229metr_state.h"

#include "qmb229log/log_writers.h"
#include "uirt/uirt.h"

#include <atomic>

namespace {

std::atomic<int> redrawPosted{0}, calibratorRedrawPosted{0};

void ShowOffline(void *) {
    redrawPosted = 0;
    WRLINMES(MainLogList(), LOG_TIME, "CONNECTION TO THE CRATE SERVER LOST: PRESS RESET");
    RFHAllMee();
}

void ShowCalibratorOffline(void *) {
    calibratorRedrawPosted = 0;
    WRLINMES(MainLogList(), LOG_TIME, "CONNECTION TO THE GS-08 CALIBRATOR LOST: PRESS RESET");
    RFHAllMee();
}

}  // namespace

bool NoteIfModuleConnectionLost() {
    if (!QMB_229_ONLINE || !QMB229.opened) return false;
    if (QMB_IsOpened(&QMB229.crate) != QMB_E_NOT_OPEN) return false;
    return NoteConnectionLost(QMB_E_DISCONNECTED);
}

std::string FailureText(int code, const std::string &text) {
    // The exchange that failed may have met the loss first (its code), or a step before it
    // (the calibrator on the same bench) did and the module's connection has closed since.
    bool lost = NoteConnectionLost(code);
    if (!lost && QMB229.opened && QMB_IsOpened(&QMB229.crate) == QMB_E_NOT_OPEN)
        lost = NoteConnectionLost(QMB_E_DISCONNECTED);
    std::string shown = text;
    // A failure may also be the calibrator's (a run, a test), or the calibrator may have gone
    // with the server on the same bench: its lost link is named too.
    if (NoteIfCalibratorLinkLost() || (CalibratorLinkHungUp() && !GS08ONLINE))
        shown = CALIBRATOR_LINK_LOST_TEXT + ("\n" + shown);
    if (lost)
        shown =
            "Связь с сервером крейтов (qmbd) потеряна: нажмите RESET, когда сервер снова "
            "работает.\n" +
            shown;
    return shown;
}

bool NoteIfCalibratorLinkLost() {
    if (!CalibratorLinkHungUp()) return false;
    // Noted once: the LED goes off and the log names the link from the first failure on.
    if (!GS08ONLINE.exchange(0)) return false;
    if (!calibratorRedrawPosted.exchange(1)) PostDeferredCall(ShowCalibratorOffline, nullptr);
    return true;
}

bool NoteConnectionLost(int code) {
    if (!ConnectionLost(code)) return false;
    QMB_229_ONLINE = 0;
    QMBONLINE = 0;
    if (!redrawPosted.exchange(1)) PostDeferredCall(ShowOffline, nullptr);
    return true;
}
