// Continuous acquisition of the multimeter page: module receive worker, indicator worker,
// calibrator receive worker, and the sample store between the first two.
#include "qmb229metr_acquisition.h"

#include "gs08_control.h"
#include "qmb229metr.h"
#include "qmb229metr_connection_lost.h"
#include "qmb229metr_ids.h"
#include "qmb229metr_measure.h"
#include "qmb229metr_state.h"
#include "qmb229metrology/calibrator_ranges.h"
#include "qmb229settings/PREF_229_file.h"
#include "worker_waits.h"

#include "logfmt/float_to_str.h"
#include "uirt/uirt.h"
#include "uirt/uirt_analysis.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

double MASS[MASS_ROWS][MASS_CAPACITY];
int MASS_LEN = 0;

namespace {

const char *const NO_VALUE = "- - - -";
constexpr int RECV_TIMEOUT_MS = 1000;
constexpr int IDLE_WAIT_MS = 300;
constexpr double SLICE_S = 0.02;
constexpr int CALIBRATOR_PAUSE_MS = 20;  // between two calibrator readings
constexpr int SOURCE_AUTO = 4, METER_AUTO = 4;
constexpr int CALIBRATOR_FAILURES_TO_STOP = 3;

// Row of the sample store for each channel (-1: not acquired), as the running acquisition
// was configured; guarded by cs together with the store.
int RowOfChannel[CHANNELS] = {-1, -1, -1, -1, -1, -1, -1, -1};
std::atomic<int> IndicatorRunning{0};

void ShowAllValues(const char *text) {
    for (int c = 0; c < CHANNELS; ++c) SetCtrlVal(MULT_TAB, UIR.value[c], text);
}

void Report(const char *title, int code) { MessagePopup(title, QMB229_GetErrorString(code)); }

int IndexOf(int control) {
    int index = 0;
    GetCtrlIndex(MULT_TAB, control, &index);
    return index;
}

int TickOf(int control) {
    int on = 0;
    GetCtrlVal(MULT_TAB, control, &on);
    return on;
}

// Record and channel table from the page's controls; returns the channel count and fills
// channelOf[row] with the channel (0-based) of each row.
int ConfigureFromPage(int channelOf[CHANNELS]) {
    const int mode = DEFS.userMode ? DEFS.userChannelMode : IndexOf(MULT_TAB_MODEEE);
    QMB229.size = QMB229_RECORD_SIZE;
    QMB229.acquisitionMode = mode;
    QMB229.reserved44 = 0;
    QMB229.reference = DEFS.refIndex;
    QMB229.ignoreOffset = 0;
    const int factory = DEFS.showFactoryCoeffs ? TickOf(MULT_TAB_USE_CALIBR_COEFFS) : 1;
    QMB229.useFactoryCoeffs = (ModuleType() == 0 && DEFS.refIndex == 0) ? 0 : factory;

    MAX_CH = mode < 2 ? 4 : 8;
    int n = 0;
    for (int c = 0; c < MAX_CH; ++c) {
        if (!TickOf(UIR.chOn[c])) continue;
        int bridge = 0;
        if (c < BRIDGE_CHANNELS) {
            int item = IndexOf(UIR.bridge[c]);
            bridge = item;
            if (item != 0 && TickOf(UIR.unbalance[c])) bridge += 3;
        }
        QMB229.channelTable[n] = QMB229_CreateLChannel2(c + 1, IndexOf(UIR.range[c]), bridge);
        channelOf[n++] = c;
    }
    return n;
}

void UntickAllChannels() {
    for (int c = 0; c < CHANNELS; ++c) {
        SetCtrlVal(MULT_TAB, UIR.chOn[c], 0);
        SetCtrlVal(MULT_TAB, UIR.value[c], NO_VALUE);
        SetCtrlAttribute(MULT_TAB, UIR.value[c], ATTR_DIMMED, 1);
    }
    SetCtrlVal(MULT_TAB, UIR.chOnAll, 0);
}

// Messages of a failed pass come after its cleanup, so no stale reading stays on screen
// while the operator reads them. Without the crate server the worker has nothing left to do:
// it ends, the station shows itself offline and the message names the lost link.
void FailPass(const char *title, int code) {
    NEED_RESTART = 1;
    UntickAllChannels();
    const LostLinks lost = CheckLinks(code);
    if (lost.crateServer) QMB_229_DOGENERATE = 0;
    MessagePopup(title, (LostLinksText(lost) + QMB229_GetErrorString(code)).c_str());
}

// One acquisition from start to stop. Returns false when a library call failed.
bool AcquirePass(int n, const int channelOf[CHANNELS]) {
    QMB229.channelCount = n;
    std::memset(voltage, 0, sizeof voltage);
    int rc = QMB229_SetADC(&QMB229);
    if (rc != 0) {
        FailPass("Мультимер. Ошибка QMB229_SetADC!", rc);
        return false;
    }
    rc = QMB229_Start(&QMB229);
    if (rc != 0) {
        FailPass("Ошибка QMB229_Start!", rc);
        return false;
    }
    {
        CriticalSectionGuard lock(cs);
        MASS_LEN = 0;
        for (int c = 0; c < CHANNELS; ++c) RowOfChannel[c] = -1;
        for (int k = 0; k < n; ++k) RowOfChannel[channelOf[k]] = k;
    }

    int lost = 0;  // the receive that ended the pass
    uint32_t words[2 * CHANNELS];
    const int wanted = 2 * n;
    while (!NEED_RESTART) {
        int got = QMB229_Recv(&QMB229, words, nullptr, wanted, RECV_TIMEOUT_MS);
        if (got <= 0) {
            // Nothing came (dead server, module silent): this pass ends, the operator
            // restarts it by touching a channel control.
            NEED_RESTART = 1;
            lost = got < 0 ? got : QMB229_E_NO_ANSWER;
            break;
        }
        if (got != wanted) {
            char text[96];
            std::snprintf(text, sizeof text, "Получено слов: %d из %d", got, wanted);
            MessagePopup("Ошибка QMB229_Recv!", text);
        }
        int count = got;
        int processed = 0;
        {
            CriticalSectionGuard lock(cs);
            processed = QMB229_ProcessData(&QMB229, words, voltage, &count, 1);
            // Only whole sample sets go to the store.
            for (int s = 0; s + n <= count; s += n) AppendSampleSet(&voltage[s], n);
        }
        if (processed != 0) Report("Ошибка QMB229_ProcessData!", processed);
        if (!QMB_229_DOGENERATE) NEED_RESTART = 1;
    }

    {
        // Under the indicator's lock: no reading of this pass is shown after the blanking.
        CriticalSectionGuard lock(cs);
        ShowAllValues(NO_VALUE);
        MASS_LEN = 0;
    }
    rc = QMB229_Stop(&QMB229);
    // One message per failure: a stop after a lost receive fails for the same reason.
    if (lost != 0)
        FailPass("Ошибка QMB229_Recv!", lost);
    else if (rc != 0)
        FailPass("Ошибка QMB229_Stop!", rc);
    return lost == 0 && rc == 0;
}

}  // namespace

