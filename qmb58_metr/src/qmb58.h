// Driver of one QMB58 module in a crate slot: opens it through qmb58api, takes the 72-byte
// acquisition configuration into the module API's handle and sends it, starts and stops
// acquisition, and receives whole sample sets of raw words that the module API turns into volts.
#pragma once

#include "qmb58_protocol.h"
#include "qmb58api.h"
#include "qmb58core/adcconfig.h"
#include "qmbadcmodule.h"

class QMB58 : public QmbAdcModule {
    Q_OBJECT

public:
    using AdcConfig = Qmb58AdcConfig;

    static const QString typeName;  // "QMB58"
    static constexpr uint16_t kModuleId = 0x3A3A;

    QMB58(QSharedPointer<QmbCrate> crate, int slot, QObject *parent = nullptr);
    ~QMB58() override;

    QString devTypeName() const override { return typeName; }
    QString serial() const override;
    QString modificationName() const override;
    bool isOpened() const override;
    QString errorString(int code) const override;
    QMBHANDLE *channel() override { return &m_handle.crate; }
    NQMeasError recv(uint32_t *words, unsigned count, unsigned timeoutMs,
                     unsigned *received) override;

    double adcRangeMaxVal(int range) const override;
    double adcRangeMinVal(int range) const override { return -adcRangeMaxVal(range); }
    int adcRangesCnt() const override { return 2; }
    double adcFreqMax() const override;
    double adcFreq() const override { return m_handle.adcRate; }
    bool adcIsRunning() const override { return m_handle.running != 0; }
    bool adcChEnabled(int ch) const override;
    double adcChRangeMaxVal(int ch) const override;

    int pldVersion() const { return m_handle.firmwareVersion; }
    bool isModification2() const { return m_handle.modification != 0; }
    bool is24Bit() const { return m_handle.dataFormat == QMB58_FORMAT_24BIT; }

public slots:
    NQMeasError adcGetData(double *data, unsigned size, unsigned flags, unsigned timeoutMs,
                           unsigned *received) override;

protected:
    NQMeasError protOpen() override;
    NQMeasError protClose() override;
    NQMeasError protLoadConfig(QSettings &settings) override;
    NQMeasError protSaveConfig(QSettings &settings) override;
    NQMeasError protConfigure() override;
    NQMeasError protAdcStart() override;
    NQMeasError protAdcStop() override;
    NQMeasError protAdcSetConfig(const void *cfg, size_t size) override;

    // The record is byte-packed; aligned here, its crate record's fields sit where the crate API
    // reads them as the types they are.
    alignas(8) QMB58HANDLE m_handle;
};
