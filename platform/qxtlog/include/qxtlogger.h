// The program-wide logger: one instance, any number of named engines.
//
// Messages may be logged from any thread. They reach the engines on the
// application's (GUI) thread, in the order they were logged, so engines that
// draw widgets need no lock. Without an application object, or when called
// on the GUI thread itself, delivery is immediate.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <mutex>
#include <utility>
#include <vector>

class QxtLoggerEngine;

class QxtLogger : public QObject {
    Q_OBJECT

public:
    enum LogLevel {
        NoLevels = 0,
        TraceLevel = 1,
        DebugLevel = 2,
        InfoLevel = 4,
        WarningLevel = 8,
        ErrorLevel = 16,
        CriticalLevel = 32,
        FatalLevel = 64,
        WriteLevel = 128,
        AllLevels = 255
    };
    Q_ENUM(LogLevel)
    Q_DECLARE_FLAGS(LogLevels, LogLevel)

    static QxtLogger *getInstance();

    // False when the name is taken or the engine is null. The logger does not
    // own the engine; an engine unregisters itself when destroyed.
    bool addLoggerEngine(const QString &name, QxtLoggerEngine *engine);
    void removeLoggerEngine(const QString &name);
    void removeLoggerEngine(QxtLoggerEngine *engine);
    QxtLoggerEngine *engine(const QString &name) const;
    QStringList allLoggerEngines() const;

    void log(LogLevel level, const QList<QVariant> &messages);

    // Invalid (default) values are left out, so callers pass one to four parts.
    void trace(const QVariant &m1, const QVariant &m2 = {}, const QVariant &m3 = {},
               const QVariant &m4 = {});
    void debug(const QVariant &m1, const QVariant &m2 = {}, const QVariant &m3 = {},
               const QVariant &m4 = {});
    void info(const QVariant &m1, const QVariant &m2 = {}, const QVariant &m3 = {},
              const QVariant &m4 = {});
    void warning(const QVariant &m1, const QVariant &m2 = {}, const QVariant &m3 = {},
                 const QVariant &m4 = {});
    void error(const QVariant &m1, const QVariant &m2 = {}, const QVariant &m3 = {},
               const QVariant &m4 = {});
    void critical(const QVariant &m1, const QVariant &m2 = {}, const QVariant &m3 = {},
                  const QVariant &m4 = {});

    // Delivers what other threads have logged so far; GUI thread only.
    void flush();

private:
    QxtLogger();
    struct Record {
        LogLevel level;
        QList<QVariant> messages;
    };
    void logParts(LogLevel level, std::initializer_list<const QVariant *> parts);
    bool onDeliveryThread() const;
    void drain();
    void deliver(const Record &record);

    mutable std::recursive_mutex enginesLock_;
    std::vector<std::pair<QString, QxtLoggerEngine *>> engines_;

    std::mutex queueLock_;
    std::deque<Record> queue_;
    bool drainPosted_ = false;
    bool draining_ = false;  // GUI thread only: a nested log keeps its place in the queue
};

Q_DECLARE_OPERATORS_FOR_FLAGS(QxtLogger::LogLevels)
