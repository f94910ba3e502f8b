/*
 * Tests crate and module discovery through QmbResolver against an in-process qmbd bench. The tests
 * cover crate names and slot counts by type code, rescans that keep or replace objects, a refused
 * open, a dead server, open and close log lines chosen by policy, and crates released when the
 * event loop ends. Each test registers the bench's two models and then lists modules through a
 * name validator. Crates found by the resolver persist between its calls within a test, so order
 * of calls matters.
 */
#include "discovery_fixture.h"
#include "log_capture.h"
#include "nqmeasdevicevalidator.h"
#include "nqmeaspolicy.h"
#include "qmbd_bench.h"
#include "qmbresolver.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class QmbdDiscovery : public DiscoveryFixture {
protected:
    void SetUp() override {
        // registerModels clears the factory first, so only the two bench models are known,
        // whatever an earlier test left.
        ChannelModule::registerModels();
        DiscoveryFixture::SetUp();
    }
    static QList<QSharedPointer<QmbModule>> modules(const QStringList &models = {}) {
        return QmbResolver::instance()->getDevList(
            QSharedPointer<NQMeasDeviceValidator>(new NQMeasDeviceNameValidator(models)));
    }
};

TEST_F(QmbdDiscovery, CrateTypesAndSlotsOfABenchFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("types.bench");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "crate R3 type 10\nslot 1 QMB187\n"
            "crate R1 type 21\nslot 1 QMB187\n"
            "crate S4 type 30\n"
            "crate S2 type 31\nslot 2 QMB187\n"
            "crate T5 type 32\nslot 16 QMB187\n"
            "crate V6 type 40\n"
            "crate W7 type 41\nslot 1 QMB58\n"
            "crate X type 99\nslot 5 QMB187\n");
    }
    qmbd::BenchSpec bench;
    std::string error;
    // The file is loaded and then written back as text, because BenchServer takes text only.
    // Whatever the file loader keeps is what the server sees.
    ASSERT_TRUE(qmbd::loadBenchFile(path.toStdString(), &bench, &error)) << error;
    ASSERT_EQ(bench.crates.size(), 8u);
    std::string text;
    for (const auto &c : bench.crates) {
        text += "crate " + c.serial + " type " + std::to_string(c.typeCode) + "\n";
        for (const auto &m : c.modules)
            text += "slot " + std::to_string(m.slot) + " " + m.model + "\n";
    }
    BenchServer server(text);

    // Names and slot counts come from the type code, not the serial. For example, T5 of type 32 is
    // named QMB-T5/15 yet counts 16 slots, and X of type 99 becomes Unknown with 16.
    const struct {
        const char *serial, *name;
        int slotCount;
    } expected[] = {
        {"R3", "QMB-R3/16", 16}, {"R1", "QMB-R1", 1}, {"S4", "QMB-S4/16", 16}, {"S2", "QMB-S2", 2},
        {"T5", "QMB-T5/15", 16}, {"V6", "QMB-V6", 1}, {"W7", "QMB-W7", 1},     {"X", "Unknown", 16},
    };
    // Crates come back in bench order, and each one carries the port of this test's server.
    const auto crates = QmbResolver::instance()->enumCrates();
    ASSERT_EQ(crates.size(), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(expected[i].serial);
        EXPECT_EQ(crates[i]->serial(), QString(expected[i].serial));
        EXPECT_EQ(crates[i]->devTypeName(), QString(expected[i].name));
        EXPECT_EQ(crates[i]->slotCount(), expected[i].slotCount);
        EXPECT_EQ(crates[i]->serverPort(), server.port());
    }
    // Only X has an unknown type, so one enumeration gives exactly one message.
    EXPECT_EQ(unknownCrateMessages, 1);

    // S4 and V6 hold no modules and are absent. modules() enumerates crates again, hence the
    // second message.
    EXPECT_EQ(slotKeys(modules()), QStringList({"R3:1", "R1:1", "S2:2", "T5:16", "W7:1", "X:5"}));
    EXPECT_EQ(unknownCrateMessages, 2) << "one message per discovery";
    EXPECT_EQ(slotKeys(modules({"QMB58"})), QStringList({"W7:1"}));
}