int AppendSampleSet(const double *values, int n) {
    CriticalSectionGuard lock(cs);
    if (MASS_LEN >= MASS_CAPACITY || n < 1 || n > MASS_ROWS) return 0;
    for (int k = 0; k < n; ++k) MASS[k][MASS_LEN] = values[k];
    ++MASS_LEN;
    return 1;
}

int ModuleRecvWorker(void *) {
    QMB_229_GENERATE = 1;
    // The request is raised before the indicator runs, so a quick stop cannot be missed.
    WaitAndRelease(QMB229_INDICATE_THREAD_HANDLE);
    StartWorker(IndicateWorker, DO_INDIKATE, QMB229_INDICATE_THREAD_HANDLE);
    while (QMB_229_DOGENERATE) {
        if (!NEED_RESTART) {
            WaitWhile(QMB_229_DOGENERATE, IDLE_WAIT_MS);
            continue;
        }
        // Taken before the page is read: a control changed while the pass is set up asks
        // again and ends that pass, instead of being lost to it.
        NEED_RESTART = 0;
        int channelOf[CHANNELS];
        const int n = ConfigureFromPage(channelOf);
        if (n > 0) AcquirePass(n, channelOf);
    }
    DO_INDIKATE = 0;
    WaitForWorkerEnd(IndicatorRunning, "индикатор");
    QMB_229_GENERATE = 0;
    return 0;
}

