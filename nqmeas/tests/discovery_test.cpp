/*
 * Drives QmbResolver and QmbCrate against the scripted fakeqmb crate server. Each test fills
 * fakeqmb::server() with crates, then checks what enumCrates, getDevList and a crate's getModules
 * return and log. SetUp resets the fake and registers the test module classes before the shared
 * fixture installs its policy and message counter. TearDown first releases the resolver and only
 * then checks that the fake counts no connection still open. Slot indices given to makeCrate start
 * at 0, while the keys compared start at 1.
 */
#include "discovery_fixture.h"
#include "fake_qmbapi.h"
#include "log_capture.h"
#include "nqmeasdevicevalidator.h"
#include "nqmeaspolicy.h"
#include "qmbresolver.h"
#include "test_modules.h"

#include <QtGlobal>

#include <gtest/gtest.h>

namespace {

// occupied pairs a 0-based slot index with the module id the fake reports there; slots left out
// report nothing.
fakeqmb::Crate makeCrate(const std::string &serial, int type,
                         std::initializer_list<std::pair<int, uint16_t>> occupied = {}) {
    fakeqmb::Crate c;
    c.serial = serial;
    c.typeCode = type;
    for (const auto &s : occupied) c.ids[s.first] = s.second;
    return c;
}

QStringList serials(const QList<QSharedPointer<QmbCrate>> &crates) {
    QStringList out;
    for (const auto &c : crates) out << c->serial();
    return out;
}

class Discovery : public DiscoveryFixture {
protected:
    void SetUp() override {
        fakeqmb::reset();
        registerTestModules();
        DiscoveryFixture::SetUp();
    }
    void TearDown() override {
        DiscoveryFixture::TearDown();
        EXPECT_EQ(fakeqmb::server().openConnections, 0) << "a connection was left open";
    }
    QmbResolver *resolver() { return QmbResolver::instance(); }
    // A null validator pointer reaches getDevList as a null validator, and the tests expect every
    // module to be listed then.
    QList<QSharedPointer<QmbModule>> allModules() {
        return resolver()->getDevList(QSharedPointer<NQMeasDeviceValidator>());
    }
};

// Code 99 is not a known type and yet is listed as "Unknown" with 16 slots. This happens because
// the default policy lists unknown crates, and it is the only row counted as an unknown-crate
// notice.
TEST_F(Discovery, CrateTypeCodesGiveNamesAndSlotCounts) {
    const struct {
        int code;
        const char *name;
        int slotCount;
    } table[] = {
        {10, "QMB-R3/16", 16}, {21, "QMB-R1", 1}, {30, "QMB-S4/16", 16}, {31, "QMB-S2", 2},
        {32, "QMB-T5/15", 16}, {40, "QMB-V6", 1}, {41, "QMB-W7", 1},     {99, "Unknown", 16},
    };
    int i = 0;
    // Serials C0 to C7 follow table order, and enumCrates keeps the server's order, so row k
    // matches crates[k].
    for (const auto &row : table)
        fakeqmb::server().crates.push_back(makeCrate("C" + std::to_string(i++), row.code));
    const auto crates = resolver()->enumCrates();
    ASSERT_EQ(crates.size(), 8);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(table[k].code);
        EXPECT_EQ(crates[k]->devTypeName(), QString(table[k].name));
        EXPECT_EQ(crates[k]->slotCount(), table[k].slotCount);
        EXPECT_EQ(crates[k]->devDescr(), QString(table[k].name) + ", C" + QString::number(k));
    }
    EXPECT_EQ(unknownCrateMessages, 1);
}

// T5 is 16 slots wide (code 32 in the table above), so index 15 counts there as slot 16, while S2
// drops it.
TEST_F(Discovery, SlotsBeyondTheCrateSizeAreIgnored) {
    // QMB-S2 has two slots: ids reported for slot indices 2.. do not count.
    fakeqmb::server().crates.push_back(makeCrate(
        "S2", 31,
        {{0, kTestModuleId}, {1, kTestModuleId}, {2, kTestModuleId}, {15, kTestModuleId}}));
    fakeqmb::server().crates.push_back(makeCrate("T5", 32, {{15, kTestModuleId}}));
    EXPECT_EQ(slotKeys(allModules()), QStringList({"S2:1", "S2:2", "T5:16"}));
}

