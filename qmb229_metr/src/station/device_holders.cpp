#include "device_holders.h"

#include "redraw_request.h"
#include "station_flags.h"

#include "qmb229log/log_writers.h"
#include "uirt/uirt.h"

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
    TellDevicesReleased();
}