TEST_F(QmbdDiscovery, RescansKeepObjectsAndAChangedModuleIdReplacesIt) {
    auto server = std::make_unique<BenchServer>(
        "crate A type 10\nslot 1 QMB187\nslot 2 QMB187\nslot 3 QMB187\n"
        "crate B type 41\nslot 1 QMB187\n");
    const auto first = modules();
    ASSERT_EQ(slotKeys(first), QStringList({"A:1", "A:2", "A:3", "B:1"}));
    // A rescan of an unchanged bench must hand back the identical shared objects, not equal
    // copies.
    const auto second = modules();
    ASSERT_EQ(second.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(second[i], first[i]) << "same object after a rescan: " << i;

    // The bench changes behind the program's back: slot 2 now holds another
    // model, slot 3 is empty and crate B is gone.
    const uint16_t port = server->port();
    // The old server is destroyed first so its port is free, and the new one reuses it. The known
    // crate A then still points at a live server.
    server.reset();
    server = std::make_unique<BenchServer>("crate A type 10\nslot 1 QMB187\nslot 2 QMB58\n", port);
    const auto third = modules();
    ASSERT_EQ(slotKeys(third), QStringList({"A:1", "A:2"}));
    EXPECT_EQ(third[0], first[0]);
    // Slot 2 now reports QMB58's id, so its module object is replaced. Slot 1's object and the
    // crate object are kept.
    EXPECT_NE(third[1], first[1]);
    EXPECT_EQ(third[1]->moduleId(), kQmb58Id);
    EXPECT_EQ(third[0]->crate(), first[0]->crate()) << "one crate object per serial";
    EXPECT_NE(QmbResolver::instance()->findCrate("B"), nullptr)
        << "a crate no longer reported stays known";
    EXPECT_EQ(slotKeys(modules({"QMB187"})), QStringList({"A:1"}));
}

TEST_F(QmbdDiscovery, CrateRefusingItsOpenIsLeftOutSilently) {
    BenchServer server("crate A type 10\nslot 1 QMB187\ncrate B type 41\nslot 1 QMB187\n");
    ASSERT_TRUE(server.admin("refuse-open 1"));  // the next crate or module open answers -10
    LogCapture log;
    const auto crates = QmbResolver::instance()->enumCrates();
    ASSERT_EQ(crates.size(), 1);
    EXPECT_EQ(crates[0]->serial(), QString("B"));
    EXPECT_EQ(QmbResolver::instance()->findCrate("A"), nullptr)
        << "no object for a crate never opened";
    // A refused crate open is left out without any log line.
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(slotKeys(modules()), QStringList({"A:1", "B:1"})) << "found on the next discovery";
}

TEST_F(QmbdDiscovery, DeadServerGivesNoCrates) {
    BenchServer server("crate A type 41\nslot 1 QMB187\n");
    ASSERT_EQ(modules().size(), 1);
    // With the server gone, enumeration yields nothing and logs nothing. The selection test checks
    // that the warning comes from there.
    server.stop();
    LogCapture log;
    EXPECT_TRUE(QmbResolver::instance()->enumCrates().isEmpty());
    EXPECT_TRUE(modules().isEmpty());
    EXPECT_TRUE(log.lines.empty()) << "discovery itself says nothing; the selection warns";
}

// getModules opens the crate, lists it and closes it again. Crate A of type 41 logs as QMB-W7, the
// same name type 41 gave W7 above.
TEST_F(QmbdDiscovery, ListingReportsCrateOpenAndCloseByProgramPolicy) {
    BenchServer server("crate A type 41\nslot 1 QMB187\n");
    const auto crate = QmbResolver::instance()->enumCrates().value(0);
    ASSERT_TRUE(crate);
    NQMeasPolicy silent;
    silent.crateOpenCloseReported = false;
    NQMeasPolicy silentKnownOnly = silent;
    silentKnownOnly.unknownCratesListed = false;
    const struct {
        const char *policyName;
        NQMeasPolicy policy;
        QStringList lines;
    } cases[] = {
        {"default",
         NQMeasPolicy(),
         {"QMB-W7, A: Модуль открыт успешно", "QMB-W7, A: Связь с модулем закрыта успешно"}},
        {"silent", silent, {}},
        {"silent, known crates only", silentKnownOnly, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.policyName);
        // The policy is global, so each case sets its own before listing.
        NQMeasPolicy::set(c.policy);
        LogCapture log;
        EXPECT_EQ(crate->getModules(nullptr).size(), 1);
        EXPECT_FALSE(crate->isOpened()) << "closed again after the listing";
        EXPECT_EQ(log.texts(), c.lines);
    }
}

}  // namespace

namespace {

// Ending the event loop must close the crate opened here, logging only the close line, and drop
// the resolver's reference. The weak pointer going null shows that no owner remains.
TEST_F(QmbdDiscovery, CratesAreClosedAndReleasedWhenTheEventLoopEnds) {
    BenchServer server("crate A type 41\nslot 1 QMB187\n");
    QWeakPointer<QmbCrate> crate = QmbResolver::instance()->enumCrates().value(0);
    ASSERT_TRUE(crate);
    ASSERT_TRUE(crate.toStrongRef()->open().isSuccess());
    LogCapture log;
    // The quit is queued before exec so the loop starts and ends at once.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    qApp->exec();
    EXPECT_TRUE(crate.isNull()) << "the crate object is gone";
    EXPECT_EQ(QmbResolver::instance()->findCrate("A"), nullptr);
    EXPECT_EQ(log.texts(), QStringList({"QMB-W7, A: Связь с модулем закрыта успешно"}));
}

}  // namespace
