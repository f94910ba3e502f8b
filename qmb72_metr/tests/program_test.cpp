// The class library as QMB72_metr sets it up, against a crate server: what its policy changes
// (crate listings, the no-module warning, the log's time column, copying from the log) and the
// QMB72 module class on the simulated module (open, boards, a failing open).
#include <gtest/gtest.h>

#include "log_capture.h"
#include "nqtablewidget.h"
#include "nqxttableloggerengine.h"
#include "program_setup.h"
#include "qmb72.h"
#include "qmbd_bench.h"
#include "qmbmoduleselection.h"
#include "qmbresolver.h"
#include "recorded_messages.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>

namespace {

// Every test runs under the program's own setup; TearDown restores a default policy and empties
// the module factory, so a registration such as the 0x1234 one does not reach later tests.
class Qmb72Program : public ::testing::Test {
protected:
    void SetUp() override { installQmb72Program(); }
    void TearDown() override {
        NQMeasPolicy::set(NQMeasPolicy());
        QmbModuleFactory::clear();
    }
};

// A module selection limited to the QMB72 type name that keeps its last choice under "lastModule";
// its warnings and criticals are collected in lists the tests read.
class Selection : public RecordedMessages<QmbModuleSelection> {
public:
    // The parent owns the selection's progress dialog.
    Selection(QComboBox *crateBox, QComboBox *slotBox, QLineEdit *serial, QWidget *parent)
        : RecordedMessages({QMB72::typeName}, crateBox, slotBox, serial, parent,
                           QStringLiteral("lastModule")) {}
};

// The item texts of a combo box, in order.
QStringList items(const QComboBox &box) {
    QStringList out;
    for (int i = 0; i < box.count(); ++i) out << box.itemText(i);
    return out;
}

// Crate objects live for the process, so each test's bench names its own crates.
TEST_F(Qmb72Program, CratesOfUnknownTypeAndOtherModelsAreLeftOutSilently) {
    // K1 (type 41) and K2 (type 10) should be listed and U1 (type 77) not; K2 also holds a QMB58
    // and a module of id 0x1234 next to the QMB72 in slot 9.
    BenchServer server(
        "crate K1 type 41\n  slot 1 QMB72 serial 72-K1\n"
        "crate U1 type 77\n  slot 1 QMB72 serial 72-U1\n"
        "crate K2 type 10\n  slot 3 QMB58\n  slot 4 ID 0x1234\n  slot 9 QMB72 serial 72-K2\n");
    // A module that calls itself "qmb72": the model filter is exact.
    QmbModuleFactory::registerModule(
        0x1234, [](QSharedPointer<QmbCrate> crate, int slot, uint16_t id) {
            return QSharedPointer<QmbModule>(
                new ChannelModule(std::move(crate), slot, id, QStringLiteral("qmb72")));
        });
    QWidget window;
    QComboBox crateBox, slotBox;
    QLineEdit serial;
    // Capture starts before the listing, so any "Unknown" line written while crates are enumerated
    // is caught.
    LogCapture log;  // every level, Trace and Debug included
    Selection s(&crateBox, &slotBox, &serial, &window);
    // K2, slot 9 is passed as the choice to restore.
    s.refreshDevList(QStringLiteral("K2"), 9);
    EXPECT_EQ(items(crateBox), (QStringList{"K1", "K2"})) << "no crate of type 77";
    EXPECT_EQ(items(slotBox), (QStringList{"9"})) << "neither the QMB58 nor the \"qmb72\"";
    ASSERT_TRUE(s.currentModule());
    EXPECT_TRUE(s.warnings.isEmpty());
    EXPECT_TRUE(s.criticals.isEmpty());
    for (const auto &line : log.lines)
        EXPECT_FALSE(line.second.contains(QStringLiteral("Unknown"))) << line.second.toStdString();
    // The crate of unknown type is not kept by the resolver either.
    EXPECT_FALSE(QmbResolver::instance()->findCrate(QStringLiteral("U1")));
    // Closes the module the selection opened.
    s.closeCurModule();
}

TEST_F(Qmb72Program, NoQmb72AnywhereNamesTheModelInTheWarning) {
    BenchServer server("crate N1 type 41\n  slot 1 QMB58\n");
    QWidget window;
    QComboBox crateBox, slotBox;
    QLineEdit serial;
    Selection s(&crateBox, &slotBox, &serial, &window);
    s.refreshDevList();
    // Exactly one warning, held as "title|message".
    ASSERT_EQ(s.warnings.size(), 1);
    EXPECT_EQ(s.warnings.first(),
              QStringLiteral("Не найден модуль|Не было найдено ни одного модуля QMB72!\n"
                             "Проверьте подключение крейта с модулями и нажмите 'Сброс'"));
}

TEST_F(Qmb72Program, TheLogShowsDateAndTimeAndCopiesOnlyWhatItShows) {
    // The engine takes every level from Trace up; the Debug line is row 1, between the two Info
    // lines.
    NQxtTableLoggerEngine engine(QxtLogger::TraceLevel);
    engine.writeFormatted(QxtLogger::InfoLevel, {QStringLiteral("first")});
    engine.writeFormatted(QxtLogger::DebugLevel, {QStringLiteral("second")});
    engine.writeFormatted(QxtLogger::InfoLevel, {QStringLiteral("third")});
    NQTableWidget *table = engine.table();
    // The first column holds the date and time as day.month.year, then hour:minutes:seconds.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{1,2}\\.\\d{1,2}\\.\\d{4}, \\d{1,2}:\\d\\d:\\d\\d$"))
            .match(table->item(0, 0)->text())
            .hasMatch())
        << table->item(0, 0)->text().toStdString();
    // The column's own width is at least 120 and not narrower than its contents need.
    const int width = table->columnWidth(0);
    EXPECT_GE(width, 120);
    table->resizeColumnToContents(0);
    EXPECT_GE(width, table->columnWidth(0)) << "the whole date and time";
    // Hiding row 1 checks that copying leaves out rows that are not shown.
    table->setRowHidden(1, true);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->selectAll();
    table->copySelectionToClipboard();
    const QStringList lines = QApplication::clipboard()->text().split('\n');
    // Copying everything gives one line per visible row, each ending with a tab and its message.
    ASSERT_EQ(lines.size(), 2) << "one line per row shown";
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("\tfirst")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\tthird")));
}

