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

// Everything that holds the module and the calibrator, in the order a refusal names them: the
// one list every refusal and every "owned by a run" question reads.
enum HolderKind {
    CONNECTING,  // the connect sequence: it closes and reopens the devices
    RUN,         // a run, a write or a test: it owns both devices until it ends
    CALIBRATOR,  // a calibrator worker: it holds the calibrator only
};
struct Holder {
    HolderKind kind;
    bool (*holds)();
    const char *name;
};
const Holder kHolders[] = {
    {CONNECTING, [] { return RESET_NOW != 0; }, "подключение (RESET)"},
    {RUN, [] { return DO_CALLIBRATE != 0; }, "калибровка или поверка"},
    {RUN, [] { return EEPROM_WRITING != 0; }, "запись в EEPROM модуля"},
    // The serial write runs on the UI thread but pauses in it, where a click could start another
    // write on the same module.
    {RUN, [] { return SerialWriting != 0; }, "запись серийного номера"},
    {RUN, [] { return TestRunning != 0; }, "тест на странице «Наладка»"},
    // A test's worker its driver gave up on: it holds both devices until it returns.
    {RUN, [] { return AdjustWorkersAlive > 0; }, "поток теста «Наладки», не завершившийся вовремя"},
    {CALIBRATOR, CalibratorWorkerActive,
     "приём GS-08 (страница «Мультиметр» или панель опорного напряжения)"},
};

void StartMultimeterWorkersIfShown(void *) {
    if (CURRENT_PAGE == MULT_PAGE) StartMultimeterWorkers();
}

}  // namespace

bool CalibratorWorkerActive() { return DO_GS_REC || GS_RECEIVE; }

bool DevicesOwnedByRun() {
    for (const Holder &h : kHolders)
        if (h.kind == RUN && h.holds()) return true;
    return false;
}

const char *DevicesHolder(bool calibratorToo) {
    for (const Holder &h : kHolders)
        if ((h.kind != CALIBRATOR || calibratorToo) && h.holds()) return h.name;
    return nullptr;
}

std::string HeldText(const char *holder) {
    return LineF("Модуль занят: его использует %s. Дождитесь окончания.", holder);
}

bool RefusedWhileHeld(bool calibratorToo) {
    const char *holder = DevicesHolder(calibratorToo);
    if (!holder) return false;
    MessagePopup("Внимание", HeldText(holder).c_str());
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