// NOOPEN fails at QMB_Open and NOINFO at QMB_GetCrateInfo. Both leave the loop before findCrate,
// so no crate object is made and nothing is logged.
TEST_F(Discovery, CratesThatFailAreLeftOutSilently) {
    auto noInfo = makeCrate("NOINFO", 41, {{0, kTestModuleId}});
    noInfo.infoFails = true;
    auto noOpen = makeCrate("NOOPEN", 41, {{0, kTestModuleId}});
    noOpen.openFails = true;
    fakeqmb::server().crates = {makeCrate("A", 41, {{0, kTestModuleId}}), noInfo, noOpen};
    LogCapture log;
    EXPECT_EQ(serials(resolver()->enumCrates()), QStringList({"A"}));
    EXPECT_EQ(resolver()->findCrate("NOINFO"), nullptr)
        << "a crate whose info fails gets no object";
    EXPECT_EQ(resolver()->findCrate("NOOPEN"), nullptr);
    EXPECT_TRUE(log.lines.empty());
}

// With the server down nothing is listed at all. With the listing call failing, the crate loop is
// skipped, so the result stays empty even though the server is up.
TEST_F(Discovery, DeadServerOrFailedListGivesNoCrates) {
    fakeqmb::server().crates = {makeCrate("A", 41, {{0, kTestModuleId}})};
    fakeqmb::server().up = false;
    EXPECT_TRUE(resolver()->enumCrates().isEmpty());
    EXPECT_TRUE(allModules().isEmpty());
    fakeqmb::server().up = true;
    fakeqmb::server().listFails = true;
    EXPECT_TRUE(resolver()->enumCrates().isEmpty());
}

// enumCrates reuses a crate object found by serial, and modules are kept per slot while their id
// stays the same.
TEST_F(Discovery, ObjectsSurviveRescansWhileTheirIdStays) {
    fakeqmb::server().crates = {makeCrate("A", 10, {{0, kTestModuleId}, {3, kTestModuleId}}),
                                makeCrate("B", 41, {{0, kTestModuleId}})};
    const auto first = allModules();
    ASSERT_EQ(slotKeys(first), QStringList({"A:1", "A:4", "B:1"}));

    // Slot 4 now holds another model, slot 1 keeps its module, B vanished.
    fakeqmb::crate("A")->ids[3] = kOtherModuleId;
    fakeqmb::server().crates.pop_back();
    const auto second = allModules();
    ASSERT_EQ(slotKeys(second), QStringList({"A:1", "A:4"}));
    EXPECT_EQ(second[0], first[0]) << "unchanged slot keeps its object";
    EXPECT_NE(second[1], first[1]) << "changed id replaces the object";
    EXPECT_EQ(second[1]->moduleId(), kOtherModuleId);
    EXPECT_EQ(second[0]->crate(), first[0]->crate()) << "one crate object per serial";
    // B was never removed from the resolver's list, yet it is no longer returned because the
    // server no longer reports it.
    EXPECT_EQ(resolver()->enumCrates().size(), 1);
    EXPECT_NE(resolver()->findCrate("B"), nullptr) << "a vanished crate stays known";

    // Emptied slot drops its module; a foreign id (no class registered) gives no object.
    fakeqmb::crate("A")->ids[0] = 0xFFFF;
    fakeqmb::crate("A")->ids[3] = 0x4848;
    EXPECT_TRUE(allModules().isEmpty());
}

// The test module reports the model QMB187 and the other module QMB58, so slots 1 and 3 hold one
// model and slot 2 the other.
TEST_F(Discovery, ValidatorFiltersByModelName) {
    fakeqmb::server().crates = {
        makeCrate("A", 10, {{0, kTestModuleId}, {1, kOtherModuleId}, {2, kTestModuleId}})};
    auto only187 = QSharedPointer<NQMeasDeviceValidator>(new NQMeasDeviceNameValidator({"QMB187"}));
    EXPECT_EQ(slotKeys(resolver()->getDevList(only187)), QStringList({"A:1", "A:3"}));
    auto only58 = QSharedPointer<NQMeasDeviceValidator>(new NQMeasDeviceNameValidator({"QMB58"}));
    EXPECT_EQ(slotKeys(resolver()->getDevList(only58)), QStringList({"A:2"}));
}

