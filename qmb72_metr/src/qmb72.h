// Driver of one QMB72 module in a crate slot: opens it through QMB72API and learns its mezzanine
// boards, turns the 408-byte configuration into the module API's logical channels, starts and
// stops acquisition, receives whole frames of words and has the module API turn each frame into
// one frequency per enabled channel.
#pragma once

#include "QMB72API.h"
#include "qmb72core/adc_config.h"
#include "qmbadcmodule.h"
#include "qmbmezzanine.h"

#include <QSharedPointer>

#include <array>

class QMB72 : public QmbAdcModule {
    Q_OBJECT

public:
    using AdcConfig = Qmb72AdcConfig;

    static const QString typeName;  // "QMB72"
    static constexpr uint16_t kModuleId = 0x4848;

    QMB72(QSharedPointer<QmbCrate> crate, int slot, QObject *parent = nullptr);
    ~QMB72() override;

    QString devTypeName() const override { return typeName; }
    QString serial() const override;
    QString modificationName() const override;
    bool isOpened() const override;
    QString errorString(int code) const override;
    QMBHANDLE *channel() override { return &m_handle.crate; }
    NQMeasError recv(uint32_t *words, unsigned count, unsigned timeoutMs,
                     unsigned *received) override;

    // Threshold ranges "10 В" and "1 В".
    double adcRangeMaxVal(int range) const override;
    double adcRangeMinVal(int range) const override { return -adcRangeMaxVal(range); }
    int adcRangesCnt() const override { return qmb72::RANGE_ITEMS; }
    double adcFreqMax() const override;
    // Frames per second: one frame per gate time.
    double adcFreq() const override;
    bool adcChEnabled(int ch) const override;
    double adcChRangeMaxVal(int ch) const override;

    // The board in position k (0..7), null when none is fitted.
    QSharedPointer<QmbMezzanine> mezzanine(int k) const;
    // For tests: the handle as the module API sees it.
    const QMB72HANDLE &handle() const { return m_handle; }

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

private:
    unsigned frameWords() const;

    // The record is byte-packed; aligned here, its crate record's fields sit where the crate API
    // reads them as the types they are.
    alignas(8) QMB72HANDLE m_handle;
    AdcConfig m_config;
    std::array<QSharedPointer<QmbMezzanine>, qmb72::MEZZANINES> m_mezzanines;
};
