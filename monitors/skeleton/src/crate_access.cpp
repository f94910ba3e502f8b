// Crates, the slot list of the program's model, and the one module: open and close.
#include <cstdio>
#include <cstring>

#include "monitor/monitor.h"
#include "monitor_internal.h"

namespace {

constexpr uint16_t CONTROL_CHANNEL = 0;

// A serial fills at most its 16 bytes; never read past them.
void CopySerial(char (&to)[QMB_SERIAL_SIZE], const char* from) {
    std::memset(to, 0, sizeof to);
    std::memcpy(to, from, strnlen(from, QMB_SERIAL_SIZE));
}

// Opens the crate record on `serial` ("" = the server's first crate and its control queries).
int OpenCrateRecord(const char* serial) {
    int rc = QMB_Init(&hqmb);
    if (rc != QMB_OK) return rc;
    hqmb.channel = CONTROL_CHANNEL;
    CopySerial(hqmb.crateSerial, serial);
    return QMB_Open(&hqmb);
}

bool ChosenCrateValid() { return CurrCrate >= 0 && CurrCrate < QMB_MAX_CRATES; }

}  // namespace

void ShowLibraryError(const char* title, const char* text) {
    std::snprintf(Error_String, sizeof Error_String, "%s", text ? text : "");
    MessagePopup(title, Error_String);
}

void GetQMBCrates() {
    int rc = OpenCrateRecord("");
    if (rc != QMB_OK) {
        // No crate server: silent, the table keeps the previous scan.
        QMB_Close(&hqmb);
        return;
    }
    rc = QMB_GetCrates(&hqmb, QmbCrates);
    if (rc != QMB_OK) ShowLibraryError("Ошибка QMB_GetCrates!", QMB_GetErrorString(rc));
    CurrCrate = 0;
    QMB_Close(&hqmb);
}

void GetSlotsFromCrate() {
    QmbCnt = 0;
    if (!ChosenCrateValid()) return;
    int rc = OpenCrateRecord(QmbCrates[CurrCrate]);
    if (rc != QMB_OK && rc != QMB_E_IN_USE) {
        ShowLibraryError("Ошибка QMB_OPEN!", QMB_GetErrorString(rc));
        QMB_Close(&hqmb);
        CrateOnline = 0;  // not found now, whatever an earlier scan found
        return;
    }
    // -10 on a crate open: opened, but shared with another client; its lists still answer.
    CrateOnline = 1;
    uint16_t ids[QMB_SLOTS] = {};
    rc = QMB_GetCrateModules(&hqmb, ids);
    if (rc == QMB_OK) {
        const uint16_t wanted = MonitorModelInUse().moduleTypeId;
        for (int slot = 0; slot < QMB_SLOTS; ++slot)
            if (ids[slot] == wanted) QmbModules[QmbCnt++] = slot + 1;
    } else if (rc == QMB_E_IN_USE) {
        ShowLibraryError("MODULE IN USE, do not Afraid!", QMB_GetErrorString(rc));
    } else {
        ShowLibraryError("Ошибка QMB_GetCrateModules!", QMB_GetErrorString(rc));
    }
    QMB_Close(&hqmb);
}

void QmbOpen() {
    const MonitorModel& m = MonitorModelInUse();
    if (!ChosenCrateValid() || CurSlot < 0 || CurSlot >= QmbCnt) {
        QmbOnline = 0;
        return;
    }
    res = m.init(m.descriptor);
    if (res != 0) {
        ShowLibraryError(m.initFailedTitle, m.errorString(res));
        QmbOnline = 0;
        return;  // nothing is opened on a descriptor that did not initialise
    }
    char serial[QMB_SERIAL_SIZE];
    CopySerial(serial, QmbCrates[CurrCrate]);
    res = m.open(m.descriptor, hqmb.serverAddress, hqmb.serverPort, serial, QmbModules[CurSlot]);
    if (res != 0) {
        ShowLibraryError(m.openFailedTitle, m.errorString(res));
        if (res != QMB_E_IN_USE || m.inUseOpen == InUseOpen::Fails) {
            // A shared open that is not used is given back, so the other client keeps the module.
            if (res == QMB_E_IN_USE) m.close(m.descriptor);
            QmbOnline = 0;
            return;
        }
    }
    int config = m.getConfig ? m.getConfig(m.descriptor) : 0;
    if (m.getConfigFailedTitle && config != 0) {
        res = config;
        ShowLibraryError(m.getConfigFailedTitle, m.errorString(config));
        QmbClose();
        return;
    }
    QmbOnline = 1;
}

void QmbClose() {
    const MonitorModel& m = MonitorModelInUse();
    if (m.close) m.close(m.descriptor);
    QmbOnline = 0;
    // A closed module has no serial number on screen: the field would name a module that is
    // no longer there after a failure, a failed reset or a lost server.
    const MonitorPanels& p = MonitorPanelsInUse();
    if (p.serialField) SetCtrlVal(p.mainPanel, p.serialField, "");
}

void CrateClose() {
    QMB_Close(&hqmb);
    CrateOnline = 0;
}
