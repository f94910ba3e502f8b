// Logging from several worker threads at once, and the check that each thread's messages reach
// the engines in the order it logged them. Shared by the logger's tests and by the tests of
// engines built on it.
#pragma once

#include "qxtlogger.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

// Logs "t:i" for i = 0..perThread-1 from each of `threads` workers, all running at once; returns
// once they are joined (delivery to the engines is queued to the GUI thread).
inline void logFromThreads(int threads, int perThread) {
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, perThread] {
            for (int i = 0; i < perThread; ++i)
                QxtLogger::getInstance()->info(QString("%1:%2").arg(t).arg(i));
        });
    }
    for (auto &w : workers) w.join();
}

// Runs the GUI thread's events until `done` holds, for five seconds at the most.
inline void processUntil(const std::function<bool()> &done) {
    const QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Every text is "t:i" from logFromThreads, and each thread's indices come in the order logged.
inline void expectEachThreadInOrder(const QStringList &texts, int threads) {
    std::vector<int> next(static_cast<std::size_t>(threads), 0);
    for (const QString &text : texts) {
        const QStringList parts = text.split(':');
        ASSERT_EQ(parts.size(), 2) << text.toStdString();
        const int t = parts[0].toInt();
        ASSERT_TRUE(t >= 0 && t < threads) << text.toStdString();
        EXPECT_EQ(parts[1].toInt(), next[static_cast<std::size_t>(t)]++)
            << "thread " << t << " out of order";
    }
}
