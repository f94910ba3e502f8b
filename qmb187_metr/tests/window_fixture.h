// A main window whose message boxes and dialogs are recorded instead of run, and the helpers
// the window tests share.
#pragma once

#include "mainwindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QThread>
#include <QWidget>

#include <functional>

// Stands in for the main window so tests never block on a modal box: each warning or critical
// message is appended as "title | text" in call order, and dialogs go to onDialog.
class TestWindow : public MainWindow {
public:
    QStringList warnings, criticals;
    std::function<int(QDialog &)> onDialog;

protected:
    void showWarning(const QString &title, const QString &text) override {
        warnings << title + " | " + text;
    }
    void showCritical(const QString &title, const QString &text) override {
        criticals << title + " | " + text;
    }
    // With no onDialog handler set, every dialog returns QDialog::Rejected without being shown.
    int execDialog(QDialog &dialog) override {
        return onDialog ? onDialog(dialog) : int(QDialog::Rejected);
    }
};

// Polls done while running queued events in 20 ms slices. The result is done() checked once more
// after the loop, so a condition met just as the deadline passes still counts.
inline bool waitUntil(const std::function<bool()> &done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

// Saves a picture of the widget only when QMB187_SCREENS_DIR is set, creating that directory
// first. Otherwise it does nothing.
inline void saveScreen(QWidget &widget, const char *name) {
    const QByteArray dir = qgetenv("QMB187_SCREENS_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    widget.grab().save(QString::fromLocal8Bit(dir) + "/" + name);
}
