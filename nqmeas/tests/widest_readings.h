// The check every multimeter window makes of its result fields: the widest readings show whole
// at start and after every choice of decimals, with and without digit grouping, since a reading
// cut off at the left reads as another number. The first choice of each sequence is stored before
// the window starts and the others are made in its settings dialog: narrow fields must grow after
// OK, wide ones must be wide from the start. A program gives its own choices, settings keys,
// dialog boxes, widest results and fields.
#pragma once

#include "whole_text.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QList>
#include <QLocale>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// The two decimal counts of a settings dialog (volts and frequency, frequency and period, ...).
struct DecimalChoice {
    int first, second;
};

template <class Window>
struct WidestReadings {
    // Sequences of choices; the first of each is the stored one. By default: none to most, then
    // most to none, and one count much larger than the other either way.
    std::vector<std::vector<DecimalChoice>> sequences = {{{0, 0}, {12, 12}, {6, 3}},
                                                         {{12, 12}, {0, 0}, {3, 12}, {12, 0}}};
    // Stores the decimals the window reads at its start.
    std::function<void(const DecimalChoice &)> store;
    // Sets the ranges and modes whose readings are checked; may be empty.
    std::function<void(Window &)> prepare;
    // Makes the choice in the window's settings dialog and accepts it.
    std::function<void(Window &, const DecimalChoice &)> choose;
    // Hands the window a result with the widest reading of each field.
    std::function<void(Window &)> showWidest;
    // The fields whose text must show whole.
    std::function<QList<QLineEdit *>(Window &)> fields;
};

template <class Window>
void expectWidestReadingsShowWhole(const WidestReadings<Window> &check) {
    // The locale outlives a failed assertion in here, and later tests expect the C one.
    struct LocaleBack {
        ~LocaleBack() { QLocale::setDefault(QLocale::c()); }
    } localeBack;
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::Russian, QLocale::Russia)}) {
        QLocale::setDefault(locale);
        for (const std::vector<DecimalChoice> &choices : check.sequences) {
            check.store(choices.at(0));
            Window w;
            if (check.prepare) check.prepare(w);
            w.show();
            for (size_t i = 0; i < choices.size(); ++i) {
                const DecimalChoice &c = choices[i];
                SCOPED_TRACE(locale.name().toStdString() + ", " + std::to_string(c.first) +
                             " and " + std::to_string(c.second) + " decimals" +
                             (i == 0 ? " at start" : ""));
                if (i != 0) check.choose(w, c);
                check.showWidest(w);
                QCoreApplication::processEvents();
                const QList<QLineEdit *> fields = check.fields(w);
                ASSERT_FALSE(fields.isEmpty());
                for (int f = 0; f < fields.size(); ++f)
                    EXPECT_TRUE(showsWholeText(fields[f])) << "field " << f + 1 << " of the list";
            }
        }
    }
}
