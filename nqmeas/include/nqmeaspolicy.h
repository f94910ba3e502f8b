// What differs between the programs that link this library.
//
// Every Qt multimeter builds the same classes; the few places where a
// program behaves differently read this policy. A program sets its policy
// once at the top of main(), before any device, selection or log engine
// exists, and registers its one module class with the factory
// (qmbmodulefactory.h); nothing else is per-program. For QMB58_metr:
//
//     NQMeasPolicy::set(NQMeasPolicy::qmb58());
//     QmbModuleFactory::registerModule(0x3A3A, [](QSharedPointer<QmbCrate> crate, int slot, uint16_t) {
//         return QSharedPointer<QmbModule>(new QMB58(crate, slot));
//     });
//
// QMB72_metr does the same with NQMeasPolicy::qmb72() and 0x4848.
//
// Policy points (default = QMB187_metr):
//  - crateOpenCloseReported: QMB58_metr and QMB72_metr open and close crate
//    connections silently (no operation report, also not on failure).
//  - unknownCratesListed: QMB72_metr leaves out crates whose type code is
//    not in the crate table (and says nothing), the others list them as
//    "Unknown" with 16 slots and a debug message.
//  - missingModuleWarningNamesModel: QMB72_metr names the model it looked
//    for in the "Не найден модуль" warning.
//  - logTimeFormat / logTimeColumnWidth: QMB72_metr shows the date with the
//    time in a wider column.
//  - copySkipsHiddenCells: QMB72_metr's table copy leaves out hidden cells.
//
// Differences that need no switch: QMB58/QMB72 carry an int in the
// progress signal where this library carries NQMeasError (its `code` is
// that int; no receiver reads it), and QMB72 returns plain codes where this
// library returns NQMeasError (`code` again; the text comes from the
// device's errorString, as there).
#pragma once

#include <QString>

struct NQMeasPolicy {
    bool crateOpenCloseReported = true;
    bool unknownCratesListed = true;
    bool missingModuleWarningNamesModel = false;
    QString logTimeFormat = QStringLiteral("H:mm:ss");
    int logTimeColumnWidth = 90;
    bool copySkipsHiddenCells = false;

    static NQMeasPolicy qmb187();
    static NQMeasPolicy qmb58();
    static NQMeasPolicy qmb72();

    static const NQMeasPolicy &current();
    static void set(const NQMeasPolicy &policy);
};
