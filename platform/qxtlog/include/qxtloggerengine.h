// Base of every log sink. Logging and all levels are enabled by default.
//
// Not a QObject, so a sink can derive from QObject first and from this second.
#pragma once

#include "qxtlogger.h"

class QxtLoggerEngine {
public:
    QxtLoggerEngine() = default;
    virtual ~QxtLoggerEngine();  // unregisters the engine from the logger

    QxtLoggerEngine(const QxtLoggerEngine &) = delete;
    QxtLoggerEngine &operator=(const QxtLoggerEngine &) = delete;

    virtual void initLoggerEngine() = 0;
    virtual void killLoggerEngine() = 0;
    virtual bool isInitialized() const = 0;
    virtual void writeFormatted(QxtLogger::LogLevel level, const QList<QVariant> &messages) = 0;

    virtual bool isLoggingEnabled() const;
    void enableLogging();
    void disableLogging();
    void setLoggingEnabled(bool enable = true);

    void setLogLevelsEnabled(QxtLogger::LogLevels levels, bool enable = true);
    void setLogLevelEnabled(QxtLogger::LogLevel level, bool enable = true);
    bool isLogLevelEnabled(QxtLogger::LogLevel level) const;
    QxtLogger::LogLevels logLevels() const { return levels_; }

private:
    bool enabled_ = true;
    QxtLogger::LogLevels levels_ = QxtLogger::AllLevels;
};
