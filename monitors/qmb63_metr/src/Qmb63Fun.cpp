// Crate and carrier access of QMB63_metr, and the receive worker that acquires all 16 channels
// and shows each enabled, recognised position's two mean values.
#include <cstring>
#include <mutex>
#include <vector>

#include "logfmt/float_to_str.h"
#include "monitor/block_receive.h"
#include "monitor/live_values.h"
#include "monitor/monitor.h"
#include "qmb63_protocol.h"
#include "qmb63metr.h"
#include "qmb63metr_ids.h"
#include "uirt/uirt.h"
#include "uirt/uirt_analysis.h"

QMBHANDLE QMB;
QMB63HANDLE QMB63;
std::atomic<int> QMBONLINE{0};
std::atomic<int> QMB63ONLINE{0};
int QMB63COUNT = 0;
int QMB63ALL[QMB_SLOTS];
std::atomic<int> SLOTINUSE{0};
std::atomic<int> RECIVE63ON{0};
std::atomic<int> RECIVE_63_THREAD_HANDLE{0};

namespace {

constexpr int SW1 = 1;  // apply the boards' calibration
constexpr int SW2 = 1;  // scale the codes to the boards' units
constexpr int RECV_TIMEOUT_MS = 10000;

// A start on a worker thread (the reset's) and a stop on the UI thread: the stop must not see
// the flag set and the worker's id not yet stored, or it returns while the worker runs on.
std::mutex ReceiveControlMutex;

std::vector<uint32_t> Words;
std::vector<double> Values;
std::vector<double> ChannelSamples;

// A failed start or receive: both off line, LEDs off; the handles stay open until a reset.
void GoOffLine() {
    RECIVE63ON = 0;
    QMB63ONLINE = 0;
    QMBONLINE = 0;
    HeadDimming();
}

}  // namespace

void Initialize() {
    QMB_Init(&QMB);
    QMB63_Init(&QMB63);
}

void SETONQMB() {
    QMB63COUNT = 0;
    QMB.channel = 0;
    if (QMB_Open(&QMB) != 0) return;  // crate stays off line, no message
    QMBONLINE = 1;
    uint16_t ids[QMB_SLOTS] = {};
    if (QMB_GetCrateModules(&QMB, ids) != 0) return;  // an unanswered list holds no carrier
    for (int slot = 1; slot <= QMB_SLOTS; ++slot)
        if (ids[slot - 1] == QMB63_MODULE_ID) QMB63ALL[QMB63COUNT++] = slot;
}

void SETONQMB63() {
    QMB63ONLINE = 0;
    // What a carrier described before is gone until this one answers.
    std::memset(QMB63.descriptions, 0, sizeof QMB63.descriptions);
    std::memset(QMB63.config[7].tail, 0, sizeof QMB63.config[7].tail);
    if (QMB63COUNT == 0) return;
    const int index = SLOTINUSE < QMB63COUNT ? SLOTINUSE.load() : 0;
    if (QMB63_Open(&QMB63, QMB.serverAddress, QMB.serverPort, QMB.crateSerial, QMB63ALL[index]) !=
        0)
        return;
    if (QMB63_GetConfig(&QMB63) != 0) MessagePopup("ERROR", "QMB63 GET CONFIG ERROR");
    QMB63_GetDescription(&QMB63, QMB63_DESCR_ALL);
    QMB63ONLINE = 1;  // open, also after the configuration message
}

void SETOFFQMB63() {
    QMB63ONLINE = 0;
    QMB63_Close(&QMB63);
}

void SETOFFQMB() {
    QMB_Close(&QMB);
    QMBONLINE = 0;
}

void RECIVE_GO63() {
    std::lock_guard<std::mutex> lock(ReceiveControlMutex);
    if (Closing) return;
    RECIVE63ON = 1;
    int id = 0;
    if (CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, ReceiveWorker, nullptr, &id) == 0)
        RECIVE_63_THREAD_HANDLE = id;
    else
        RECIVE63ON = 0;
}

void STOP_RECIVE63() {
    int id = 0;
    {
        std::lock_guard<std::mutex> lock(ReceiveControlMutex);
        id = RECIVE_63_THREAD_HANDLE;
        if (!RECIVE63ON && id == 0) return;
        RECIVE63ON = 0;
    }
    if (id > 0) {
        WaitForWorker(id, "acquisition");
        RECIVE_63_THREAD_HANDLE.compare_exchange_strong(id, 0);  // not a worker started meanwhile
    }
}

void TryToStartRecive() {
    int page = 0;
    GetActiveTabPage(panelHandle, PANEL_TAB, &page);
    if (page == MEASUREMENT_PAGE && !RECIVE63ON && QMB63ONLINE) RECIVE_GO63();
}

