// The common part of a module stand-in for measurement-thread tests: device and ADC of a module
// without a crate that takes the module's own configuration record (a `Config` with per-channel
// `ch[k].enabled`) and fails any step on request. A program's stand-in adds the data it gives.
#pragma once

#include "nqmeasadc.h"
#include "qmbmodule.h"

#include <QSettings>
#include <QThread>

#include <atomic>
#include <cstring>

template <typename Config>
class FakeAdcModule : public QmbModule, public NQMeasAdc {
public:
    FakeAdcModule(int slot, int moduleId, int channels, QString typeName, QString serial)
        : QmbModule(QSharedPointer<QmbCrate>(), slot, moduleId),
          NQMeasAdc(0),
          m_typeName(std::move(typeName)),
          m_serial(std::move(serial)) {
        setChannelCount(channels);
        std::memset(&m_channel, 0, sizeof m_channel);
    }

    QString devTypeName() const override { return m_typeName; }
    QString serial() const override { return m_serial; }
    bool isOpened() const override { return true; }
    QMBHANDLE *channel() override { return &m_channel; }

    double adcRangeMaxVal(int) const override { return 10.0; }
    double adcRangeMinVal(int) const override { return -10.0; }
    int adcRangesCnt() const override { return 2; }
    bool adcIsRunning() const override { return running.load(); }
    bool adcChEnabled(int ch) const override {
        return ch >= 0 && ch < adcChannelCnt() && m_cfg.ch[ch].enabled;
    }
    double adcChRangeMaxVal(int) const override { return 10.0; }

    std::atomic<bool> silent{false};  // no data: every receive waits out its time-out
    std::atomic<bool> running{false};
    std::atomic<int> getDataCalls{0};
    std::atomic<unsigned> longestReceiveMs{0};  // the longest time-out a receive was given
    std::atomic<int> configureCalls{0};
    std::atomic<int> startCalls{0};
    NQMeasError setConfigResult = NQMeasError::success();
    NQMeasError configureResult = NQMeasError::success();
    NQMeasError startResult = NQMeasError::success();
    NQMeasError stopResult = NQMeasError::success();
    NQMeasError getDataResult = NQMeasError::success();

protected:
    // A receive that the script answers: the failure asked for, or nothing after the time-out
    // when silent. False when the stand-in is to give its data.
    bool scriptedReceive(unsigned timeoutMs, unsigned *received, NQMeasError *err) {
        if (timeoutMs > longestReceiveMs.load()) longestReceiveMs.store(timeoutMs);
        *err = getDataResult;
        if (!err->isSuccess()) return true;
        if (!silent.load()) return false;
        QThread::msleep(timeoutMs);
        *received = 0;
        return true;
    }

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

    Config m_cfg{};

private:
    QString m_typeName;
    QString m_serial;
    QMBHANDLE m_channel;
};
