// The acquisition worker: configures the module from the measurement page, receives blocks of
// about one second, computes each enabled channel's readings and shows them; a change on the
// page makes it stop the module and start again with the new configuration.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "monitor/monitor.h"
#include "monitor/panel_controls.h"
#include "qmb46core/display_rule.h"
#include "qmb46core/readings.h"
#include "qmb46metr.h"
#include "qmb46metr_ids.h"
#include "uirt/uirt.h"

namespace {

constexpr int RECV_TIMEOUT_MS = 2500;
constexpr int MAX_BLOCK_WORDS = 400000;  // one second at the highest rate
constexpr double IDLE_PAUSE_S = 0.2;     // between re-reads of a page with no channel enabled

// One configuration of the acquisition, read from the page.
struct Scan {
    int rate = 0;  // words per second
    int channels = 0;
    int rows[QMB46_ROWS];  // page row of each logical channel
};

// Buffers sized from the configuration and kept from one configuration to the next.
std::vector<uint32_t> MAIN_DATA;            // received words, a partial frame carried in front
std::vector<double> REZ_DATA;               // processed values, channel-interleaved
std::vector<std::vector<double>> MOV_DATA;  // per logical channel

// Shows the failure, closes the module and ends the worker; the wait panel it may have shown
// goes with it, so "Please Wait!" does not stay over a module that is closed.
int FailureExit(const char* title, int code) {
    ShowLibraryError(title, QMB46_GetErrorString(code));
    HideWait();
    QmbClose();
    QmbBusy = 0;
    return 0;
}

void ReadPage(Scan* scan) {
    const int rows = MAIN_CH_MODE;
    scan->channels = 0;
    for (int r = 0; r < rows && r < QMB46_ROWS; ++r) {
        int on = 0;
        GetCtrlVal(MULT_TAB, DUIR.chOn[r], &on);
        if (!on) continue;
        const int range = RingIndex(MULT_TAB, DUIR.range[r]);
        QMB46H.channelTable[scan->channels] = LogicalChannelByte(r, range, rows);
        scan->rows[scan->channels++] = r;
    }
    QMB46H.channelCount = scan->channels;
}

void SizeBuffers(const BlockPlan& plan, int channels) {
    MAIN_DATA.assign(static_cast<size_t>(plan.words + channels), 0);
    REZ_DATA.assign(static_cast<size_t>(plan.words), 0.0);
    MOV_DATA.resize(static_cast<size_t>(channels));
    for (auto& v : MOV_DATA) v.assign(static_cast<size_t>(plan.perChannel), 0.0);
}

void ShowChannel(int row, const ChannelReading& reading) {
    const int mode = RingIndex(MULT_TAB, DUIR.mode[row]);
    const int range = RingIndex(MULT_TAB, DUIR.range[row]);
    ChannelDisplay d;
    {
        std::lock_guard<std::mutex> lock(DefsMutex);
        d = DisplayChannel(mode, range, reading, DEFS);
    }
    SetCtrlVal(MULT_TAB, DUIR.value[row], d.value.c_str());
    SetCtrlAttribute(MULT_TAB, DUIR.value[row], ATTR_LABEL_TEXT, d.valueLabel.c_str());
    SetCtrlVal(MULT_TAB, DUIR.freq[row], d.second.c_str());
    SetCtrlAttribute(MULT_TAB, DUIR.freq[row], ATTR_LABEL_TEXT, d.secondLabel.c_str());
}

// Splits `perChannel` frames of processed values per channel and shows each channel.
void ShowBlock(const Scan& scan, int perChannel) {
    const int n = scan.channels;
    for (int i = 0; i < n; ++i) {
        std::vector<double>& samples = MOV_DATA[static_cast<size_t>(i)];
        for (int k = 0; k < perChannel; ++k)
            samples[static_cast<size_t>(k)] = REZ_DATA[static_cast<size_t>(i + k * n)];
        const int row = scan.rows[i];
        ChannelReading reading;
        if (ComputeReading(RingIndex(MULT_TAB, DUIR.mode[row]), samples.data(), perChannel,
                           scan.rate / n, &reading))
            ShowChannel(row, reading);
    }
}

}  // namespace

int MeasureWorker(void*) {
    QmbBusy = 1;
    ShowWait();
    while (QmbDoBusy) {
        QMB46H.frameLimit = 0;
        double request = 20000.0;
        GetCtrlVal(MULT_TAB, TABPANEL_MULT_FREQ, &request);
        res =
            QMB46_FindAdcFreqParams(&QMB46H, request, &QMB46H.prescaler, &QMB46H.divider, nullptr);
        if (res != 0 || QMB46H.prescaler < 1)
            return FailureExit("Ошибка QMB46_FindAdcFreqParams!",
                               res != 0 ? res.load() : QMB46_E_FREQ);
        Scan scan;
        scan.rate = EffectiveRate(QMB46H.prescaler, QMB46H.divider);
        QMB46H.formatCode = QMB46_DATA_FORMAT;
        ReadPage(&scan);
        if (scan.channels == 0) {
            HideWait();
            Delay(IDLE_PAUSE_S);
            continue;
        }
        QMB46H.startMode = 0;
        if ((res = QMB46_SetADC(&QMB46H)) != 0) return FailureExit("Ошибка QMB46_SetADC!", res);
        if ((res = QMB46_Start(&QMB46H)) != 0) return FailureExit("Ошибка QMB46_Start!", res);
        HideWait();
        NeedRestart = 0;

        const BlockPlan plan = PlanBlock(scan.rate, scan.channels, MAX_BLOCK_WORDS);
        SizeBuffers(plan, scan.channels);
        const int n = scan.channels;
        int carried = 0;  // words of a partial frame kept from the last receive
        while (!NeedRestart) {
            const int got = QMB_Recv(&QMB46H.crate, MAIN_DATA.data() + carried, nullptr,
                                     plan.words - carried, RECV_TIMEOUT_MS);
            if (got < 0) return FailureExit("Ошибка QMB_Recv!", got);
            // A short receive is taken as far as whole frames go; the rest waits for the next one.
            const int total = carried + got;
            int whole = total - total % n;
            res = QMB46_ProcessData(&QMB46H, MAIN_DATA.data(), REZ_DATA.data(), &whole, 1, 1);
            if (res != 0) return FailureExit("Ошибка QMB46_ProcessData!", res);
            carried = total - whole;
            std::memmove(MAIN_DATA.data(), MAIN_DATA.data() + whole,
                         static_cast<size_t>(carried) * sizeof(uint32_t));
            ShowBlock(scan, whole / n);
            if (!QmbDoBusy) NeedRestart = 1;
        }
        ShowWait();
        if ((res = QMB46_Stop(&QMB46H)) != 0) return FailureExit("Ошибка QMB46_Stop!", res);
    }
    QmbBusy = 0;
    return 0;
}
