// A QMB72 stand-in for thread tests: takes the real 408-byte configuration and gives, per frame,
// value k of enabled channel ch as freq(ch) + k at once (or nothing at all), in pieces of a
// chosen size; it fails any step on request.
#pragma once

#include "fake_adc_module.h"
#include "qmb72core/adc_config.h"

#include <QThread>

#include <algorithm>
#include <atomic>

class FakeQmb72 : public FakeAdcModule<Qmb72AdcConfig> {
    Q_OBJECT

public:
    FakeQmb72()
        : FakeAdcModule(3, 0x4848, 16, QStringLiteral("QMB72"), QStringLiteral("72-TEST")) {}

    static double freq(int ch) { return 1000.0 * (ch + 1); }

    double adcFreqMax() const override { return 100.0; }
    double adcFreq() const override { return framesPerSecond.load(); }

    NQMeasError adcGetData(double *data, unsigned size, unsigned, unsigned timeoutMs,
                           unsigned *received) override {
        ++getDataCalls;
        NQMeasError scripted;
        if (scriptedReceive(timeoutMs, received, &scripted)) return scripted;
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
    std::atomic<int> frames{0};

protected:
    // Every start begins a new frame.
    NQMeasError protAdcStart() override {
        m_value = 0;
        return FakeAdcModule::protAdcStart();
    }

private:
    unsigned m_value = 0;
};
