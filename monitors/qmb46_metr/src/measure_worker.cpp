// The acquisition worker: configures the module from the measurement page, receives blocks of
// about one second, computes each enabled channel's readings and shows them; a change on the
// page makes it stop the module and start again with the new configuration.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "monitor/block_receive.h"
#include "monitor/live_values.h"
#include "monitor/monitor.h"
#include "monitor/panel_controls.h"
#include "qmb46_protocol.h"
#include "qmb46core/display_rule.h"
#include "qmb46core/readings.h"
#include "qmb46metr.h"
#include "qmb46metr_ids.h"
#include "uirt/uirt.h"

namespace {

constexpr int RECV_TIMEOUT_MS = 2500;    // for one block of about a second
constexpr int MAX_BLOCK_WORDS = 400000;  // one second at the highest rate
constexpr double IDLE_PAUSE_S = 0.2;     // between re-reads of a page with no channel enabled

// One configuration of the acquisition, read from the page.
struct Scan {
    int rate = 0;  // words per second
    int channels = 0;
    int rows[QMB46_ROWS];  // page row of each logical channel
};

// Buffers sized from the configuration and kept from one configuration to the next.
std::vector<uint32_t> MAIN_DATA;            // received words of one block
std::vector<double> REZ_DATA;               // processed values, channel-interleaved
std::vector<std::vector<double>> MOV_DATA;  // per logical channel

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
    MAIN_DATA.assign(static_cast<size_t>(plan.words), 0);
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
            return MonitorAcquisitionFailed("Ошибка QMB46_FindAdcFreqParams!",
                                            res != 0 ? res.load() : QMB46_E_FREQ, true);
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
        if ((res = QMB46_SetADC(&QMB46H)) != 0)
            return MonitorAcquisitionFailed("Ошибка QMB46_SetADC!", res, true);
        if ((res = QMB46_Start(&QMB46H)) != 0)
            return MonitorAcquisitionFailed("Ошибка QMB46_Start!", res, true);
        HideWait();
        NeedRestart = 0;

        const BlockPlan plan = PlanBlock(scan.rate, scan.channels, MAX_BLOCK_WORDS);
        SizeBuffers(plan, scan.channels);
        const int n = scan.channels;
        // Values that no whole block renewed for two block lengths are dimmed before the
        // receive gives up on the block.
        LiveValues live(MonitorBlockLengthMs(plan.words, scan.rate), DRAW_ALL);
        while (!NeedRestart) {
            // A block that a stop or a page change cuts short is dropped; one that does not
            // come whole in time is a module that has stopped sending, reported as a receive
            // failure (the display would freeze).
            int lost = 0;
            const BlockReceipt block = ReceiveWholeBlock(
                &QMB46H.crate, MAIN_DATA.data(), plan.words, RECV_TIMEOUT_MS,
                [] { return NeedRestart || !QmbDoBusy; }, &lost, live);
            if (block == BlockReceipt::Lost)
                return MonitorAcquisitionFailed("Ошибка QMB_Recv!", lost, false);
            if (!QmbDoBusy) NeedRestart = 1;
            if (block == BlockReceipt::Stopped) break;
            if (block == BlockReceipt::Silent)
                return MonitorAcquisitionFailed("Ошибка QMB_Recv!", QMB46_E_NO_ANSWER, false);
            if (block == BlockReceipt::Gapped) continue;  // no reading; the values keep aging
            int values = plan.words;
            res = QMB46_ProcessData(&QMB46H, MAIN_DATA.data(), REZ_DATA.data(), &values, 1, 1);
            if (res != 0) return MonitorAcquisitionFailed("Ошибка QMB46_ProcessData!", res, false);
            ShowBlock(scan, values / n);
            live.renewed();
        }
        ShowWait();
        if ((res = QMB46_Stop(&QMB46H)) != 0)
            return MonitorAcquisitionFailed("Ошибка QMB46_Stop!", res, true);
    }
    QmbBusy = 0;
    return 0;
}
