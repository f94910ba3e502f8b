// The QMB72 module class where it needs no server: the configuration step (sizes, logical channel
// table, handle fields), the frame rate, the texts of its codes and the operations it does not
// have.
#include <gtest/gtest.h>

#include "qmb72.h"

#include <cstring>

namespace {

// Makes the protected load and save steps callable from the tests; built with a null crate pointer
// and slot 4, so none of these tests reaches a crate server.
class OfflineQmb72 : public QMB72 {
public:
    OfflineQmb72() : QMB72(QSharedPointer<QmbCrate>(), 4) {}
    using QMB72::protLoadConfig;
    using QMB72::protSaveConfig;
};

// Builds a configuration through the form state, as the program does: each listed channel index is
// enabled with the given range and 1 as its third field, and any channel not listed keeps the
// form's default.
Qmb72AdcConfig config(const std::vector<std::pair<int, int>> &enabledWithRange, int measTimeMs) {
    Qmb72FormState form;
    form.measTimeMs = measTimeMs;
    for (const auto &e : enabledWithRange)
        form.channels[static_cast<size_t>(e.first)] = {true, e.second, 1};
    return qmb72BuildConfig(form);
}

// The word the library makes for one logical channel, with thresholds of +threshold and -threshold
// passed by address; channel numbers in these words start at 1, so channel index 0 is number 1.
uint32_t word(int number, double threshold, int range, int band) {
    const double upper = threshold, lower = -threshold;
    return QMB72_CreateLChannelEx(number, &upper, &lower, range, 1, band);
}

TEST(Qmb72Module, ConfigurationFillsTheHandleAndStartsTheTableAfresh) {
    OfflineQmb72 m;
    // Ranges 0 and 1 alternate, so the expected words below pair range 0 with a threshold of 0.1
    // and range 1 with 0.01.
    const Qmb72AdcConfig first = config({{0, 0}, {1, 1}, {6, 0}, {7, 1}}, 120);
    ASSERT_TRUE(m.adcSetConfig(&first, sizeof first).isSuccess());
    EXPECT_EQ(m.handle().lchannelCount, 4);
    EXPECT_EQ(m.handle().lchannels[0], word(1, 0.1, 0, 1));
    EXPECT_EQ(m.handle().lchannels[1], word(2, 0.01, 1, 1));
    EXPECT_EQ(m.handle().lchannels[2], word(7, 0.1, 0, 1));
    EXPECT_EQ(m.handle().lchannels[3], word(8, 0.01, 1, 1));
    EXPECT_NE(m.handle().lchannels[0], 0u) << "a word the module takes";
    EXPECT_EQ(m.handle().acqTimeMs, 120);
    EXPECT_EQ(m.handle().flags, 0);
    EXPECT_EQ(m.adcEnabledChCnt(), 4);
    EXPECT_EQ(m.adcEnabledChNum(2), 6);
    // A gate time of 120 ms gives 1000 / 120, about 8.33 frames per second.
    EXPECT_DOUBLE_EQ(m.adcFreq(), 1000.0 / 120);

    // The second configuration has one channel, so the table must be cleared behind its first
    // entry rather than keep the entries of the first configuration.
    const Qmb72AdcConfig second = config({{12, 0}}, 20);
    ASSERT_TRUE(m.adcSetConfig(&second, sizeof second).isSuccess());
    EXPECT_EQ(m.handle().lchannelCount, 1);
    EXPECT_EQ(m.handle().lchannels[0], word(13, 0.1, 0, 1)) << "the table starts at its front";
    for (int i = 1; i < 16; ++i) EXPECT_EQ(m.handle().lchannels[i], 0u) << i;

    const Qmb72AdcConfig none = config({}, 20);
    ASSERT_TRUE(m.adcSetConfig(&none, sizeof none).isSuccess());
    EXPECT_EQ(m.handle().lchannelCount, 0);
    EXPECT_EQ(m.adcEnabledChCnt(), 0);
}

TEST(Qmb72Module, ARefusedConfigurationChangesNothing) {
    OfflineQmb72 m;
    const Qmb72AdcConfig good = config({{2, 0}, {3, 0}}, 50);
    ASSERT_TRUE(m.adcSetConfig(&good, sizeof good).isSuccess());
    // One byte longer than the record, so a short size (407) and a long size (409) can both be
    // given from the same buffer.
    uint8_t bytes[409] = {};
    std::memcpy(bytes, &good, sizeof good);
    bytes[0] = 1;  // would enable channel 1
    Qmb72AdcConfig zeroTime = config({{0, 0}}, 50);
    // Zero measuring time is a rejected value (-5), while a wrong size and a null record are both
    // refused with -2.
    zeroTime.measTimeMs = 0;
    const struct {
        const char *what;
        const void *cfg;
        size_t size;
        int code;
    } cases[] = {
        {"407 bytes", bytes, 407, -2},
        {"409 bytes", bytes, 409, -2},
        {"no record", nullptr, 408, -2},
        {"measuring time 0", &zeroTime, sizeof zeroTime, -5},
    };
    // After every refusal the state of the good configuration must still hold: channels 2 and 3
    // enabled, channel 0 not, two logical channels and a gate time of 50 ms.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const NQMeasError err = m.adcSetConfig(c.cfg, c.size);
        EXPECT_EQ(err.code, c.code);
        EXPECT_FALSE(err.text().isEmpty());
        EXPECT_FALSE(m.adcChEnabled(0));
        EXPECT_TRUE(m.adcChEnabled(2));
        EXPECT_EQ(m.handle().lchannelCount, 2);
        EXPECT_EQ(m.handle().acqTimeMs, 50);
        EXPECT_EQ(m.adcEnabledChCnt(), 2);
    }
}

