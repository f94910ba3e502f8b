#include "qmb229metr_run_guard.h"

#include "naladka.h"
#include "qmb229metr_ids.h"
#include "qmb229metr_state.h"
#include "qmb229metr_workers.h"
#include "qmb229settings/PREF_229_file.h"
#include "serial_number.h"

#include "qmb229log/log_writers.h"
#include "uirt/uirt.h"

#include <string>

namespace {

void StartMultimeterWorkersIfShown(void *) {
    if (CURRENT_PAGE == MULT_PAGE) StartMultimeterWorkers();
}

}  // namespace

bool CalibratorWorkerActive() { return DO_GS_REC || GS_RECEIVE; }

bool DevicesOwnedByRun() {
    return DO_CALLIBRATE || EEPROM_WRITING || SerialWriting || TestRunning ||
           AdjustWorkersAlive > 0;
}

const char *DevicesHolder(bool calibratorToo) {
    if (RESET_NOW) return "подключение (RESET)";
    if (DO_CALLIBRATE) return "калибровка или поверка";
    if (EEPROM_WRITING) return "запись в EEPROM модуля";
    // The serial write runs on the UI thread but pauses in it, where a click could start another
    // write on the same module.
    if (SerialWriting) return "запись серийного номера";
    if (TestRunning) return "тест на странице «Наладка»";
    // A test's worker its driver gave up on: it holds both devices until it returns.
    if (AdjustWorkersAlive > 0) return "поток теста «Наладки», не завершившийся вовремя";
    if (calibratorToo && CalibratorWorkerActive())
        return "приём GS-08 (страница «Мультиметр» или панель опорного напряжения)";
    return nullptr;
}

bool RefusedWhileHeld(bool calibratorToo) {
    const char *holder = DevicesHolder(calibratorToo);
    if (!holder) return false;
    const std::string text = LineF("Модуль занят: его использует %s. Дождитесь окончания.", holder);
    MessagePopup("Внимание", text.c_str());
    return true;
}

bool ClaimDevicesForRun(std::atomic<int> &runFlag) {
    if (CloseBegun() || DevicesOwnedByRun() || RESET_NOW || CalibratorWorkerActive()) return false;
    int idle = 0;
    return runFlag.compare_exchange_strong(idle, 1);
}

void ReleaseDevicesAfterRun(std::atomic<int> &runFlag) {
    runFlag = 0;
    PostDeferredCall(StartMultimeterWorkersIfShown, nullptr);
}

void StartMultimeterWorkers() {
    if (CloseBegun() || DevicesOwnedByRun() || RESET_NOW) return;
    if (QMB_229_ONLINE && !QMB_229_DOGENERATE && !QMB_229_GENERATE && Devices.moduleRecvWorker) {
        WRLINMES(0, LOG_TIME, "START QMB229");
        StartWorker(Devices.moduleRecvWorker, QMB_229_DOGENERATE, QMB229_RECV_THREAD_HANDLE);
    }
    if (DEFS.useCalibrator && GS08ONLINE == 1 && !CalibratorWorkerActive() &&
        Devices.calibratorRecvWorker) {
        WRLINMES(0, LOG_TIME, "START GS-08");
        StartWorker(Devices.calibratorRecvWorker, DO_GS_REC, GS_RECV_THREAD_HANDLE);
    }
}
