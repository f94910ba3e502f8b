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

QStringList shownTexts(const Engine &engine) {
    QStringList out;
    for (int r = 0; r < engine.table()->rowCount(); ++r) out << engine.table()->item(r, 1)->text();
    return out;
}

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

TEST_F(LogEngine, TimeColumnFollowsTheProgramPolicy) {
    {
        Engine engine(QxtLogger::TraceLevel);
        engine.writeFormatted(QxtLogger::InfoLevel, {"x"});
        EXPECT_TRUE(QRegularExpression("^\\d{1,2}:\\d\\d:\\d\\d$")
                        .match(engine.table()->item(0, 0)->text())
                        .hasMatch());
        EXPECT_EQ(engine.table()->columnWidth(0), 90);
    }
    NQMeasPolicy withDate;
    withDate.logTimeFormat = QStringLiteral("d.M.yyyy, h:mm:ss");
    withDate.logTimeColumnWidth = 120;
    NQMeasPolicy::set(withDate);
    Engine engine(QxtLogger::TraceLevel);
    engine.writeFormatted(QxtLogger::InfoLevel, {"x"});
    EXPECT_TRUE(QRegularExpression("^\\d{1,2}\\.\\d{1,2}\\.\\d{4}, \\d{1,2}:\\d\\d:\\d\\d$")
                    .match(engine.table()->item(0, 0)->text())
                    .hasMatch())
        << engine.table()->item(0, 0)->text().toStdString();
    EXPECT_EQ(engine.table()->columnWidth(0), 120);
}

TEST_F(LogEngine, ClearDropsStoredRecords) {
    Engine engine(QxtLogger::InfoLevel);
    logAllLevels(engine);
    engine.clear();
    EXPECT_EQ(engine.table()->rowCount(), 0);
    engine.writeFormatted(QxtLogger::DebugLevel, {"newer"});
    engine.setLogLevel(QxtLogger::TraceLevel);
    EXPECT_EQ(shownTexts(engine), QStringList({"newer"}));
}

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

TEST_F(LogEngine, MessagesFromThreadsArriveInOrderThroughTheLogger) {
    Engine engine(QxtLogger::TraceLevel);
    ASSERT_TRUE(QxtLogger::getInstance()->addLoggerEngine("tableLog", &engine));
    constexpr int kThreads = 3, kPerThread = 50;
    logFromThreads(kThreads, kPerThread);
    processUntil([&] { return engine.recordCount() >= kThreads * kPerThread; });
    ASSERT_EQ(engine.table()->rowCount(), kThreads * kPerThread);
    expectEachThreadInOrder(shownTexts(engine), kThreads);
}

TEST_F(LogEngine, UnregistersWhenDestroyed) {
    {
        Engine engine(QxtLogger::TraceLevel);
        ASSERT_TRUE(QxtLogger::getInstance()->addLoggerEngine("tableLog", &engine));
    }
    EXPECT_EQ(QxtLogger::getInstance()->engine("tableLog"), nullptr);
    QxtLogger::getInstance()->info("after the engine is gone");
}

}  // namespace
