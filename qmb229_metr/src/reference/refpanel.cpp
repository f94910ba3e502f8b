// The module's reference voltage: stored value, measurement through the GS-08 voltmeter on
// the reference panel, Kref, and storing a new value with a new EEPROM CRC.
#include "refpanel.h"

#include "QMB_229_FUN.h"
#include "eeprom_write.h"
#include "gs08_control.h"
#include "qmb229metr.h"
#include "qmb229metr_callbacks.h"
#include "qmb229metr_connection_lost.h"
#include "qmb229metr_ids.h"
#include "qmb229metr_measure.h"
#include "qmb229metr_run_guard.h"
#include "qmb229metr_runs.h"
#include "qmb229metr_state.h"
#include "qmb229metrology/calibrator_ranges.h"
#include "qmb229metrology/eeprom_layout.h"
#include "qmb229metrology/reference_voltage.h"
#include "qmb229settings/PREF_229_file.h"
#include "worker_waits.h"

#include "logfmt/float_to_str.h"
#include "qmb229log/log_writers.h"
#include "uirt/uirt.h"

#include <algorithm>
#include <memory>
#include <string>

double U_REF_OLD = 0.0;
std::atomic<double> U_REF_NEW{0.0};
std::atomic<double> Kref{1.0};

namespace {

constexpr int REF_ADDRESS = 496;
constexpr int REF_MEASURE_RANGE = 3;
constexpr int REFERENCE_5V0 = 1;
constexpr int READING_PAUSE_MS = 20;  // between two voltmeter readings

int RefMeasureWorker(void *) {
    GS_RECEIVE = 1;
    double lastReading = 0.0;
    while (DO_GS_REC) {
        int ring = 0;
        GetCtrlIndex(RefHandle, REFPANEL_UADC_R, &ring);
        int range =
            ring > 3 ? MeterAutoRange(GS08H.config.uadcRange, lastReading) : std::max(0, ring);
        GS08H.config.uadcRange = static_cast<uint8_t>(range);
        double code = 0.0;
        int rc = GS08SetConfiguration(&GS08H, CFG_MASK_METER);
        if (rc == 0) rc = GS08UMeasurement(&GS08H, &code, 1, 1000.0, nullptr);
        // A line that has hung up answers no more: the panel shows no reading, the LED goes off.
        if (rc != 0 && CheckLinks().calibrator) {
            SetCtrlVal(RefHandle, REFPANEL_UADC, "- - - -");
            break;
        }
        if (rc == 0) {
            const double v = CorrectedMeterMv(&GS08H, code);
            U_REF_NEW = v;
            std::string text;
            FloatToStrCut(text, v, DEFS.meterDigits[range]);
            SetCtrlVal(RefHandle, REFPANEL_UADC, text.c_str());
            RECIVED_GS_U = v;
            lastReading = v;
        }
        WaitWhile(DO_GS_REC, READING_PAUSE_MS);
    }
    // The multimeter page's calibrator controls are kept as its own worker keeps them.
    int meterRing = 0, sourceRing = 0;
    double source = 0.0;
    GetCtrlIndex(MULT_TAB, MULT_TAB_UADC_R, &meterRing);
    GetCtrlIndex(MULT_TAB, MULT_TAB_UDAC_R, &sourceRing);
    GetCtrlVal(MULT_TAB, MULT_TAB_UDAC, &source);
    DEFS.meterRangeIndex = meterRing;
    DEFS.sourceRangeIndex = sourceRing;
    DEFS.sourceVoltage = source;
    GS_RECEIVE = 0;
    return 0;
}

// Whatever closes the panel, its worker stops and is waited for first.
void CloseRefPanel(const char *logLine) {
    if (DO_GS_REC || GS_RECEIVE) StopWorkerAndPoll(DO_GS_REC, GS_RECEIVE);
    WaitAndRelease(GS_RECV_THREAD_HANDLE);
    WRLINMES(0, LOG_TIME, logLine);
    HidePanel(RefHandle);
}

void ShowRefNumerics() {
    SetCtrlVal(AUTO_TAB, AUTO_TAB_REF_IN_MEMORY, U_REF_OLD);
    SetCtrlVal(AUTO_TAB, AUTO_TAB_K_REF, Kref.load());
}

}  // namespace

double READ_REF() {
    uint8_t bytes[REF_VOLTAGE_BYTES];
    if (QMB229_ReadEeprom(&QMB229, REF_ADDRESS, bytes, sizeof bytes) != 0) return 0.0;
    const double mV = UnpackRefVoltage(bytes);
    return ReferenceUsable(mV) ? mV : 0.0;
}

