/*
 * Holds a sink's on/off switch and its set of enabled levels, which the logger checks before every
 * write. Destruction removes the engine from the logger by pointer, so it cannot be written to
 * after it is gone.
 */
#include "qxtloggerengine.h"

QxtLoggerEngine::~QxtLoggerEngine() { QxtLogger::getInstance()->removeLoggerEngine(this); }

bool QxtLoggerEngine::isLoggingEnabled() const { return enabled_; }

void QxtLoggerEngine::enableLogging() { setLoggingEnabled(true); }

void QxtLoggerEngine::disableLogging() { setLoggingEnabled(false); }

void QxtLoggerEngine::setLoggingEnabled(bool enable) { enabled_ = enable; }

void QxtLoggerEngine::setLogLevelsEnabled(QxtLogger::LogLevels levels, bool enable) {
    if (enable)
        levels_ |= levels;
    else
        levels_ &= ~levels;
}

void QxtLoggerEngine::setLogLevelEnabled(QxtLogger::LogLevel level, bool enable) {
    setLogLevelsEnabled(QxtLogger::LogLevels(level), enable);
}

// Example: with Trace and Debug disabled, levels_ is 252. Info (4) then passes and Debug (2) does
// not, while a level of 0 or 256 returns true.
bool QxtLoggerEngine::isLogLevelEnabled(QxtLogger::LogLevel level) const {
    // Levels outside the known flags (a caller's own value) follow the enable switch alone.
    if ((static_cast<int>(level) & QxtLogger::AllLevels) == 0 ||
        (static_cast<int>(level) & ~QxtLogger::AllLevels))
        return true;
    return levels_.testAnyFlag(level);
}