TEST(Qmb72Module, DescribesItselfAndTheCodesOfItsLibrary) {
    OfflineQmb72 m;
    EXPECT_EQ(m.devTypeName(), QStringLiteral("QMB72"));
    // The modification flag is read only on open, so a closed module reports the plain name.
    EXPECT_EQ(m.modificationName(), QStringLiteral("QMB72")) << "not open: no modification flag";
    EXPECT_FALSE(m.isOpened());
    EXPECT_EQ(m.moduleId(), 0x4848);
    EXPECT_EQ(m.adcChannelCnt(), 16);
    EXPECT_DOUBLE_EQ(m.adcFreq(), 0.0) << "no gate time, no frames (and no division by zero)";
    EXPECT_EQ(m.errorString(QMB72_E_NO_ANSWER),
              QString::fromLocal8Bit(QMB72_GetErrorString(QMB72_E_NO_ANSWER)));
    QSettings store;
    // Both stored-configuration steps are unsupported and give -18, whose text comes from the
    // common QMB error table, not the QMB72 one.
    for (const NQMeasError &err : {m.protLoadConfig(store), m.protSaveConfig(store)}) {
        EXPECT_EQ(err.code, -18);
        EXPECT_EQ(err.text(), QString::fromLocal8Bit(QMB_GetErrorString(-18)));
    }
    // Indices -1 and 8 lie outside the eight positions; before any open, those and 0 to 7 all give
    // null.
    for (int k = -1; k <= 8; ++k) EXPECT_TRUE(m.mezzanine(k).isNull()) << k;
}

// Before the module took a configuration there is no frame size: asking for data is an error,
// not a receive of frames of one word.
TEST(Qmb72Module, NoDataBeforeTheModuleTookAConfiguration) {
    OfflineQmb72 m;
    const Qmb72AdcConfig cfg = config({{0, 0}}, 20);
    ASSERT_TRUE(m.adcSetConfig(&cfg, sizeof cfg).isSuccess());
    // The request asks for one value; got is preset to 99, so any write to it would show.
    double value = 0;
    unsigned got = 99;
    const NQMeasError err = m.adcGetData(&value, 1, 0, 10, &got);
    EXPECT_EQ(err.code, -5);
    EXPECT_EQ(got, 99u) << "nothing received is claimed";
}

}  // namespace
