// The QMB46 as the monitor skeleton's model: its module API, popup titles and policies.
#include <cstddef>

#include "QMB46API.h"
#include "monitor/monitor.h"
#include "qmb46metr.h"

// The single module descriptor: the skeleton gets it as the descriptor, and the worker also
// configures it directly.
QMB46HANDLE QMB46H;

namespace {

QMB46HANDLE* Module(void* d) { return static_cast<QMB46HANDLE*>(d); }

}  // namespace

void Qmb46SetupSkeleton() {
    MonitorModel m;
    m.moduleTypeId = QMB46_MODULE_ID;
    m.descriptor = &QMB46H;
    // Where the serial number lies inside the descriptor, so the skeleton can read it there.
    m.serialOffset = offsetof(QMB46HANDLE, serial);
    m.serialSize = sizeof QMB46H.serial;
    // Each lambda casts the skeleton's void* back to the descriptor and forwards the call to the
    // module API.
    m.init = [](void* d) { return QMB46_Init(Module(d)); };
    m.open = [](void* d, uint32_t address, uint16_t port, const char* crate, int slot) {
        return QMB46_Open(Module(d), address, port, crate, slot);
    };
    m.getConfig = [](void* d) { return QMB46_GetConfig(Module(d)); };
    m.close = [](void* d) { return QMB46_Close(Module(d)); };
    m.errorString = QMB46_GetErrorString;
    m.initFailedTitle = "Ошибка QMB_INIT!";
    m.openFailedTitle = "Ошибка QMB_INIT!";
    m.getConfigFailedTitle = nullptr;
    m.inUseOpen = InUseOpen::Fails;
    m.resetStopPollMs = 100;
    m.waitKind = WaitPanelKind::Plain;
    m.drawAll = DRAW_ALL;
    m.redrawAfterModuleClose = true;
    m.blankValues = BlankValues;
    m.acquisitionWorker = MeasureWorker;
    MonitorSetup(m);
}
