// The acquisition worker: configures the module from the measurement page and the settings
// record, runs the self-calibration when one is due, receives blocks whose length follows the
// sample time and shows each taken row's DC voltage or resistance. A change on the page makes it
// stop the module and start again with the new configuration.
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "base/deadline.h"
#include "monitor/block_receive.h"
#include "monitor/live_values.h"
#include "monitor/monitor.h"
#include "qmb136core/acquisition.h"
#include "qmb136metr.h"
#include "qmb136metr_ids.h"
#include "uirt/uirt.h"
#include "uirt/uirt_analysis.h"

namespace {

constexpr int IDLE_POLL_MS = 200;   // re-reads of a page with no row taken
constexpr int WAIT_SLICE_MS = 100;  // longest wait that does not look at the stop request
constexpr int DATA_VALUES = QMB136_PD_VOLTS | QMB136_PD_MERGE_PAIRS;

// What one configuration takes from the record.
struct Settings {
    double frequency = 0.0;
    int correction = 0;
    int interval = 0;
};

// Buffers sized for the block in hand and kept from one block to the next.
std::vector<uint32_t> DataBuff;
std::vector<double> ResDataBuff;
std::vector<double> ChDataBuff;

bool StopAsked() { return !QmbDoBusy || NeedRestart; }

// Sleeps `ms` in slices, returning early when the acquisition is to stop.
void SleepChecking(int ms) {
    const base::Deadline deadline = base::Deadline::afterMs(ms);
    while (!StopAsked() && !deadline.expired())
        Delay(std::min(deadline.remainingMs(), WAIT_SLICE_MS) / 1000.0);
}

Settings TakeSettings() {
    std::lock_guard<std::mutex> lock(DefsMutex);
    return {ChosenFrequency(Defs), Defs.correctionMode, Defs.interval};
}

std::vector<RowState> ScanRows() {
    std::vector<RowState> rows(ChannelCnt);
    for (int r = 0; r < ChannelCnt; ++r) {
        int on = 0, dimmed = 0;
        GetCtrlVal(TabMult, DUIR.chOn[r], &on);
        GetCtrlAttribute(TabMult, DUIR.chOn[r], ATTR_DIMMED, &dimmed);
        GetCtrlVal(TabMult, DUIR.mode[r], &rows[r].mode);
        GetCtrlVal(TabMult, DUIR.range[r], &rows[r].range);
        rows[r].taken = on && !dimmed;
    }
    return rows;
}

// Splits the processed block per row and shows each row's reading.
void ShowBlock(const ChannelPlan& plan, const std::vector<RowState>& rows, int values) {
    const int n = static_cast<int>(plan.rows.size());
    const int per = values / n;
    if (per < 1) return;
    ChDataBuff.resize(static_cast<size_t>(per));
    auto digits = std::make_unique<Qmb136Defs>();
    {
        std::lock_guard<std::mutex> lock(DefsMutex);
        std::memcpy(digits->dcDigits, Defs.dcDigits, sizeof digits->dcDigits);
    }
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < per; ++k)
            ChDataBuff[static_cast<size_t>(k)] = ResDataBuff[static_cast<size_t>(i + k * n)];
        double ac = 0.0, dc = 0.0;
        if (ACDCEstimator(ChDataBuff.data(), per, &ac, &dc) != 0) continue;
        const int row = plan.rows[static_cast<size_t>(i)];
        const Reading reading = ReadingOf(rows[static_cast<size_t>(row)].mode,
                                          rows[static_cast<size_t>(row)].range, dc, *digits);
        SetCtrlVal(TabMult, DUIR.value[row], reading.text.c_str());
        SetCtrlAttribute(TabMult, DUIR.value[row], ATTR_LABEL_TEXT, reading.label);
    }
}

}  // namespace

