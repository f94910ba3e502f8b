/*
 * Tests QmbModuleSelection against a qmbd bench. RecordingSelection stores message box titles in
 * place of showing boxes, so tests compare the warnings and criticals raised. The fixture builds a
 * window owning both combo boxes, a line edit and the selection itself, which remembers its module
 * under the lastModule settings group. Destroying the window acts as closing the program. TearDown
 * releases the resolver so no crate from this test's server reaches the next one.
 */
#include "log_capture.h"
#include "nqmeaspolicy.h"
#include "qmbd_bench.h"
#include "qmbmoduleselection.h"
#include "qmbresolver.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class RecordingSelection : public QmbModuleSelection {
public:
    using QmbModuleSelection::QmbModuleSelection;
    // Only titles are kept; the texts vary with server errors.
    QStringList warnings, criticals;  // titles

protected:
    void showWarning(const QString &title, const QString &) override { warnings << title; }
    void showCritical(const QString &title, const QString &) override { criticals << title; }
};

class QmbdSelection : public testing::Test {
protected:
    void SetUp() override {
        ChannelModule::registerModels();
        NQMeasPolicy::set(NQMeasPolicy());
        QSettings().clear();
        window = std::make_unique<QWidget>();
        crateBox = new QComboBox(window.get());
        slotBox = new QComboBox(window.get());
        selection = new RecordingSelection({"QMB187"}, crateBox, slotBox,
                                           new QLineEdit(window.get()), window.get(), "lastModule");
    }
    void TearDown() override {
        window.reset();
        QmbResolver::instance()->release();
        NQMeasPolicy::set(NQMeasPolicy());
    }
    // Gives "serial:slot" of the open module, for instance "B:3", or an empty string when none is
    // open.
    QString current() const {
        const auto m = selection->currentModule();
        return m ? m->crate()->serial() + ":" + QString::number(m->slot()) : QString();
    }
    std::unique_ptr<QWidget> window;
    QComboBox *crateBox = nullptr;
    QComboBox *slotBox = nullptr;
    RecordingSelection *selection = nullptr;
};

TEST_F(QmbdSelection, OpensTheRememberedModuleAndRemembersItOnClose) {
    BenchServer server(
        "crate A type 10\nslot 1 QMB187\nslot 2 QMB187\ncrate B type 10\nslot 3 QMB187\n");
    {
        // The remembered B:3 must win over A:1, which is listed first.
        QSettings s;
        s.setValue("lastModule/crateSerial", "B");
        s.setValue("lastModule/slot", 3);
    }
    selection->refreshDevList();
    EXPECT_EQ(current(), QString("B:3"));
    EXPECT_EQ(crateBox->currentText(), QString("B"));
    EXPECT_EQ(slotBox->currentText(), QString("3"));
    // The held channel is a temporary, so it closes again at once and does not disturb the test.
    EXPECT_EQ(server.hold("B", 3)->openResult, QMB_E_IN_USE) << "the server sees the channel taken";

    // The operator picks crate A: its first slot opens, B:3 is released and remembered.
    crateBox->setCurrentIndex(0);
    EXPECT_EQ(current(), QString("A:1"));
    EXPECT_EQ(server.hold("B", 3)->openResult, 0);
    EXPECT_EQ(QSettings().value("lastModule/crateSerial").toString(), QString("B"));

    window.reset();  // closing the program remembers the open module and frees its channel
    EXPECT_EQ(QSettings().value("lastModule/crateSerial").toString(), QString("A"));
    EXPECT_EQ(QSettings().value("lastModule/slot").toInt(), 1);
    EXPECT_EQ(server.hold("A", 1)->openResult, 0);
}

// Every slot is held elsewhere, so the selection tries all three. Each failure is logged as an
// error, but only one critical box is raised.
TEST_F(QmbdSelection, RetriesThroughModulesInUseThenShowsOneCriticalBox) {
    BenchServer server("crate A type 10\nslot 1 QMB187\nslot 2 QMB187\nslot 3 QMB187\n");
    std::vector<std::unique_ptr<BenchServer::HeldChannel>> held;
    for (int slot : {1, 2, 3}) {
        held.push_back(server.hold("A", slot));
        ASSERT_EQ(held.back()->openResult, 0);
    }
    LogCapture log;
    selection->refreshDevList();
    EXPECT_EQ(current(), QString());
    EXPECT_EQ(selection->criticals, QStringList({"Ошибка открытия модуля"}));
    QStringList failures;
    for (const auto &line : log.lines) {
        if (line.first == QxtLogger::ErrorLevel) failures << line.second;
    }
    EXPECT_EQ(failures, QStringList({"QMB187, A-1: Ошибка открытия модуля: module in use",
                                     "QMB187, A-2: Ошибка открытия модуля: module in use",
                                     "QMB187, A-3: Ошибка открытия модуля: module in use"}));

    // Slot 2 comes free; a reset starts counting again and gets there through slot 1.
    held[1].reset();
    // Slot 1 is still held, so the reset fails on it, then opens slot 2 without raising another
    // critical box.
    selection->reset();
    EXPECT_EQ(current(), QString("A:2"));
    EXPECT_EQ(selection->criticals.size(), 1);
}

// With no server there are no crates. The selection raises one warning and no critical box, emits
// moduleChanged once with a null module and leaves the crate box empty.
TEST_F(QmbdSelection, DeadServerWarnsOnceAndOpensNothing) {
    BenchServer server("crate A type 41\nslot 1 QMB187\n");
    server.stop();
    std::vector<QSharedPointer<QmbModule>> changes;
    QObject::connect(selection, &QmbModuleSelection::moduleChanged,
                     [&changes](QSharedPointer<QmbModule> m) { changes.push_back(m); });
    selection->refreshDevList();
    EXPECT_EQ(selection->warnings, QStringList({"Не найден модуль"}));
    EXPECT_TRUE(selection->criticals.isEmpty());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], nullptr);
    EXPECT_EQ(crateBox->count(), 0);
}

}  // namespace