void TryToStopRecive() {
    int page = 0;
    GetActiveTabPage(panelHandle, PANEL_TAB, &page);
    if (page != MEASUREMENT_PAGE && RECIVE63ON && QMB63ONLINE) STOP_RECIVE63();
}

int QMB63_START_RECIVE() {
    for (int b = 0; b < MZN; ++b)
        std::memcpy(QMB63.config[b].calib, QMB63.descriptions[b] + QMB63_DESCR_CALIB,
                    sizeof QMB63.config[b].calib);
    const int config = QMB63_SetConfig(&QMB63);
    const int start = QMB63_ADCStart(&QMB63);
    return config == 0 && start == 0 ? 1 : 0;
}

int QMB63_GET_ALL_CHANNEL(double* values, int words, LiveValues& live) {
    Words.resize(static_cast<size_t>(words));
    Values.resize(static_cast<size_t>(2 * words + QMB63_CHANNELS));
    switch (ReceiveWholeBlock(
        &QMB63.crate, Words.data(), words, RECV_TIMEOUT_MS, [] { return RECIVE63ON == 0; }, nullptr,
        live)) {
    case BlockReceipt::Whole: break;
    case BlockReceipt::Gapped: return BLOCK_NO_READING;
    case BlockReceipt::Stopped: return -1;
    case BlockReceipt::Silent:
    case BlockReceipt::Lost: return 0;
    }
    int count = words;
    if (QMB63_ProcessData(&QMB63, Words.data(), Values.data(), &count, SW1, SW2) != 0) return 0;
    const int perChannel = count / QMB63_CHANNELS;
    if (perChannel < 1) return 1;
    ChannelSamples.resize(static_cast<size_t>(perChannel));
    for (int c = 0; c < QMB63_CHANNELS; ++c) {
        for (int k = 0; k < perChannel; ++k)
            ChannelSamples[static_cast<size_t>(k)] =
                Values[static_cast<size_t>(QMB63_CHANNELS * k + c)];
        double dc = 0.0;
        if (ACDCEstimator(ChannelSamples.data(), perChannel, nullptr, &dc) == 0) values[c] = dc;
    }
    return 1;
}

void QMB63_STOP_RECIVE() { QMB63_ADCStop(&QMB63); }

void SHOW_VALUES_MEZONS() {
    struct Shown {
        bool on;
        int digits;
        double value[2];
    } shown[MZN];
    {
        std::lock_guard<std::mutex> lock(SettMutex);
        for (int p = 0; p < MZN; ++p) {
            const PositionRecord& r = SETT.positions[p];
            const bool typed = r.typeIndex >= 1 && r.typeIndex < QMB63_TYPE_CAPACITY;
            shown[p] = {r.enabled && typed,
                        typed ? SETT.types[r.typeIndex].valueDigits : 0,
                        {r.value[0], r.value[1]}};
        }
    }
    for (int p = 0; p < MZN; ++p) {
        if (!shown[p].on) continue;
        std::string text;
        FloatToStrCut(text, shown[p].value[0], shown[p].digits);
        SetCtrlVal(MultTab, POSITION_IDS[p].ch1V, text.c_str());
        text.clear();
        FloatToStrCut(text, shown[p].value[1], shown[p].digits);
        SetCtrlVal(MultTab, POSITION_IDS[p].ch2V, text.c_str());
    }
}

int ReceiveWorker(void*) {
    double values[QMB63_CHANNELS] = {};
    int divider;
    {
        std::lock_guard<std::mutex> lock(SettMutex);
        divider = EffectiveDivider(SETT.divider);
    }
    QMB63.divider = static_cast<uint8_t>(divider);
    const int words = QMB63_FRAME_WORDS * FramesPerBlock(divider);
    if (!QMB63_START_RECIVE()) {
        GoOffLine();
        return 0;
    }
    // Values that no whole block renewed for two block lengths are dimmed, so a carrier that
    // stopped sending does not look live for the whole time-out of the receive.
    LiveValues live(MonitorBlockLengthMs(words, QMB63_FRAME_WORDS * qmb63_frame_rate(divider)),
                    DimPositionValues);
    while (RECIVE63ON) {
        // A stop or a failure leaves the values of the last whole block on screen (dimmed after
        // a failure); nothing is drawn for a block that did not come whole (before the first
        // one, the records' zeros would be shown as readings).
        const int got = QMB63_GET_ALL_CHANNEL(values, words, live);
        if (got == BLOCK_NO_READING) continue;  // the values keep aging
        if (got < 0) break;
        if (got == 0) {
            GoOffLine();
            break;
        }
        {
            std::lock_guard<std::mutex> lock(SettMutex);
            for (int p = 0; p < MZN; ++p) {
                SETT.positions[p].value[0] = values[2 * p];
                SETT.positions[p].value[1] = values[2 * p + 1];
            }
        }
        SHOW_VALUES_MEZONS();
        live.renewed();
    }
    QMB63_STOP_RECIVE();
    return 0;
}
