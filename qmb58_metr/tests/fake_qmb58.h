// A QMB58 stand-in for thread tests: takes the real 72-byte configuration, produces a known sine
// per channel instantly (or nothing at all), and fails any step on request.
#pragma once

#include "fake_adc_module.h"
#include "qmb58core/adcconfig.h"

#include <atomic>
#include <cmath>
#include <new>

class FakeQmb58 : public FakeAdcModule<Qmb58AdcConfig> {
    Q_OBJECT

public:
    FakeQmb58() : FakeAdcModule(6, 0x3A3A, 4, QStringLiteral("QMB58"), QStringLiteral("58-TEST")) {}

    // Channel ch reads dc(ch) + sin(2 pi freq(ch) t) at `rate`.
    static double dc(int ch) { return 0.1 * (ch + 1); }
    static double freq(int ch) { return 100.0 * (ch + 1); }

    double adcFreqMax() const override { return 117187.5; }
    double adcFreq() const override { return rate.load(); }

    NQMeasError adcGetData(double *data, unsigned size, unsigned, unsigned timeoutMs,
                           unsigned *received) override {
        ++getDataCalls;
        if (size > largestAsk.load()) largestAsk.store(size);
        if (outOfMemory.load()) throw std::bad_alloc();
        NQMeasError scripted;
        if (scriptedReceive(timeoutMs, received, &scripted)) return scripted;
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
    std::atomic<bool> outOfMemory{false};  // a receive buffer that cannot be had
    std::atomic<unsigned> largestAsk{0};

private:
    long m_sample = 0;
};
