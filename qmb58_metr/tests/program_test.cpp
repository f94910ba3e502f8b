// The class library as QMB58_metr sets it up, against a crate server: crates are opened and closed
// for a listing without a word in the log, whatever the threshold and even when a crate refuses;
// crates of unknown type are listed; the factory makes a QMB58 for its id and nothing else.
#include <gtest/gtest.h>

#include "log_capture.h"
#include "qmb58.h"
#include "qmb58program.h"
#include "qmbd_bench.h"
#include "qmbresolver.h"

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

}  // namespace