int MeasureWorker(void*) {
    QmbBusy = 1;
    while (QmbDoBusy) {
        const Settings settings = TakeSettings();
        hqmb136.config731 = 0;
        hqmb136.divider = DividerOfFrequency(settings.frequency);
        hqmb136.interval = static_cast<uint16_t>(std::clamp(settings.interval, 0, 0xFFFF));
        hqmb136.config732 = 1;
        hqmb136.correction =
            static_cast<uint8_t>(settings.correction == QMB136_CORR_SELF ? 0 : QMB136_CFG_FACTORY);
        const int32_t frameFrequency = FrameFrequency(hqmb136.divider);
        if (frameFrequency <= 0)
            return MonitorAcquisitionFailed(nullptr, 0, false);  // a frequency no divider gives

        const std::vector<RowState> rows = ScanRows();
        const ChannelPlan plan = PlanChannels(rows);
        if (plan.entries.empty()) {
            while (QmbDoBusy && !NeedRestart) Delay(IDLE_POLL_MS / 1000.0);
            NeedRestart = 0;
            continue;
        }
        hqmb136.channelCount = static_cast<int32_t>(plan.entries.size());
        for (size_t k = 0; k < plan.entries.size(); ++k)
            std::memcpy(hqmb136.channelTable[k], &plan.entries[k], 3);

        ShowWait();
        if ((res = QMB136_SetADC(&hqmb136)) != 0)
            return MonitorAcquisitionFailed(nullptr, res, true);
        if (NeedCbr && settings.correction != 0) {
            if ((res = QMB136_Calibrate(&hqmb136)) != 0)
                return MonitorAcquisitionFailed(nullptr, res, true);
            NeedCbr = 0;
        }
        if ((res = QMB136_Start(&hqmb136)) != 0)
            return MonitorAcquisitionFailed(nullptr, res, true);
        HideWait();
        NeedRestart = 0;

        const int32_t frameLength = hqmb136.frameLength;
        const int correction = settings.correction != 0 ? settings.correction : QMB136_CORR_FACTORY;
        LiveValues live(0, DrawAll);
        while (!NeedRestart && QmbDoBusy) {
            double sampleTime = QMB136_START_SAMPLE_TIME_MS;
            GetCtrlVal(TabMult, TABPANEL_SAMPLETIME, &sampleTime);
            {
                std::lock_guard<std::mutex> lock(DefsMutex);
                Defs.sampleTime = sampleTime;
            }
            const int32_t words = BlockWords(frameLength, sampleTime, frameFrequency);
            if (words <= 0) return MonitorAcquisitionFailed(nullptr, 0, false);
            DataBuff.resize(static_cast<size_t>(words));
            ResDataBuff.resize(static_cast<size_t>(words + frameLength));
            // A block that a stop cuts short is dropped. One that does not come whole in time is
            // a module that has stopped sending: it ends the acquisition as a lost connection
            // does, or a cut block would be shown as a reading. The time-out is X block lengths,
            // so the values are dimmed long before it.
            // The module sends F words a second, frame marks included.
            live.setBlockLength(MonitorBlockLengthMs(words, frameFrequency));
            int lost = 0;
            const BlockReceipt block = ReceiveWholeBlock(
                &hqmb136.crate, DataBuff.data(), words,
                BlockTimeoutMs(words, frameLength, frameFrequency), StopAsked, &lost, live);
            if (block == BlockReceipt::Lost || block == BlockReceipt::Silent)
                return MonitorAcquisitionFailed(nullptr, lost, false);
            if (block == BlockReceipt::Stopped || StopAsked()) break;
            if (block == BlockReceipt::Gapped) continue;  // no reading; the values keep aging
            int count = words;
            if ((res = QMB136_ProcessData(&hqmb136, DataBuff.data(), ResDataBuff.data(), &count,
                                          correction, DATA_VALUES)) != 0)
                return MonitorAcquisitionFailed(nullptr, res, false);
            ShowBlock(plan, rows, count);
            live.renewed();
            if (!QmbDoBusy) NeedRestart = 1;
            SleepChecking(static_cast<int>(sampleTime / 2.0));
        }
        ShowWait();
        if ((res = QMB136_Stop(&hqmb136)) != 0)
            return MonitorAcquisitionFailed("Ошибка QMB136_Stop!", res, true);
        HideWait();
    }
    QmbBusy = 0;
    return 0;
}