// getModules on a closed crate opens it, lists the modules, closes it again and logs both steps.
TEST_F(Discovery, ListingOpensAClosedCrateAndClosesItAgainWithReports) {
    fakeqmb::server().crates = {makeCrate("A", 41, {{0, kTestModuleId}})};
    const auto crate = resolver()->enumCrates().value(0);
    ASSERT_TRUE(crate);
    {
        LogCapture log;
        EXPECT_EQ(crate->getModules(nullptr).size(), 1);
        EXPECT_FALSE(crate->isOpened());
        ASSERT_EQ(log.lines.size(), 2u);
        EXPECT_EQ(log.lines[0], std::make_pair(2, QString("QMB-W7, A: Модуль открыт успешно")));
        EXPECT_EQ(log.lines[1],
                  std::make_pair(2, QString("QMB-W7, A: Связь с модулем закрыта успешно")));
    }
    {
        // A crate that was open stays open, and nothing is reported.
        ASSERT_TRUE(crate->open().isSuccess());
        LogCapture log;
        EXPECT_EQ(crate->getModules(nullptr).size(), 1);
        EXPECT_TRUE(crate->isOpened());
        EXPECT_TRUE(log.lines.empty());
        crate->close();
    }
    {
        // A failed open is reported at error level and lists nothing.
        fakeqmb::crate("A")->openFails = true;
        LogCapture log;
        EXPECT_TRUE(crate->getModules(nullptr).isEmpty());
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(
            log.lines[0],
            std::make_pair(
                16,
                QString("QMB-W7, A: Ошибка открытия модуля: the crate server reported a failure")));
    }
}

// While the module query fails nothing is listed, but the slot objects are kept: the same object
// comes back once the query works again.
TEST_F(Discovery, FailedModuleQueryKeepsTheSlots) {
    fakeqmb::server().crates = {makeCrate("A", 41, {{0, kTestModuleId}})};
    const auto first = allModules();
    fakeqmb::crate("A")->modulesFail = true;
    EXPECT_TRUE(allModules().isEmpty());
    fakeqmb::crate("A")->modulesFail = false;
    EXPECT_EQ(allModules().value(0), first.value(0));
}

// Sixteen characters fill the serial field, so there is no terminating zero, and the name must
// still be read exactly within the field.
TEST_F(Discovery, FullWidthSerialIsReadWithinItsField) {
    fakeqmb::server().crates = {makeCrate("ABCDEFGHIJKLMNOP", 41, {{0, kTestModuleId}})};
    const auto modules = allModules();
    ASSERT_EQ(modules.size(), 1);
    EXPECT_EQ(modules[0]->crate()->serial(), QString("ABCDEFGHIJKLMNOP"));
}

// Loading and saving crate settings both fail with -18 as a library error, and a crate serves as
// its own device resolver.
TEST_F(Discovery, CrateSettingsAreNotSupported) {
    fakeqmb::server().crates = {makeCrate("A", 41)};
    const auto crate = resolver()->enumCrates().value(0);
    ASSERT_TRUE(crate);
    const NQMeasError err = crate->loadConfig("crate");
    EXPECT_EQ(err.code, -18);
    EXPECT_EQ(err.type, NQMeasError::LibraryError);
    EXPECT_EQ(err.text(), QString("operation not supported"));
    EXPECT_EQ(crate->saveConfig("crate").code, -18);
    EXPECT_EQ(crate->devResolver(), static_cast<NQDevResolver *>(crate.data()));
}

TEST_F(Discovery, ProgramPolicies) {
    auto closed = makeCrate("A", 41, {{0, kTestModuleId}});
    auto refusing = makeCrate("R", 41, {{0, kTestModuleId}});
    fakeqmb::server().crates = {closed, makeCrate("U", 77, {{0, kTestModuleId}}), refusing};

    // Crates opened and closed silently, also when the open fails.
    NQMeasPolicy silent;
    silent.crateOpenCloseReported = false;
    NQMeasPolicy::set(silent);
    {
        LogCapture log;
        const auto crates = resolver()->enumCrates();
        EXPECT_EQ(serials(crates), QStringList({"A", "U", "R"}));
        // R fails to open only after enumeration, so it is listed, and its getModules failure is
        // what must stay silent.
        fakeqmb::crate("R")->openFails = true;
        for (const auto &c : crates) c->getModules(nullptr);
        EXPECT_TRUE(log.lines.empty()) << log.texts().join("\n").toStdString();
    }
    // Unknown crate types skipped without a debug message.
    NQMeasPolicy knownOnly = silent;
    // With unknown crates no longer listed, U (type 77) is dropped before any debug notice is
    // written, so the counter stays 0.
    knownOnly.unknownCratesListed = false;
    NQMeasPolicy::set(knownOnly);
    fakeqmb::crate("R")->openFails = false;
    unknownCrateMessages = 0;
    EXPECT_EQ(serials(resolver()->enumCrates()), QStringList({"A", "R"}));
    EXPECT_EQ(unknownCrateMessages, 0);
}

}  // namespace
