// The class library as QMB58_metr sets it up, against a crate server: crates are opened and closed
// for a listing without a word in the log, whatever the threshold and even when a crate refuses;
// crates of unknown type are listed; the factory makes a QMB58 for its id and nothing else.
#include <gtest/gtest.h>

#include "log_capture.h"
#include "qmb58.h"
#include "qmb58core/adcconfig.h"
#include "qmb58program.h"
#include "qmbd_bench.h"
#include "qmbresolver.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

class Qmb58Program : public ::testing::Test {
protected:
    void SetUp() override { installQmb58Program(); }
    void TearDown() override {
        NQMeasPolicy::set(NQMeasPolicy());
        QmbModuleFactory::clear();
    }
};

TEST_F(Qmb58Program, TheFactoryMakesAQmb58ForItsIdOnly) {
    // Crate objects live for the process, so each test's bench names its own crates.
    BenchServer server("crate F type 41\nslot 1 QMB58\n");
    QmbResolver::instance()->enumCrates();
    const auto crate = QmbResolver::instance()->findCrate(QStringLiteral("F"));
    ASSERT_TRUE(crate);
    const auto module = QmbModuleFactory::create(crate, 1, 0x3A3A);
    ASSERT_TRUE(module);
    EXPECT_TRUE(qobject_cast<QMB58 *>(module.data()));
    EXPECT_EQ(module->devTypeName(), QStringLiteral("QMB58"));
    EXPECT_EQ(module->slot(), 1);
    EXPECT_FALSE(QmbModuleFactory::create(crate, 1, 0xBBBB)) << "the QMB187 is not this program's";
    EXPECT_FALSE(QmbModuleFactory::create(crate, 1, 0x4848));
}

// A slot that reports the QMB58's id but never answers its words: the open fails with the module
// API's code and text within the reply time-out, and the module is left closed.
TEST_F(Qmb58Program, AModuleThatDoesNotAnswerStaysClosed) {
    BenchServer server("crate N type 41\nslot 1 ID 0x3A3A\n");
    QmbResolver::instance()->enumCrates();
    const auto crate = QmbResolver::instance()->findCrate(QStringLiteral("N"));
    ASSERT_TRUE(crate);
    const auto module = QmbModuleFactory::create(crate, 1, QMB58::kModuleId);
    ASSERT_TRUE(module);
    const NQMeasError err = module->open();
    EXPECT_EQ(err.code, QMB58_E_NO_ANSWER);
    EXPECT_EQ(err.text(), QStringLiteral("QMB58: no answer from the module"));
    EXPECT_EQ(err.type, NQMeasError::LibraryError);
    EXPECT_FALSE(module->isOpened());
}

TEST_F(Qmb58Program, ListingsSayNothingInTheLog) {
    BenchServer server(
        "crate A type 41\n  slot 1 QMB58\n"
        "crate R type 10\n  slot 2 QMB58\n"
        "crate U type 77\n  slot 3 QMB58\n");
    const auto crates = QmbResolver::instance()->enumCrates();
    ASSERT_EQ(crates.size(), 3);
    const auto unknown = QmbResolver::instance()->findCrate(QStringLiteral("U"));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->devTypeName(), QStringLiteral("Unknown"));
    EXPECT_EQ(unknown->slotCount(), 16);
    const struct {
        const char *what;
        const char *crate;
        const char *admin;
        int modules;
    } cases[] = {
        {"a closed crate is opened and closed silently", "A", nullptr, 1},
        {"an unknown crate type lists its modules", "U", nullptr, 1},
        {"a crate that refuses to open gives no modules and no error row", "R", "refuse-open 1", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.admin) {
            ASSERT_TRUE(server.admin(c.admin));
        }
        const auto crate = QmbResolver::instance()->findCrate(QString::fromLatin1(c.crate));
        ASSERT_TRUE(crate);
        LogCapture log;  // every level, Trace and Debug included
        EXPECT_EQ(crate->getModules(nullptr).size(), c.modules);
        EXPECT_FALSE(crate->isOpened());
        EXPECT_TRUE(log.lines.empty()) << log.texts().join("\n").toStdString();
    }
}

