/*
 * Tests the table logger engine. Covered are: level filtering that hides rows while keeping every
 * record, per-level names and colours, time-column width from the program's policy, clearing,
 * scrolling, row height, and delivery from worker threads through the QxtLogger singleton. Records
 * go straight through writeFormatted, or through the logger once the engine is registered as
 * "tableLog". The fixture restores a default NQMeasPolicy after each test, because the time-format
 * test sets a global one.
 */
#include "log_capture.h"
#include "nqmeaspolicy.h"
#include "nqtablewidget.h"
#include "nqxttableloggerengine.h"
#include "threaded_logging.h"

#include <QAction>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Engine = NQxtTableLoggerEngine;

// Collects column 1, the message text, of every visible row; column 0 holds the time.
QStringList shownTexts(const Engine &engine) {
    QStringList out;
    for (int r = 0; r < engine.table()->rowCount(); ++r) out << engine.table()->item(r, 1)->text();
    return out;
}

// Finds a level menu action by its shown Russian name, or returns nullptr when none matches.
QAction *levelAction(const Engine &engine, const QString &name) {
    for (QAction *a : engine.levelActions()) {
        if (a->text() == name) return a;
    }
    return nullptr;
}

// One record of every level (1..32) plus an unknown level 64.
void logAllLevels(Engine &engine) {
    for (int level : {1, 2, 4, 8, 16, 32, 64})
        engine.writeFormatted(QxtLogger::LogLevel(level), {QString("L%1").arg(level)});
}

class LogEngine : public testing::Test {
protected:
    void TearDown() override { NQMeasPolicy::set(NQMeasPolicy()); }
};

// With threshold InfoLevel (4), levels 4 and up are shown, including the unknown 64, and
// recordCount stays 7. Choosing a level action re-filters the stored records, so lowering to debug
// (2) brings back L2, which was hidden when it was logged. Checking one action unchecks the
// others.
TEST_F(LogEngine, ThresholdFiltersRowsButKeepsEveryRecord) {
    Engine engine(QxtLogger::InfoLevel);
    logAllLevels(engine);
    EXPECT_EQ(engine.recordCount(), 7);
    EXPECT_EQ(shownTexts(engine), QStringList({"L4", "L8", "L16", "L32", "L64"}));

    levelAction(engine, "Отладка")->trigger();
    EXPECT_EQ(engine.threshold(), 2);
    EXPECT_EQ(shownTexts(engine), QStringList({"L2", "L4", "L8", "L16", "L32", "L64"}));

    levelAction(engine, "Ошибки")->trigger();
    EXPECT_EQ(shownTexts(engine), QStringList({"L16", "L32", "L64"}));
    for (QAction *a : engine.levelActions())
        EXPECT_EQ(a->isChecked(), a->text() == "Ошибки") << a->text().toStdString();

    // Choosing the checked level again keeps it checked.
    levelAction(engine, "Ошибки")->trigger();
    EXPECT_TRUE(levelAction(engine, "Ошибки")->isChecked());
    EXPECT_EQ(engine.threshold(), 16);
}

// Rows come in the order logged, and both the time cell and the message cell take the level's
// colour. Each message cell's tooltip repeats its text. There are six actions, one per named
// level; 64 only borrows the critical entry.
TEST_F(LogEngine, LevelsHaveTheirNamesAndColours) {
    const struct {
        int level;
        const char *name;
        Qt::GlobalColor colour;
    } table[] = {
        {1, "Трассировка", Qt::gray},
        {2, "Отладка", Qt::black},
        {4, "Информация", Qt::darkGreen},
        {8, "Предупреждения", Qt::darkYellow},
        {16, "Ошибки", Qt::red},
        {32, "Критические ошибки", Qt::darkRed},
        {64, "Критические ошибки", Qt::darkRed},  // unknown levels look critical
    };
    Engine engine(QxtLogger::TraceLevel);
    logAllLevels(engine);
    ASSERT_EQ(engine.table()->rowCount(), 7);
    for (int row = 0; row < 7; ++row) {
        SCOPED_TRACE(table[row].level);
        EXPECT_EQ(engine.levelInfo(table[row].level).name, QString(table[row].name));
        EXPECT_EQ(engine.table()->item(row, 1)->foreground().color(), QColor(table[row].colour));
        EXPECT_EQ(engine.table()->item(row, 0)->foreground().color(), QColor(table[row].colour));
        EXPECT_EQ(engine.table()->item(row, 1)->toolTip(), engine.table()->item(row, 1)->text());
    }
    EXPECT_EQ(engine.levelActions().size(), 6);
}

