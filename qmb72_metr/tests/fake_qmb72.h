// A QMB72 stand-in for thread tests: takes the real 408-byte configuration and gives, per frame,
// value k of enabled channel ch as freq(ch) + k at once (or nothing at all), in pieces of a
// chosen size; it fails any step on request.
#pragma once

#include "nqmeasadc.h"
#include "qmb72core/adc_config.h"
#include "qmbmodule.h"

#include <QSettings>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>

class FakeQmb72 : public QmbModule, public NQMeasAdc {
    Q_OBJECT

public:
    FakeQmb72() : QmbModule(QSharedPointer<QmbCrate>(), 3, 0x4848), NQMeasAdc(0) {
        setChannelCount(16);
        std::memset(&m_channel, 0, sizeof m_channel);
    }

    static double freq(int ch) { return 1000.0 * (ch + 1); }

    QString devTypeName() const override { return QStringLiteral("QMB72"); }
    QString serial() const override { return QStringLiteral("72-TEST"); }
    bool isOpened() const override { return true; }
    QMBHANDLE *channel() override { return &m_channel; }

    double adcRangeMaxVal(int) const override { return 10.0; }
    double adcRangeMinVal(int) const override { return -10.0; }
    int adcRangesCnt() const override { return 2; }
    double adcFreqMax() const override { return 100.0; }
    double adcFreq() const override { return framesPerSecond.load(); }
    bool adcIsRunning() const override { return running.load(); }
    bool adcChEnabled(int ch) const override { return ch >= 0 && ch < 16 && m_cfg.ch[ch].enabled; }
    double adcChRangeMaxVal(int) const override { return 10.0; }

    NQMeasError adcGetData(double *data, unsigned size, unsigned, unsigned timeoutMs,
                           unsigned *received) override {
        ++getDataCalls;
        if (!getDataResult.isSuccess()) return getDataResult;
        if (silent.load()) {
            QThread::msleep(timeoutMs);
            *received = 0;
            return NQMeasError::success();
        }
        if (frameDelayMs.load() > 0 && m_value == 0) QThread::msleep(frameDelayMs.load());
        const unsigned e = static_cast<unsigned>(adcEnabledChCnt());
        const unsigned n = std::min(size, piece.load() > 0 ? piece.load() : size);
        for (unsigned i = 0; i < n; ++i, ++m_value) {
            const unsigned k = m_value / e;
            data[i] = freq(adcEnabledChNum(static_cast<int>(m_value % e))) + k;
        }
        // A frame is complete when the thread has asked for its last value.
        if (n == size) {
            m_value = 0;
            for (unsigned p = 0; p < e; ++p) {
                const int ch = adcEnabledChNum(static_cast<int>(p));
                if (ch != staleChannel.load() || frames.load() == 0)
                    setChannelStatus(ch, CH_NEW_DATA);
            }
            ++frames;
        }
        *received = n;
        return NQMeasError::success();
    }

    std::atomic<double> framesPerSecond{50.0};
    std::atomic<int> frameDelayMs{2};   // before the first value of a frame
    std::atomic<unsigned> piece{0};     // values per call; 0: as many as asked
    std::atomic<int> staleChannel{-1};  // gets new data in the first frame only
    std::atomic<bool> silent{false};
    std::atomic<bool> running{false};
    std::atomic<int> getDataCalls{0};
    std::atomic<int> frames{0};
    std::atomic<int> configureCalls{0};
    std::atomic<int> startCalls{0};
    NQMeasError setConfigResult = NQMeasError::success();
    NQMeasError configureResult = NQMeasError::success();
    NQMeasError startResult = NQMeasError::success();
    NQMeasError stopResult = NQMeasError::success();
    NQMeasError getDataResult = NQMeasError::success();

protected:
    NQMeasError protOpen() override { return NQMeasError::success(); }
    NQMeasError protClose() override { return NQMeasError::success(); }
    NQMeasError protLoadConfig(QSettings &) override { return NQMeasError::success(); }
    NQMeasError protSaveConfig(QSettings &) override { return NQMeasError::success(); }
    NQMeasError protConfigure() override {
        ++configureCalls;
        return configureResult;
    }
    NQMeasError protAdcStart() override {
        ++startCalls;
        m_value = 0;
        if (startResult.isSuccess()) running.store(true);
        return startResult;
    }
    NQMeasError protAdcStop() override {
        if (stopResult.isSuccess()) running.store(false);
        return stopResult;
    }
    NQMeasError protAdcSetConfig(const void *cfg, size_t size) override {
        if (size != sizeof m_cfg) return NQMeasError(-2, QStringLiteral("wrong size"));
        if (!setConfigResult.isSuccess()) return setConfigResult;
        std::memcpy(&m_cfg, cfg, sizeof m_cfg);
        return NQMeasError::success();
    }

private:
    QMBHANDLE m_channel;
    Qmb72AdcConfig m_cfg{};
    unsigned m_value = 0;
};
