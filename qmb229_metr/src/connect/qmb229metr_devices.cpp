// The crate, module and calibrator steps of the connect sequence, and the hookup of the
// device parts into the program.
#include "qmb229metr_devices.h"

#include "QMB_229_FUN.h"
#include "gs08_control.h"
#include "qmb229metr.h"
#include "qmb229metr_acquisition.h"
#include "qmb229metr_ids.h"
#include "qmb229metr_state.h"
#include "qmb229settings/PREF_229_file.h"
#include "refpanel.h"
#include "worker_waits.h"

#include "qmb229log/log_writers.h"
#include "qmb229metrology/eeprom_layout.h"
#include "qmb229metrology/log_lines.h"
#include "uirt/uirt.h"

#include <cstdio>
#include <vector>

// The coefficient table reads and draws the module's sets; until it is linked in, opening a
// module reads only the reference.
int ReadFabricCoeffs(int set) __attribute__((weak));
void DrawCFTable(int set) __attribute__((weak));

namespace {

constexpr int CALIBRATOR_VOLTMETER_INPUT = 0;
constexpr int CALIBRATOR_AMMETER_MODE = 2;

void Log(const char *text) { WRLINMES(MainLogList(), LOG_TIME, text); }

int RingIndex(int control) {
    int index = -1;
    if (GetCtrlIndex(panelHandle, control, &index) < 0) return -1;
    return index;
}

void ShowModuleIdentity() {
    char serial[sizeof QMB229.serial + 1] = {};
    std::snprintf(serial, sizeof serial, "%.*s", static_cast<int>(sizeof QMB229.serial),
                  QMB229.serial);
    SetCtrlVal(panelHandle, PANEL_QMB_229_SN, serial);
    const int type = QMB229.moduleType;
    SetCtrlVal(panelHandle, PANEL_QMB_229_TYPE, ModuleTypeName(type));
}

// A module whose CRC does not match its contents (a write that was cut short) is named in the
// log and in a popup: its coefficients may be half old, half new, and nobody should measure
// with them unknowingly. A module that cannot be read is reported by the reads themselves.
void WarnOfEepromCrcMismatch() {
    const int type = ModuleType();
    std::vector<uint8_t> image(static_cast<size_t>(EepromLayoutFor(type).imageSize));
    if (QMB229_ReadEeprom(&QMB229, 0, image.data(), static_cast<int>(image.size())) != 0) return;
    if (EepromCrcValid(image.data(), type)) return;
    char serial[sizeof QMB229.serial + 1] = {};
    std::snprintf(serial, sizeof serial, "%.*s", static_cast<int>(sizeof QMB229.serial),
                  QMB229.serial);
    Log(LineF("QMB229 S/N:%s: EEPROM CRC DOES NOT MATCH ITS CONTENTS: WRITE ITS COEFFICIENTS "
              "AGAIN BEFORE USE",
              serial)
            .c_str());
    MessagePopup("Ошибка контрольной суммы EEPROM!",
                 LineF("Контрольная сумма EEPROM модуля QMB-229 S/N:%s не совпадает с его "
                       "содержимым (например, запись коэффициентов была прервана). Не пользуйтесь "
                       "модулем, пока его коэффициенты не записаны заново (\"Write\").",
                       serial)
                     .c_str());
}

// Both sets (an "M3" has only the 5.0 V one), the set of the reference drawn, and the
// stored reference with Kref.
void ReadModuleCoefficients() {
    if (ReadFabricCoeffs) {
        if (ModuleType() != 0) {
            ReadFabricCoeffs(0);
            ReadFabricCoeffs(1);
            if (DrawCFTable) DrawCFTable(DEFS.refIndex == 0 ? 0 : 1);
        } else {
            ReadFabricCoeffs(1);
        }
    }
    RefRead();
    WarnOfEepromCrcMismatch();
}

// The sequence has lowered GS08ONLINE by now: whether the port is open decides.
bool CalibratorActive() { return CalibratorPortOpen() || GS08ONLINE || GS_RECEIVE || DO_GS_REC; }

}  // namespace

void BUILR_CRATE_LIST() {
    NOM_OF_CRATES = 0;
    for (int i = 0; i < QMB_MAX_CRATES; ++i)
        if (QMB_CRATES[i][0] != 0) ++NOM_OF_CRATES;
    if (NOM_OF_CRATES < 1) return;
    ClearListCtrl(panelHandle, PANEL_QMB_CRATE);
    for (int i = 0; i < NOM_OF_CRATES; ++i)
        InsertListItem(panelHandle, PANEL_QMB_CRATE, -1, ("S/N: " + CrateSerialText(i)).c_str(), i);
}