// The time column is at least as wide as the program asks and shows the longest time of its
// format whole, also in the font of the dock the panel ends up in.
TEST_F(LogEngine, TimeColumnShowsTheWholeTimeInTheProgramsFormat) {
    const struct {
        const char *format;
        int width;
        const char *pattern;
        const char *longest;
    } policies[] = {
        {"H:mm:ss", 90, "^\\d{1,2}:\\d\\d:\\d\\d$", "23:59:59"},
        {"d.M.yyyy, h:mm:ss", 120, "^\\d{1,2}\\.\\d{1,2}\\.\\d{4}, \\d{1,2}:\\d\\d:\\d\\d$",
         "28.12.2026, 23:59:59"},
    };
    // For each policy and font size, a fresh engine formats its time cell by the policy format.
    // The panel then moves into a dock with a different font, and the longest time of that format
    // must still fit the width the column already has.
    for (const auto &p : policies) {
        NQMeasPolicy policy;
        policy.logTimeFormat = QString::fromLatin1(p.format);
        policy.logTimeColumnWidth = p.width;
        NQMeasPolicy::set(policy);
        for (int points : {7, 9, 12, 16}) {
            SCOPED_TRACE(std::string(p.format) + " at " + std::to_string(points) + " pt");
            Engine engine(QxtLogger::TraceLevel);
            engine.writeFormatted(QxtLogger::InfoLevel, {"x"});
            NQTableWidget *table = engine.table();
            EXPECT_TRUE(QRegularExpression(QString::fromLatin1(p.pattern))
                            .match(table->item(0, 0)->text())
                            .hasMatch())
                << table->item(0, 0)->text().toStdString();
            QWidget dock;
            QFont font = dock.font();
            font.setPointSize(points);
            dock.setFont(font);
            // Reparenting lets the table inherit the dock's font, which is the change the column
            // width must survive.
            engine.panel()->setParent(&dock);
            table->item(0, 0)->setText(QString::fromLatin1(p.longest));
            const int width = table->columnWidth(0);
            EXPECT_GE(width, p.width);
            // Resizing to contents gives the width the text really needs; the width the engine
            // chose must be at least that.
            table->resizeColumnToContents(0);
            EXPECT_GE(width, table->columnWidth(0)) << "the time is cut off";
        }
    }
}

// clear drops the stored records as well as the rows. Raising the view to trace afterwards shows
// only the newer debug record, which was hidden at the info threshold, and none of the seven
// logged earlier.
TEST_F(LogEngine, ClearDropsStoredRecords) {
    Engine engine(QxtLogger::InfoLevel);
    logAllLevels(engine);
    engine.clear();
    EXPECT_EQ(engine.table()->rowCount(), 0);
    engine.writeFormatted(QxtLogger::DebugLevel, {"newer"});
    engine.setLogLevel(QxtLogger::TraceLevel);
    EXPECT_EQ(shownTexts(engine), QStringList({"newer"}));
}

// The view follows new rows only when the scroll bar was at its maximum before the insert;
// scrolled up, it stays where the reader left it. The unique_ptr owns the panel only while the
// test runs.
TEST_F(LogEngine, NewRowsScrollOnlyWhenTheViewWasAtTheBottom) {
    Engine engine(QxtLogger::TraceLevel);
    std::unique_ptr<QFrame> panel(engine.panel());
    panel->resize(300, 120);
    panel->show();
    for (int i = 0; i < 60; ++i)
        engine.writeFormatted(QxtLogger::InfoLevel, {QString("row %1").arg(i)});
    QScrollBar *bar = engine.table()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->setValue(0);  // the operator scrolled up
    engine.writeFormatted(QxtLogger::InfoLevel, {"while reading"});
    EXPECT_EQ(bar->value(), 0);

    bar->setValue(bar->maximum());
    engine.writeFormatted(QxtLogger::InfoLevel, {"at the bottom"});
    EXPECT_EQ(bar->value(), bar->maximum());
    panel.release();  // the engine deletes its own unadopted panel
}

// A row written before the panel was first shown must get the same height as one written after, so
// both lay the message out on one line.
TEST_F(LogEngine, RowsLoggedBeforeThePanelIsShownKeepOneLine) {
    Engine engine(QxtLogger::TraceLevel);
    engine.writeFormatted(QxtLogger::InfoLevel,
                          {"QMB187, 1234: Модуль открыт успешно"});  // at start-up
    std::unique_ptr<QFrame> panel(engine.panel());
    panel->resize(500, 200);
    panel->show();
    engine.writeFormatted(QxtLogger::InfoLevel, {"QMB187, 1234: Модуль открыт успешно"});
    EXPECT_EQ(engine.table()->rowHeight(0), engine.table()->rowHeight(1));
    panel.release();  // the engine deletes its own unadopted panel
}

// Three threads log 50 messages each through the logger, and they reach the engine asynchronously.
// The test therefore pumps events until all 150 records are in, then checks that each thread's
// messages kept their order.
TEST_F(LogEngine, MessagesFromThreadsArriveInOrderThroughTheLogger) {
    Engine engine(QxtLogger::TraceLevel);
    ASSERT_TRUE(QxtLogger::getInstance()->addLoggerEngine("tableLog", &engine));
    constexpr int kThreads = 3, kPerThread = 50;
    logFromThreads(kThreads, kPerThread);
    processUntil([&] { return engine.recordCount() >= kThreads * kPerThread; });
    ASSERT_EQ(engine.table()->rowCount(), kThreads * kPerThread);
    expectEachThreadInOrder(shownTexts(engine), kThreads);
}

// The destroyed engine is no longer registered under "tableLog", so the later info call reaches no
// destroyed engine.
TEST_F(LogEngine, UnregistersWhenDestroyed) {
    {
        Engine engine(QxtLogger::TraceLevel);
        ASSERT_TRUE(QxtLogger::getInstance()->addLoggerEngine("tableLog", &engine));
    }
    EXPECT_EQ(QxtLogger::getInstance()->engine("tableLog"), nullptr);
    QxtLogger::getInstance()->info("after the engine is gone");
}

}  // namespace
