// The QMB136 as the monitor skeleton's model: its module API, popup titles and policies.
#include <cstddef>

#include "QMB136API.h"
#include "monitor/monitor.h"
#include "qmb136metr.h"

QMB136HANDLE hqmb136;
// Starts at 0, so no calibration is asked for until a reset, an entry to the measurement page or a
// settings change sets it.
std::atomic<int> NeedCbr{0};

namespace {

// The skeleton passes the descriptor as void*; this turns it back into the module handle.
QMB136HANDLE* Module(void* d) { return static_cast<QMB136HANDLE*>(d); }

}  // namespace

void Qmb136SetupSkeleton() {
    MonitorModel m;
    m.moduleTypeId = QMB136_MODULE_ID;
    m.descriptor = &hqmb136;
    // The offset and size let the skeleton find the serial number inside the descriptor it was
    // given.
    m.serialOffset = offsetof(QMB136HANDLE, serial);
    m.serialSize = sizeof hqmb136.serial;
    m.init = [](void* d) { return QMB136_Init(Module(d)); };
    m.open = [](void* d, uint32_t address, uint16_t port, const char* crate, int slot) {
        return QMB136_Open(Module(d), address, port, crate, slot);
    };
    m.getConfig = [](void* d) { return QMB136_GetConfig(Module(d)); };
    m.close = [](void* d) { return QMB136_Close(Module(d)); };
    m.errorString = QMB136_GetErrorString;
    m.initFailedTitle = "Ошибка QMB136_INIT!";
    m.openFailedTitle = "Ошибка QMB136_Open!";
    m.getConfigFailedTitle = "Ошибка QMB136_GetConfig!";
    m.inUseOpen = InUseOpen::GoesOn;
    m.resetStopPollMs = 10;
    m.waitKind = WaitPanelKind::Counted;
    m.drawAll = DrawAll;
    m.redrawAfterModuleClose = false;
    m.redrawAfterOpen = true;
    m.blankValues = BlankValues;
    // An accepted reset sets NeedCbr, so the worker's next start calibrates when a correction mode
    // is set.
    m.onResetAccepted = [] { NeedCbr = 1; };
    m.acquisitionWorker = MeasureWorker;
    MonitorSetup(m);
}
