// What differs between the programs that link this library.
//
// Every Qt multimeter builds the same classes; the few places where a
// program behaves differently read this policy. A program defines its own
// policy object, sets it once at the top of main(), before any device,
// selection or log engine exists, and registers its module classes with the
// factory (qmbmodulefactory.h); nothing else is per-program. For example:
//
//     NQMeasPolicy policy;
//     policy.crateOpenCloseReported = false;
//     NQMeasPolicy::set(policy);
//     QmbModuleFactory::registerModule(0x3A3A, [](QSharedPointer<QmbCrate> crate, int slot,
//     uint16_t) {
//         return QSharedPointer<QmbModule>(new MyModule(crate, slot));
//     });
//
// Policy points (the defaults are what a program gets without setting one):
//  - crateOpenCloseReported: false opens and closes crate connections
//    silently (no operation report, also not on failure).
//  - unknownCratesListed: false leaves out crates whose type code is not in
//    the crate table (and says nothing); true lists them as "Unknown" with
//    16 slots and a debug message.
//  - missingModuleWarningNamesModel: the "Не найден модуль" warning names
//    the model looked for.
//  - logTimeFormat / logTimeColumnWidth: how the log table shows the time
//    of a record (with the date, a wider column).
//  - copySkipsHiddenCells: the table copy leaves out hidden cells.
//
// Differences that need no switch: a program may carry an int in the
// progress signal where this library carries NQMeasError (its `code` is
// that int; no receiver reads it), and may return plain codes where this
// library returns NQMeasError (`code` again; the text comes from the
// device's errorString, as here).
#pragma once

#include <QString>

struct NQMeasPolicy {
    bool crateOpenCloseReported = true;
    bool unknownCratesListed = true;
    bool missingModuleWarningNamesModel = false;
    QString logTimeFormat = QStringLiteral("H:mm:ss");
    int logTimeColumnWidth = 90;
    bool copySkipsHiddenCells = false;

    static const NQMeasPolicy &current();
    static void set(const NQMeasPolicy &policy);
};
