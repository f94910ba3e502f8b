// Who may use the module: a test, a run, a reset and the serial-number writer exclude each other.
#include "adjust_tests.h"

#include "qmb229metr_run_guard.h"
#include "qmb229metr_state.h"

#include "uirt/uirt.h"

bool TestRefused(int test) {
    if (!QMB_229_ONLINE) {
        MessagePopup("ВНИМАНИЕ!!!", "Модуль QMB-229 не подключён!");
        return true;
    }
    // A worker of an earlier test that did not stop in time, the serial-number write, ...
    if (RefusedWhileHeld(false)) return true;
    if (test >= 2 && !CalibratorUsable()) {
        MessagePopup("ВНИМАНИЕ!!!", "Калибратор GS-08 не подключён!");
        return true;
    }
    return false;
}
