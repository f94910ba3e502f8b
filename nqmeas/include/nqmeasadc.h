// ADC interface of a module: channels, ranges, frequency, configuration,
// start/stop and a per-channel "new data" status.
//
// Not a QObject: module classes derive from QmbModule first and from this
// second, so one object is both the device and its ADC. No lock: the
// measurement thread owns every call except the constant facts (channel
// count, ranges, frequency limits) that the GUI thread may read.
#pragma once

#include "nqmeaserror.h"

#include <QVector>

class NQMeasAdc {
public:
    // Channel status codes.
    enum ChannelStatus {
        CH_NEW_DATA = 0,      // new data since the status was last read
        CH_NO_NEW_DATA = 1,   // nothing new since the last read
        CH_DISABLED = 2,      // not enabled by the configuration
        CH_FLAGGED = 5,       // new data the module API marked (QMB58)
        CH_OUT_OF_RANGE = 6,  // channel number outside the range; never stored
    };

    explicit NQMeasAdc(int freqShared = 0);
    virtual ~NQMeasAdc();

    virtual int adcChannelCnt() const;
    virtual double adcRangeMaxVal(int range) const = 0;
    virtual double adcRangeMinVal(int range) const = 0;
    virtual int adcRangesCnt() const = 0;
    virtual double adcFreqMax() const = 0;
    virtual double adcFreq() const = 0;
    virtual double adcChFreq() const;
    virtual bool adcIsRunning() const;
    virtual bool adcChEnabled(int ch) const = 0;
    virtual int adcEnabledChCnt() const;
    virtual NQMeasError adcBeforeStart();
    virtual NQMeasError adcBeforeStop();
    virtual NQMeasError adcSetConfig(const void *cfg, size_t size);
    virtual NQMeasError adcGetData(double *data, unsigned size, unsigned flags, unsigned timeoutMs,
                                   unsigned *received) = 0;
    virtual int adcEnabledChNum(int pos) const;
    virtual int adcEnabledChIdx(int ch) const;
    virtual double adcChRangeMaxVal(int ch) const = 0;
    virtual int adcChStatus(int ch, bool clear);

    NQMeasError adcStart();
    NQMeasError adcStop();

protected:
    virtual NQMeasError protAdcStart() = 0;
    virtual NQMeasError protAdcStop() = 0;
    virtual NQMeasError protAdcSetConfig(const void *cfg, size_t size) = 0;

    void setChannelCount(int count);
    // 0 ("new data") only replaces 1; any non-zero status always replaces.
    void setChannelStatus(int ch, int status);

private:
    void reportAdcOp(int op, const NQMeasError &err);

    QVector<int> m_chStatus;
    QVector<int> m_enabledChs;
    int m_freqShared;
    bool m_running = false;
};