void BuildListOf229() {
    ClearListCtrl(panelHandle, PANEL_QMB229_SLOT);
    for (int i = 0; i < QMB_229_COUNT; ++i) {
        char item[16];
        std::snprintf(item, sizeof item, "SLOT %i", QMB_229_ALL[i]);
        InsertListItem(panelHandle, PANEL_QMB229_SLOT, -1, item, i);
    }
}

int ConnectDevices(int level) {
    // The calibrator closes at level 0 whenever it is in use, whatever the setting says now.
    if (level == 0 && ((DEFS.useCalibrator && !DEFS.userMode) || CalibratorActive())) {
        Log("SWITCH OFF GS-08");
        SETOFFGS08();
    }
    // The module closes at every level: each reopens it.
    if (QMB229_IsOpened(&QMB229) == 0) {
        Log("SWITCH OFF QMB229");
        SET_OFF_229();
    }
    // Level 0 lists the crates anew, level 1 the slots of the chosen crate.
    if (level == 0) {
        if (!GetQMBCrates()) return 0;
        Log("BUILDING CRATE LIST...");
        BUILR_CRATE_LIST();
        QMBONLINE = NOM_OF_CRATES >= 1 ? 1 : 0;
        SELECTED_CRATE = RingIndex(PANEL_QMB_CRATE);
        // Without a crate no slot of an earlier listing may be opened.
        QMB_229_COUNT = 0;
        if (QMBONLINE) {
            GET_SLOTS_FROM_CRATE();
            Log("BUILDING QMB229 LIST...");
            BuildListOf229();
        }
    } else if (level == 1) {
        QMBONLINE = 1;
        SELECTED_CRATE = RingIndex(PANEL_QMB_CRATE);
        GET_SLOTS_FROM_CRATE();
        Log("BUILDING QMB229 LIST...");
        BuildListOf229();
    }
    // The module of the chosen slot opens, with its identity and stored coefficients.
    if (QMB_229_COUNT > 0) {
        Log("SET ON QMB229");
        SLOTINUSE = RingIndex(PANEL_QMB229_SLOT);
        SET_ON_229();
        ShowModuleIdentity();
        if (QMB_229_ONLINE) ReadModuleCoefficients();
    }
    // On the multimeter page the module's worker starts again (never beside a run).
    if (QMB_229_ONLINE == 1 && CURRENT_PAGE == MULT_PAGE && !QMB_229_DOGENERATE && !DO_CALLIBRATE) {
        Log("START QMB229");
        StartWorker(ModuleRecvWorker, QMB_229_DOGENERATE, QMB229_RECV_THREAD_HANDLE);
    }
    // Level 0 switches the calibrator on again when a metrologist's settings use it; not for a
    // program that is closing, whose close would only switch it off again.
    if (level == 0 && DEFS.useCalibrator && !DEFS.userMode && !CloseBegun()) {
        Log("SWITCH ON GS-08");
        PORT = DEFS.comPortIndex + 1;
        if (SETONGS08(CALIBRATOR_VOLTMETER_INPUT, CALIBRATOR_AMMETER_MODE) != 0) {
            const char *text = GS08GetAPIMessage();
            WRLINMES(MainLogList(), LOG_TIME,
                     LineF("GS-08 (PORT %d): %s", PORT, text ? text : "?"));
        }
    }
    // On the multimeter page the calibrator's worker starts again.
    if (GS08ONLINE == 1 && DEFS.useCalibrator && CURRENT_PAGE == MULT_PAGE && !DO_GS_REC &&
        !DO_CALLIBRATE) {
        Log("START GS-08");
        StartWorker(CalibratorRecvWorker, DO_GS_REC, GS_RECV_THREAD_HANDLE);
    }
    return 1;
}

namespace {

int SwitchOffModule() { return SET_OFF_229(); }

}  // namespace

void RegisterDeviceParts() {
    Devices.moduleRecvWorker = ModuleRecvWorker;
    Devices.calibratorRecvWorker = CalibratorRecvWorker;
    Devices.switchOffCalibrator = SETOFFGS08;
    Devices.switchOffModule = SwitchOffModule;
    Devices.connectDevices = ConnectDevices;
}
