// Collects what reaches the logger, for assertions on report lines.
#pragma once

#include "qxtloggerengine.h"

#include <QCoreApplication>
#include <QStringList>

#include <ostream>
#include <utility>
#include <vector>

// Readable QString values in assertion messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

// A logger engine that records each message as a level and text pair. Its constructor adds it to
// the QxtLogger singleton under "capture", so later log calls reach it.
class LogCapture : public QxtLoggerEngine {
public:
    LogCapture() { QxtLogger::getInstance()->addLoggerEngine(QStringLiteral("capture"), this); }
    void initLoggerEngine() override {}
    void killLoggerEngine() override {}
    bool isInitialized() const override { return true; }
    // The message parts are joined without a separator, so a report sent in several parts compares
    // as one string.
    void writeFormatted(QxtLogger::LogLevel level, const QList<QVariant> &messages) override {
        QString text;
        for (const QVariant &m : messages) text += m.toString();
        lines.emplace_back(static_cast<int>(level), text);
    }
    // The texts alone in arrival order, for comparing whole report sequences.
    QStringList texts() const {
        QStringList out;
        for (const auto &l : lines) out << l.second;
        return out;
    }
    std::vector<std::pair<int, QString>> lines;
};
