// A QMB58 stand-in for thread tests: takes the real 72-byte configuration, produces a known sine
// per channel instantly (or nothing at all), and fails any step on request.
#pragma once

#include "nqmeasadc.h"
#include "qmb58core/adcconfig.h"
#include "qmbmodule.h"

#include <QSettings>
#include <QThread>

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

class FakeQmb58 : public QmbModule, public NQMeasAdc {
    Q_OBJECT

public:
    FakeQmb58() : QmbModule(QSharedPointer<QmbCrate>(), 6, 0x3A3A), NQMeasAdc(0) {
        setChannelCount(4);
        std::memset(&m_channel, 0, sizeof m_channel);
    }

    // Channel ch reads dc(ch) + sin(2 pi freq(ch) t) at `rate`.
    static double dc(int ch) { return 0.1 * (ch + 1); }
    static double freq(int ch) { return 100.0 * (ch + 1); }

    QString devTypeName() const override { return QStringLiteral("QMB58"); }
    QString serial() const override { return QStringLiteral("58-TEST"); }
    bool isOpened() const override { return true; }
    QMBHANDLE *channel() override { return &m_channel; }

    double adcRangeMaxVal(int) const override { return 10.0; }
    double adcRangeMinVal(int) const override { return -10.0; }
    int adcRangesCnt() const override { return 2; }
    double adcFreqMax() const override { return 117187.5; }
    double adcFreq() const override { return rate.load(); }
    bool adcIsRunning() const override { return running.load(); }
    bool adcChEnabled(int ch) const override { return ch >= 0 && ch < 4 && m_cfg.ch[ch].enabled; }
    double adcChRangeMaxVal(int) const override { return 10.0; }

    NQMeasError adcGetData(double *data, unsigned size, unsigned, unsigned timeoutMs,
                           unsigned *received) override {
        ++getDataCalls;
        if (size > largestAsk.load()) largestAsk.store(size);
        if (outOfMemory.load()) throw std::bad_alloc();
        if (!getDataResult.isSuccess()) return getDataResult;
        if (silent.load()) {
            QThread::msleep(timeoutMs);
            *received = 0;
            return NQMeasError::success();
        }
        const int e = adcEnabledChCnt();
        const unsigned sets = size / static_cast<unsigned>(e);
        for (unsigned k = 0; k < sets; ++k, ++m_sample) {
            const double t = m_sample / rate.load();
            for (int p = 0; p < e; ++p) {
                const int ch = adcEnabledChNum(p);
                data[k * e + p] = dc(ch) + std::sin(2 * M_PI * freq(ch) * t);
            }
        }
        for (int p = 0; p < e; ++p) setChannelStatus(adcEnabledChNum(p), CH_NEW_DATA);
        *received = sets * static_cast<unsigned>(e);
        return NQMeasError::success();
    }

    std::atomic<double> rate{1000.0};
    std::atomic<bool> silent{false};
    std::atomic<bool> outOfMemory{false};  // a receive buffer that cannot be had
    std::atomic<bool> running{false};
    std::atomic<int> getDataCalls{0};
    std::atomic<unsigned> largestAsk{0};
    std::atomic<int> configureCalls{0};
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
    Qmb58AdcConfig m_cfg{};
    long m_sample = 0;
};