TEST_F(Qmb72Program, TheFactoryMakesAQmb72ForItsIdOnly) {
    BenchServer server("crate F1 type 41\n  slot 1 QMB72\n");
    QmbResolver::instance()->enumCrates();
    const auto crate = QmbResolver::instance()->findCrate(QStringLiteral("F1"));
    ASSERT_TRUE(crate);
    // Id 0x4848 gives a QMB72 in the slot asked for; the other ids give null.
    const auto module = QmbModuleFactory::create(crate, 1, 0x4848);
    ASSERT_TRUE(qobject_cast<QMB72 *>(module.data()));
    EXPECT_EQ(module->slot(), 1);
    EXPECT_FALSE(QmbModuleFactory::create(crate, 1, 0x3A3A));
    EXPECT_FALSE(QmbModuleFactory::create(crate, 1, 0xBBBB));
}

// A module opened once with its boards, then refused by its self-test: the failed open keeps no
// board of the earlier one, leaves the module closed and is logged with the library's text.
TEST_F(Qmb72Program, AFailedOpenKeepsNoBoardsOfTheLastOne) {
    // A QMB72М with boards in positions 1 and 8 and none in the others.
    BenchServer server(
        "crate O1 type 41\n  slot 1 QMB72 serial 72M-O1 pos1 FC2-LF,SN-1 pos2 empty pos3 empty "
        "pos4 empty pos5 empty pos6 empty pos7 empty pos8 FC2-HF,SN-8\n");
    QmbResolver::instance()->enumCrates();
    const auto crate = QmbResolver::instance()->findCrate(QStringLiteral("O1"));
    ASSERT_TRUE(crate);
    const auto module = qSharedPointerObjectCast<QMB72>(QmbModuleFactory::create(crate, 1, 0x4848));
    ASSERT_TRUE(module);
    ASSERT_TRUE(module->open().isSuccess());
    EXPECT_EQ(module->devDescr(), QStringLiteral("QMB72М, 72M-O1"));
    // Positions count from 0 here: position 1 is mezzanine(0) and position 8 is mezzanine(7), and
    // an empty position gives null.
    ASSERT_TRUE(module->mezzanine(0));
    EXPECT_EQ(module->mezzanine(0)->name(), QStringLiteral("FC2-LF"));
    EXPECT_EQ(module->mezzanine(7)->serial(), QStringLiteral("SN-8"));
    EXPECT_EQ(module->mezzanine(7)->channelCount(), 2);
    EXPECT_FALSE(module->mezzanine(3));
    module->close();

    // Makes the simulated module in crate O1, slot 1 refuse its next open.
    ASSERT_TRUE(server.admin("fault O1 1 fail-open 1"));
    LogCapture log;
    const NQMeasError err = module->open();
    // The refusal reaches the caller as QMB72_E_MODULE with the text from the QMB72 library.
    EXPECT_EQ(err.code, QMB72_E_MODULE);
    EXPECT_EQ(err.text(), QString::fromLocal8Bit(QMB72_GetErrorString(QMB72_E_MODULE)));
    EXPECT_FALSE(module->isOpened());
    // None of the boards found by the first, successful open may remain.
    for (int k = 0; k < 8; ++k) EXPECT_FALSE(module->mezzanine(k)) << k;
    ASSERT_FALSE(log.lines.empty());
    // The last log line is an error that ends with the open-failure prefix followed by the library
    // text.
    EXPECT_EQ(log.lines.back().first, int(QxtLogger::ErrorLevel));
    EXPECT_TRUE(
        log.lines.back().second.endsWith(QStringLiteral("Ошибка открытия модуля: ") + err.text()))
        << log.lines.back().second.toStdString();
}

}  // namespace