// The module class on the simulated QMB58, channels 1 and 3 at known constant levels, 4882.8 Hz.
class Qmb58Module : public Qmb58Program {
protected:
    QSharedPointer<QMB58> openModule(const char *crate, const char *slotKeys) {
        server = std::make_unique<BenchServer>(std::string("crate ") + crate +
                                               " type 41\n  slot 1 QMB58 " + slotKeys + "\n");
        QmbResolver::instance()->enumCrates();
        const auto c = QmbResolver::instance()->findCrate(QString::fromLatin1(crate));
        if (!c) return {};
        auto module =
            qSharedPointerObjectCast<QMB58>(QmbModuleFactory::create(c, 1, QMB58::kModuleId));
        if (!module || !module->open().isSuccess()) return {};
        return module;
    }
    static Qmb58AdcConfig channelsOneAndThree(int format, int rangeIndex) {
        Qmb58FormState form;
        form.freqIndex = 9;
        form.formatIndex = format;
        for (size_t k = 0; k < 4; ++k) {
            form.channels[k].enabled = k == 0 || k == 2;
            form.channels[k].rangeIndex = rangeIndex;
        }
        return qmb58BuildConfig(form);
    }
    void TearDown() override {
        server.reset();
        Qmb58Program::TearDown();
    }
    std::unique_ptr<BenchServer> server;
};

// Pieces of three samples each end inside a sample set of two channels: the words of the partial
// set wait for the next receive, so every piece hands out whole sets and the channels never
// change places.
TEST_F(Qmb58Module, APartialSampleSetWaitsForTheNextReceive) {
    const auto module = openModule("P", "signal1 0.5,0,0 signal3 -0.25,0,0");
    ASSERT_TRUE(module);
    for (int format : {0, 1}) {
        SCOPED_TRACE(format ? "24 bit" : "20 bit");
        const Qmb58AdcConfig cfg = channelsOneAndThree(format, 1);
        ASSERT_TRUE(module->adcSetConfig(&cfg, sizeof cfg).isSuccess());
        ASSERT_TRUE(module->configure().isSuccess());
        ASSERT_TRUE(module->adcStart().isSuccess());
        unsigned total = 0;
        for (int piece = 0; piece < 40; ++piece) {
            double values[3] = {};
            unsigned got = 99;
            const NQMeasError err = module->adcGetData(values, 3, 0, 500, &got);
            ASSERT_TRUE(err.isSuccess()) << piece << ": " << err.text().toStdString();
            ASSERT_EQ(got % 2, 0u) << "whole sets only, piece " << piece;
            for (unsigned i = 0; i < got; ++i)
                ASSERT_NEAR(values[i], i % 2 == 0 ? 0.5 : -0.25, 1e-3) << piece << "/" << i;
            total += got;
        }
        EXPECT_GE(total, 40u) << "most pieces carried a set";
        EXPECT_EQ(module->adcChStatus(0, true), NQMeasAdc::CH_NEW_DATA);
        EXPECT_EQ(module->adcChStatus(1, true), NQMeasAdc::CH_DISABLED);
        ASSERT_TRUE(module->adcStop().isSuccess());
    }
    module->close();
}

// Channel 3 is beyond the ±2 V range: the module API marks its samples, which only the 24-bit
// format carries; channel 1 stays unmarked.
TEST_F(Qmb58Module, AnOverloadMarksItsChannelInThe24BitFormatOnly) {
    const auto module = openModule("O", "signal1 0.5,0,0 signal3 3.0,0,0");
    ASSERT_TRUE(module);
    const struct {
        int format;
        int channel3;
    } cases[] = {{1, NQMeasAdc::CH_FLAGGED}, {0, NQMeasAdc::CH_NEW_DATA}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        const Qmb58AdcConfig cfg = channelsOneAndThree(c.format, 1 /* ±2 V */);
        ASSERT_TRUE(module->adcSetConfig(&cfg, sizeof cfg).isSuccess());
        ASSERT_TRUE(module->configure().isSuccess());
        ASSERT_TRUE(module->adcStart().isSuccess());
        std::vector<double> values(400);
        unsigned got = 0;
        for (int i = 0; i < 20 && got == 0; ++i)
            ASSERT_TRUE(module->adcGetData(values.data(), 400, 0, 500, &got).isSuccess());
        ASSERT_GT(got, 0u);
        EXPECT_EQ(module->adcChStatus(2, true), c.channel3);
        EXPECT_EQ(module->adcChStatus(0, true), NQMeasAdc::CH_NEW_DATA);
        ASSERT_TRUE(module->adcStop().isSuccess());
    }
    module->close();
}