int IndicateWorker(void *) {
    IndicatorRunning = 1;
    while (DO_INDIKATE) {
        WaitWhile(DO_INDIKATE, DEFS.indicatorInterval);
        if (!DO_INDIKATE) break;
        if (NEED_RESTART) continue;
        std::string texts[CHANNELS];
        bool acquired[CHANNELS] = {};
        {
            // The values are shown under the lock too: a pass that ends meanwhile blanks them
            // after, never before, the last readings it produced.
            CriticalSectionGuard lock(cs);
            for (int c = 0; c < CHANNELS && !NEED_RESTART; ++c) {
                const int row = RowOfChannel[c];
                acquired[c] = row >= 0;
                double dc = 0.0;
                if (row >= 0 && MASS_LEN > 0 &&
                    ACDCEstimator(MASS[row], MASS_LEN, nullptr, &dc) == 0)
                    FloatToStrCut(texts[c], 1000.0 * dc, DEFS.moduleDigits[0]);
            }
            MASS_LEN = 0;
            for (int c = 0; c < CHANNELS && !NEED_RESTART; ++c) {
                if (!acquired[c])
                    SetCtrlVal(MULT_TAB, UIR.value[c], NO_VALUE);
                else if (!texts[c].empty())
                    SetCtrlVal(MULT_TAB, UIR.value[c], texts[c].c_str());
            }
        }
        Delay(SLICE_S);
    }
    IndicatorRunning = 0;
    return 0;
}

int CalibratorRecvWorker(void *) {
    GS_RECEIVE = 1;
    double lastValue = 0.0, lastReading = 0.0;
    int lastSourceRing = 0, failures = 0;
    int meterRing = 0, sourceRing = 0;
    double value = 0.0;
    bool pageRead = false;
    while (DO_GS_REC) {
        GetCtrlIndex(MULT_TAB, MULT_TAB_UADC_R, &meterRing);
        GetCtrlVal(MULT_TAB, MULT_TAB_UDAC, &value);
        GetCtrlIndex(MULT_TAB, MULT_TAB_UDAC_R, &sourceRing);
        pageRead = true;

        int rc = 0;
        if (value != lastValue || sourceRing != lastSourceRing) {
            int d = sourceRing == SOURCE_AUTO ? SourceAutoRange(value) : sourceRing;
            if (d < 0 || d > 3) d = 3;  // off
            GS08H.config.sdacRange = static_cast<uint8_t>(d);
            rc = SetSdacCorrected(&GS08H, d, value);
            if (rc == 0) rc = GS08SetConfiguration(&GS08H, CFG_MASK_SOURCE);
            lastValue = value;
            lastSourceRing = sourceRing;
        }

        int range = meterRing == METER_AUTO ? MeterAutoRange(GS08H.config.uadcRange, lastReading)
                                            : meterRing;
        if (range < 0 || range > 4) range = 0;
        GS08H.config.uadcRange = static_cast<uint8_t>(range);
        double code = 0.0;
        if (rc == 0) rc = GS08SetConfiguration(&GS08H, CFG_MASK_METER);
        if (rc == 0) rc = GS08UMeasurement(&GS08H, &code, 1, 1000.0, nullptr);
        if (rc != 0) {
            // A calibrator that stopped answering ends the worker instead of timing out forever;
            // a line that has hung up ends it at once, naming the lost link.
            const char *text = GS08GetAPIMessage();
            // Named with the crate server when that has gone too (one bench).
            const LostLinks lost = CheckLinks();
            const bool linkLost = lost.calibrator;
            const std::string shown = LostLinksText(lost) + (text ? text : "");
            if ((linkLost || ++failures >= CALIBRATOR_FAILURES_TO_STOP) && DO_GS_REC) {
                GS08ONLINE = 0;
                SetCtrlVal(MULT_TAB, MULT_TAB_UADC, NO_VALUE);
                RFHAllMee();
                MessagePopup("Ошибка GS08UMeasurement!", shown.c_str());
                break;
            }
            WaitWhile(DO_GS_REC, CALIBRATOR_PAUSE_MS);
            continue;
        }
        failures = 0;
        const double v = CorrectedMeterMv(&GS08H, code);
        std::string text;
        FloatToStrCut(text, v, DEFS.meterDigits[range]);
        SetCtrlVal(MULT_TAB, MULT_TAB_UADC, text.c_str());
        RECIVED_GS_U = v;
        lastReading = v;
        WaitWhile(DO_GS_REC, CALIBRATOR_PAUSE_MS);
    }
    // A worker stopped before its first pass never read the page: the stored settings stay.
    if (pageRead) {
        DEFS.meterRangeIndex = meterRing;
        DEFS.sourceRangeIndex = sourceRing;
        DEFS.sourceVoltage = value;
    }
    GS_RECEIVE = 0;
    return 0;
}
