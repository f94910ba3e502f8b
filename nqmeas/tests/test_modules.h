// A module class for tests: both device and ADC, with scriptable results.
#pragma once

#include "nqmeasadc.h"
#include "qmbcrate.h"
#include "qmbmodule.h"
#include "qmbmodulefactory.h"

#include <QSettings>

#include <cstring>
#include <vector>

// crateWith puts this id in every occupied slot; registerTestModules maps it to a "QMB187"
// TestModule and kOtherModuleId to a "QMB58" one.
constexpr uint16_t kTestModuleId = 0xBBBB;
constexpr uint16_t kOtherModuleId = 0x3A3A;

// Public fields script what open, load, configure and start return, and counters record the calls,
// so a test sets results before acting and reads the counters after.
class TestModule : public QmbModule, public NQMeasAdc {
    Q_OBJECT

public:
    // Slot keys "serial:slot" of modules whose open fails, and a count of opens.
    static std::vector<QString> &failingOpens() {
        // One list, shared by every TestModule, lives across tests, so each fixture must clear it.
        static std::vector<QString> keys;
        return keys;
    }
    // "serial:slot" of every open attempt, in order.
    static std::vector<QString> &openLog() {
        static std::vector<QString> log;
        return log;
    }

    TestModule(QSharedPointer<QmbCrate> crate, int slot, int id, int channels = 4)
        : QmbModule(std::move(crate), slot, id), NQMeasAdc(0) {
        setChannelCount(channels);
        // The handle is zeroed, so channel() points at zeroed memory even before any open.
        std::memset(&m_channel, 0, sizeof m_channel);
    }

    // A module made without a crate (device-only tests) has an empty crate part.
    QString key() const {
        // Crate "A" and slot 2 give "A:2"; a module without a crate gives ":2".
        return (crate() ? crate()->serial() : QString()) + ":" + QString::number(slot());
    }

    QString devTypeName() const override { return typeName; }
    QString serial() const override { return moduleSerial; }
    bool isOpened() const override { return opened; }
    QMBHANDLE *channel() override { return &m_channel; }

    // ADC side
    double adcRangeMaxVal(int) const override { return 10.0; }
    double adcRangeMinVal(int) const override { return -10.0; }
    int adcRangesCnt() const override { return 1; }
    double adcFreqMax() const override { return 1e6; }
    double adcFreq() const override { return 1e5; }
    bool adcChEnabled(int ch) const override {
        // Channel ch is enabled when bit ch of enabledMask is set: mask 0b101 enables channels 0
        // and 2. The range check keeps the shift below the width of unsigned.
        return ch >= 0 && ch < 32 && (enabledMask & (1u << ch));
    }
    NQMeasError adcGetData(double *, unsigned, unsigned, unsigned, unsigned *) override {
        return NQMeasError::success();
    }
    double adcChRangeMaxVal(int) const override { return 10.0; }
    NQMeasError adcBeforeStart() override { return beforeStartResult; }
    using NQMeasAdc::setChannelStatus;
    // Lets a test raise a progress report as though the module had sent it, always with a success
    // error.
    void emitProgress(OP_STATUS status, const QString &descr, int done, int size) {
        reportProgress(status, descr, done, size, NQMeasError::success());
    }

    QString typeName = QStringLiteral("QMB187");
    QString moduleSerial = QStringLiteral("1234");
    bool opened = false;
    unsigned enabledMask = 0;
    unsigned pendingMask = 0;  // mask the next adcSetConfig stores
    // Returned for any slot not listed in failingOpens(); only a success marks the module opened.
    NQMeasError openResult = NQMeasError::success();
    NQMeasError configResult = NQMeasError::success();
    NQMeasError loadResult = NQMeasError::success();
    NQMeasError beforeStartResult = NQMeasError::success();
    int startCalls = 0;
    int configureCalls = 0;

protected:
    NQMeasError protOpen() override {
        // Every attempt, failing ones included, is logged before the check, so openLog() shows the
        // order of retries.
        openLog().push_back(key());
        for (const QString &k : failingOpens()) {
            if (k == key())
                return NQMeasError(-8, QStringLiteral("no module in this slot"),
                                   NQMeasError::LibraryError);
        }
        if (openResult.isSuccess()) opened = true;
        return openResult;
    }
    // Closing always succeeds, so a close never fails a test.
    NQMeasError protClose() override {
        opened = false;
        return NQMeasError::success();
    }
    NQMeasError protLoadConfig(QSettings &) override { return loadResult; }
    NQMeasError protSaveConfig(QSettings &) override { return NQMeasError::success(); }
    NQMeasError protConfigure() override {
        ++configureCalls;
        return configResult;
    }
    NQMeasError protAdcStart() override {
        ++startCalls;
        return NQMeasError::success();
    }
    NQMeasError protAdcStop() override { return NQMeasError::success(); }
    // Only the size of the configuration is checked and its bytes are ignored; the mask actually
    // stored is pendingMask.
    NQMeasError protAdcSetConfig(const void *, size_t size) override {
        if (size != sizeof(unsigned))
            return NQMeasError(-2, QStringLiteral("wrong configuration size"));
        enabledMask = pendingMask;
        return NQMeasError::success();
    }

private:
    QMBHANDLE m_channel;
};

// Registers TestModule for kTestModuleId (type "QMB187") and kOtherModuleId (type "QMB58").
inline void registerTestModules() {
    // Clearing first leaves only these two ids registered, whatever an earlier test registered.
    QmbModuleFactory::clear();
    QmbModuleFactory::registerModule(
        kTestModuleId, [](QSharedPointer<QmbCrate> crate, int slot, uint16_t id) {
            return QSharedPointer<QmbModule>(new TestModule(std::move(crate), slot, id));
        });
    QmbModuleFactory::registerModule(kOtherModuleId,
                                     [](QSharedPointer<QmbCrate> crate, int slot, uint16_t id) {
                                         auto *m = new TestModule(std::move(crate), slot, id);
                                         // The same class with another devTypeName() stands for a
                                         // module of a second type.
                                         m->typeName = QStringLiteral("QMB58");
                                         return QSharedPointer<QmbModule>(m);
                                     });
}
