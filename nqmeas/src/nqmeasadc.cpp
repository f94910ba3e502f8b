/*
 * Keeps the channel bookkeeping shared by ADC devices: a status per channel, the list of enabled
 * channels and the running flag. start and stop run an overridable hook, then the protocol method,
 * then log the result.
 */
#include "nqmeasadc.h"

#include "nqmeasdevice.h"

NQMeasAdc::NQMeasAdc(int freqShared) : m_freqShared(freqShared) {}

NQMeasAdc::~NQMeasAdc() = default;

int NQMeasAdc::adcChannelCnt() const { return m_chStatus.size(); }

double NQMeasAdc::adcChFreq() const {
    const int enabled = adcEnabledChCnt();
    // With a shared frequency the total rate is split among enabled channels: 100000 over 4 gives
    // 25000 each. With none enabled the total is returned, which avoids dividing by zero.
    return (m_freqShared && enabled != 0) ? adcFreq() / enabled : adcFreq();
}

bool NQMeasAdc::adcIsRunning() const { return m_running; }

int NQMeasAdc::adcEnabledChCnt() const { return m_enabledChs.size(); }

NQMeasError NQMeasAdc::adcBeforeStart() { return NQMeasError::success(); }

NQMeasError NQMeasAdc::adcBeforeStop() { return NQMeasError::success(); }

NQMeasError NQMeasAdc::adcSetConfig(const void *cfg, size_t size) {
    const NQMeasError err = protAdcSetConfig(cfg, size);
    if (err.isSuccess()) {
        // The list is rebuilt only when the protocol accepted the config, so a rejected config
        // keeps the old list.
        m_enabledChs.clear();
        for (int ch = 0; ch < adcChannelCnt(); ++ch) {
            if (adcChEnabled(ch)) m_enabledChs.append(ch);
        }
    }
    return err;
}

int NQMeasAdc::adcEnabledChNum(int pos) const {
    return (pos >= 0 && pos < m_enabledChs.size()) ? m_enabledChs.at(pos) : -1;
}

int NQMeasAdc::adcEnabledChIdx(int ch) const { return m_enabledChs.indexOf(ch); }

int NQMeasAdc::adcChStatus(int ch, bool clear) {
    if (ch < 0 || ch >= m_chStatus.size()) return CH_OUT_OF_RANGE;
    const int status = m_chStatus.at(ch);
    // Reading with clear resets a channel to no-new-data but leaves a disabled channel disabled.
    if (clear && status != CH_DISABLED) m_chStatus[ch] = CH_NO_NEW_DATA;
    return status;
}

NQMeasError NQMeasAdc::adcStart() {
    for (int ch = 0; ch < m_chStatus.size(); ++ch)
        m_chStatus[ch] = adcChEnabled(ch) ? CH_NO_NEW_DATA : CH_DISABLED;
    NQMeasError err = adcBeforeStart();
    if (err.isSuccess()) err = protAdcStart();
    reportAdcOp(NQMeasDevice::OP_ADC_START, err);
    if (err.isSuccess()) m_running = true;
    return err;
}

NQMeasError NQMeasAdc::adcStop() {
    NQMeasError err = adcBeforeStop();
    if (err.isSuccess()) err = protAdcStop();
    reportAdcOp(NQMeasDevice::OP_ADC_STOP, err);
    if (err.isSuccess()) m_running = false;
    return err;
}

void NQMeasAdc::setChannelCount(int count) { m_chStatus.resize(count < 0 ? 0 : count); }

void NQMeasAdc::setChannelStatus(int ch, int status) {
    if (ch < 0 || ch >= m_chStatus.size()) return;
    // New data is only marked on a channel that is waiting for it. A disabled channel therefore
    // stays disabled, while any status other than new data is stored as given.
    if (m_chStatus.at(ch) == CH_NO_NEW_DATA || status != CH_NEW_DATA) m_chStatus[ch] = status;
}

void NQMeasAdc::reportAdcOp(int op, const NQMeasError &err) {
    // Logs only when this object is also an NQMeasDevice; otherwise the result goes unreported.
    if (auto *device = dynamic_cast<NQMeasDevice *>(this))
        device->reportOpResult(op, err, QxtLogger::DebugLevel);
}