TEST_F(Qmb58Module, AConfigurationOfAnyOtherSizeIsRefusedAndNothingIsTaken) {
    const auto module = openModule("S", "");
    ASSERT_TRUE(module);
    const Qmb58AdcConfig cfg = channelsOneAndThree(0, 0);
    ASSERT_TRUE(module->adcSetConfig(&cfg, sizeof cfg).isSuccess());
    char block[73];
    std::memset(block, 0xFF, sizeof block);
    for (size_t size : {size_t(71), size_t(73), size_t(0)}) {
        SCOPED_TRACE(size);
        const NQMeasError err = module->adcSetConfig(block, size);
        EXPECT_EQ(err.code, -2);
        EXPECT_EQ(err.text(), QString::fromLocal8Bit(QMB58_GetErrorString(-2)));
        EXPECT_FALSE(module->adcChEnabled(1)) << "the held configuration is unchanged";
        EXPECT_TRUE(module->adcChEnabled(2));
    }
    module->close();
}

// The module class with its receive tampered with: a failing receive, or a word damaged on the
// way.
class TamperedQmb58 : public QMB58 {
public:
    using QMB58::QMB58;
    NQMeasError recv(uint32_t *words, unsigned count, unsigned timeoutMs,
                     unsigned *received) override {
        if (failWith != 0) return makeError(failWith);
        const NQMeasError err = QMB58::recv(words, count, timeoutMs, received);
        if (err.isSuccess() && damage && *received > 0) words[0] |= 0x100u;  // reserved bits
        return err;
    }
    int failWith = 0;
    bool damage = false;
};

TEST_F(Qmb58Module, AFailingReceiveOrADamagedWordIsReportedAndCountsNoSamples) {
    server = std::make_unique<BenchServer>("crate T type 41\n  slot 1 QMB58\n");
    QmbResolver::instance()->enumCrates();
    const auto crate = QmbResolver::instance()->findCrate(QStringLiteral("T"));
    ASSERT_TRUE(crate);
    auto module = QSharedPointer<TamperedQmb58>::create(crate, 1);
    ASSERT_TRUE(module->open().isSuccess());
    const struct {
        const char *what;
        int failWith;
        bool damage;
        int code;
        const char *logged;  // the sentence before the module API's text
    } cases[] = {
        {"the receive fails", QMB_E_DISCONNECTED, false, QMB_E_DISCONNECTED,
         "Ошибка приема данных"},
        {"a word is damaged", 0, true, QMB58_E_DATA, "Ошибка обработки данных"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Qmb58AdcConfig cfg = channelsOneAndThree(0, 0);
        ASSERT_TRUE(module->adcSetConfig(&cfg, sizeof cfg).isSuccess());
        ASSERT_TRUE(module->configure().isSuccess());
        ASSERT_TRUE(module->adcStart().isSuccess());
        module->failWith = c.failWith;
        module->damage = c.damage;
        LogCapture log;
        std::vector<double> values(200);
        unsigned got = 12345;
        NQMeasError err = NQMeasError::success();
        for (int i = 0; i < 20 && err.isSuccess(); ++i)
            err = module->adcGetData(values.data(), 200, 0, 500, &got);
        EXPECT_EQ(err.code, c.code);
        EXPECT_EQ(got, 12345u) << "no samples counted";
        const QString text = module->errorString(c.code);
        bool reported = false;
        for (const auto &line : log.lines)
            reported =
                reported || (line.first == int(QxtLogger::ErrorLevel) &&
                             line.second.endsWith(QString::fromUtf8(c.logged) + ": " + text));
        EXPECT_TRUE(reported) << log.texts().join("\n").toStdString();
        module->failWith = 0;
        module->damage = false;
        ASSERT_TRUE(module->adcStop().isSuccess());
    }
    module->close();
}

}  // namespace