int Write_REF(double value, EepromWriteOutcome *outcome) {
    EepromWriteOutcome dummy;
    EepromWriteOutcome &result = outcome ? *outcome : dummy;
    result = EEPROM_WRITE_NOT_STARTED;
    uint8_t bytes[REF_VOLTAGE_BYTES];
    if (PackRefVoltage(value, bytes) != 0) return -1;
    // The value it replaces, to tell after a fault which of the two the module holds. A read
    // hit by a fault leaves it unknown: the write then settles on the new value or reports.
    uint8_t oldBytes[REF_VOLTAGE_BYTES];
    const int rc = ReadEepromReopening(REF_ADDRESS, oldBytes, sizeof oldBytes);
    if (rc != 0 && ConnectionLost(rc)) return rc;
    return WriteEepromSettled(REF_ADDRESS, rc == 0 ? oldBytes : nullptr, bytes, sizeof bytes,
                              &result);
}

void RefRead() {
    U_REF_OLD = READ_REF();
    double typed = 0.0;
    GetCtrlVal(AUTO_TAB, AUTO_TAB_CURRENT_REF, &typed);
    U_REF_NEW = typed;
    Kref = CalcKref(U_REF_NEW.load(), U_REF_OLD);
    ShowRefNumerics();
}

QMB229_CTRL_CALLBACK(GO_AND_READ_REF) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT || RefusedDuringRun()) return 0;
    // The panel's own worker may already run; no other calibrator worker may.
    if (GS08ONLINE == 1 && !CalibratorWorkerActive()) {
        QMB229.size = QMB229_RECORD_SIZE;
        QMB229.acquisitionMode = 2;
        QMB229.reserved44 = 0;
        QMB229.useFactoryCoeffs = 0;
        QMB229.reference = REFERENCE_5V0;
        QMB229.ignoreOffset = 0;
        QMB229.channelCount = CHANNELS;
        for (int c = 0; c < CHANNELS; ++c)
            QMB229.channelTable[c] = QMB229_CreateLChannel2(c + 1, REF_MEASURE_RANGE, 0);
        int rc = QMB229_SetADC(&QMB229);
        if (rc != 0) {
            MessagePopup("Ошибка QMB229_SetADC!",
                         FailureText(rc, QMB229_GetErrorString(rc)).c_str());
            return 0;
        }
        WRLINMES(0, LOG_TIME, "START GS-08");
        WaitAndRelease(GS_RECV_THREAD_HANDLE);
        StartWorker(RefMeasureWorker, DO_GS_REC, GS_RECV_THREAD_HANDLE);
    }
    DisplayPanel(RefHandle);
    return 0;
}

QMB229_CTRL_CALLBACK(SET_NEW_REF) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    CloseRefPanel("STOP GS08 RECEIVE, Current REF value Updated.");
    SetCtrlVal(AUTO_TAB, AUTO_TAB_CURRENT_REF, U_REF_NEW.load());
    RefRead();
    return 0;
}

QMB229_CTRL_CALLBACK(NAX_REF) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event == EVENT_COMMIT) CloseRefPanel("STOP GS08 RECEIVE");
    return 0;
}

QMB229_PANEL_CALLBACK(REFPANELCALLBACK) {
    (void)panel, (void)callbackData, (void)eventData1, (void)eventData2;
    // The close box cancels, so the measuring worker never outlives the panel.
    if (event == EVENT_CLOSE) CloseRefPanel("STOP GS08 RECEIVE");
    return 0;
}

QMB229_CTRL_CALLBACK(WRITE_REFERENCE) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT || RefusedDuringRun()) return 0;
    struct Written {
        int rc = 0;
        EepromWriteOutcome outcome = EEPROM_WRITE_NOT_STARTED;
    };
    // Shared with the worker, which may outlive this callback.
    const auto written = std::make_shared<Written>();
    const double value = U_REF_NEW;
    if (!RunWhileBusy([value, written] { written->rc = Write_REF(value, &written->outcome); },
                      EEPROM_WRITING, "запись опорного напряжения"))
        return 0;
    const int rc = written->rc;
    const EepromWriteOutcome outcome = written->outcome;
    if (rc == -1) {
        MessagePopup("Ошибка Write_REF!", "Недопустимое значение опорного напряжения");
    } else if (rc != 0) {
        MessagePopup("Ошибка Write_REF!",
                     FailureText(rc, EepromWriteFailedText(ModuleErrorText(rc)) + "\n" +
                                         EepromLeftText(outcome))
                         .c_str());
    }
    // Once the close is asked for (the popup above then went to the log), nothing more is read:
    // the close switches the module off next.
    if (CloseBegun()) return 0;
    Delay(0.3);
    RefRead();
    return 0;
}

QMB229_CTRL_CALLBACK(RECALC_REF) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event == EVENT_COMMIT) RefRead();
    return 0;
}
