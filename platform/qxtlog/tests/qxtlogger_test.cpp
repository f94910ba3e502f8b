/*
 * Tests the logger through a RecordingEngine that stores each written record as its level, its
 * parts joined into one text, and whether it was written on the application's thread. The tests
 * check initialisation on registration, level and engine filtering, unique names, removal on
 * destruction, and ordered delivery from worker threads. writeFormatted reads qApp->thread(), so
 * an application object must exist while engines write.
 */
#include "qxtloggerengine.h"
#include "threaded_logging.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Line {
    int level;
    QString text;
    bool onGuiThread;
};

class RecordingEngine : public QxtLoggerEngine {
public:
    void initLoggerEngine() override { initialized = true; }
    void killLoggerEngine() override { initialized = false; }
    bool isInitialized() const override { return initialized; }
    void writeFormatted(QxtLogger::LogLevel level, const QList<QVariant> &messages) override {
        QString text;
        for (const QVariant &m : messages) text += m.toString();
        lines.push_back({level, text, QThread::currentThread() == qApp->thread()});
    }
    bool initialized = false;
    std::vector<Line> lines;
};

// Each test registers its own engine under its own name and leaves none behind.
struct Registered {
    // The engine member is constructed before this body runs. It is destroyed with the object, and
    // its destructor unregisters it.
    explicit Registered(const QString &name) {
        EXPECT_TRUE(QxtLogger::getInstance()->addLoggerEngine(name, &engine));
    }
    RecordingEngine engine;
};

TEST(QxtLogger, AllLevelsReachANewEngineJoinedAsOneText) {
    Registered r("all");
    EXPECT_TRUE(r.engine.isInitialized()) << "registration initialises the engine";
    auto *log = QxtLogger::getInstance();
    log->trace("t");
    log->debug("d");
    log->info("Модуль", ": ", 42);
    log->warning("w");
    log->error("e");
    log->critical("c");
    // Level 64 has no named helper, so it goes through log() directly.
    log->log(QxtLogger::LogLevel(64), {"x"});
    ASSERT_EQ(r.engine.lines.size(), 7u);
    const int levels[] = {1, 2, 4, 8, 16, 32, 64};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(r.engine.lines[i].level, levels[i]);
    // The three parts of the info call are joined with no separator.
    EXPECT_EQ(r.engine.lines[2].text, QString("Модуль: 42"));
}

TEST(QxtLogger, DisabledLevelsAndEnginesGetNothing) {
    Registered r("filtered");
    r.engine.setLogLevelsEnabled(QxtLogger::TraceLevel | QxtLogger::DebugLevel, false);
    auto *log = QxtLogger::getInstance();
    log->debug("hidden");
    log->info("shown");
    r.engine.setLoggingEnabled(false);
    log->error("off");
    ASSERT_EQ(r.engine.lines.size(), 1u);
    EXPECT_EQ(r.engine.lines[0].text, QString("shown"));
}

TEST(QxtLogger, NamesAreUniqueAndEnginesLeaveWhenDestroyed) {
    auto *log = QxtLogger::getInstance();
    {
        Registered r("tableLog");
        RecordingEngine other;
        // The name is taken, so other stays unregistered, and its destructor later finds no entry
        // to remove.
        EXPECT_FALSE(log->addLoggerEngine("tableLog", &other));
        EXPECT_FALSE(log->addLoggerEngine("other", nullptr));
        EXPECT_EQ(log->engine("tableLog"), &r.engine);
    }
    // The scope has ended, and the engine's destructor has taken its entry out of the list.
    EXPECT_EQ(log->engine("tableLog"), nullptr);
    EXPECT_FALSE(log->allLoggerEngines().contains("tableLog"));
    log->info("no engine left to crash into");
}

TEST(QxtLogger, OtherThreadsReachEnginesOnTheGuiThreadInOrder) {
    Registered r("threads");
    constexpr int kThreads = 4, kPerThread = 200;
    logFromThreads(kThreads, kPerThread);
    // Worker threads only queue records; delivery waits for a drain on the GUI thread.
    EXPECT_TRUE(r.engine.lines.empty()) << "nothing is delivered on a worker thread";
    // A GUI-thread message logged now must not overtake the queued ones.
    QxtLogger::getInstance()->info("gui");
    // The info call above already ran a drain on this thread, delivering all 4 * 200 = 800 queued
    // worker lines before "gui", so 801 lines are expected.
    processUntil([&] { return r.engine.lines.size() >= kThreads * kPerThread + 1; });

    ASSERT_EQ(r.engine.lines.size(), static_cast<std::size_t>(kThreads * kPerThread + 1));
    EXPECT_EQ(r.engine.lines.back().text, QString("gui"));
    QStringList fromWorkers;
    for (const Line &line : r.engine.lines) {
        EXPECT_TRUE(line.onGuiThread);
        if (line.text != "gui") fromWorkers << line.text;
    }
    expectEachThreadInOrder(fromWorkers, kThreads);
}

}  // namespace
