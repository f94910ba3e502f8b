// Driver class of one QMB187 module (two channels, 10 MHz or 1 MHz): a module of the class
// library and an ADC, doing its work through QMB187API on the handle record it holds.
#pragma once

#include "QMB187API.h"
#include "nqmeasadc.h"
#include "qmbmodule.h"

#include <array>

class QMB187 : public QmbModule, public NQMeasAdc {
    Q_OBJECT

public:
    static constexpr uint16_t kModuleId = QMB187_MODULE_ID;
    static constexpr int kChannels = 2;
    static constexpr int kRanges = 5;
    static constexpr double kMaxFrequencyHz = 10000000.0;
    static const QString typeName;  // "QMB187"

    QMB187(QSharedPointer<QmbCrate> crate, int slot, QObject *parent = nullptr);
    ~QMB187() override;

    QString devTypeName() const override { return typeName; }
    QString serial() const override;
    bool isOpened() const override;
    QString errorString(int code) const override;
    QMBHANDLE *channel() override { return &m_record.crate; }

    double adcRangeMaxVal(int range) const override;
    double adcRangeMinVal(int range) const override;
    int adcRangesCnt() const override { return kRanges; }
    double adcFreqMax() const override { return kMaxFrequencyHz; }
    double adcFreq() const override { return m_record.frequency; }
    bool adcIsRunning() const override { return m_record.running != 0; }
    bool adcChEnabled(int ch) const override;
    NQMeasError adcGetData(double *data, unsigned size, unsigned flags, unsigned timeoutMs,
                           unsigned *received) override;
    double adcChRangeMaxVal(int ch) const override;

    int fpgaVersion() const { return m_record.fpgaVersion; }
    int pldVersion() const { return m_record.pldVersion; }
    // Zero offset measured for a channel (0, 1) and range (0..4), volts.
    double zeroOffset(int ch, int range) const { return m_zeroOffsets.at(ch).at(range); }
    const QMB187HANDLE &record() const { return m_record; }
    // Drops the received words when more than a frame waits: frames the processing could not keep
    // up with are skipped rather than shown late. True when words were dropped.
    bool dropStaleFrames();

public slots:
    NQMeasError startFrame();
    NQMeasError measZeroAllRanges();
    NQMeasError getFrame(double *data, uint size, uint flags, uint tout);
    NQMeasError waitSof(uint tout);
    NQMeasError adcGetData(double *data, uint size, uint flags, uint tout, uint *recvd_size,
                           TQMB187_FRAME_STATUS *status);
    NQMeasError loadFPGA(QString filename);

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
    static void fpgaProgress(void *context, int block, int done, int size);
    // Words of the frame-start wait: 0 when the frame start mode awaits none.
    bool awaitsSof() const { return m_record.config.startMode != QMB187_START_NONE; }

    // The record is packed; held at 8 bytes, its crate channel record keeps the natural alignment
    // of its fields, which the crate API reads by reference.
    alignas(8) QMB187HANDLE m_record;
    std::array<std::array<double, kRanges>, kChannels> m_zeroOffsets{};
    std::vector<uint32_t> m_words;  // receive buffer, kept between pieces
};
