// A program window or module selection whose message boxes are recorded as "title|text" instead
// of shown, so a test reads what the operator would have been told and no modal box waits.
#pragma once

#include <QString>
#include <QStringList>

template <class Base>
class RecordedMessages : public Base {
public:
    using Base::Base;
    QStringList warnings, criticals;

protected:
    void showWarning(const QString &title, const QString &text) override {
        warnings << title + "|" + text;
    }
    void showCritical(const QString &title, const QString &text) override {
        criticals << title + "|" + text;
    }
};
