// The acquisition worker's one failure exit.
#include "monitor/monitor.h"
#include "monitor_internal.h"

bool MonitorConnectionLost(int code) {
    return code == QMB_E_DISCONNECTED || code == QMB_E_NOT_OPEN || code == QMB_E_CONNECT;
}

int MonitorAcquisitionFailed(const char* title, int code, bool waitShown) {
    if (waitShown) HideWait();
    if (MonitorConnectionLost(code)) CrateOnline = 0;
    QmbClose();
    // Before the popup: it waits for the operator, and the panel must say what is closed.
    MonitorRedraw();
    if (title) ShowLibraryError(title, MonitorModelInUse().errorString(code));
    QmbBusy = 0;
    return 0;
}
