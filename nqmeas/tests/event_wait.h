// Waiting on the GUI thread of a test while the program's threads work and their queued signals
// come in, and reading what the window then shows.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QLocale>

#include <functional>

// Runs the thread's events until `done` holds or `ms` have passed; gives `done` at the end.
inline bool processUntil(const std::function<bool()> &done, int ms = 15000) {
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The number a result field shows; the programs write their results in the C locale.
inline double fieldNumber(const QLineEdit *field) { return QLocale::c().toDouble(field->text()); }
