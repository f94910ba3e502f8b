/*
 * Builds this program's policy for the class library and, on install, registers a factory that
 * makes a plain QMB72 for every slot with module id kModuleId.
 */
#include "program_setup.h"

#include "qmb72.h"
#include "qmbmodulefactory.h"

NQMeasPolicy qmb72Policy() {
    NQMeasPolicy p;
    p.crateOpenCloseReported = false;
    p.unknownCratesListed = false;
    p.missingModuleWarningNamesModel = true;
    p.logTimeFormat = QStringLiteral("d.M.yyyy, h:mm:ss");
    p.logTimeColumnWidth = 120;
    p.copySkipsHiddenCells = true;
    return p;
}

void installQmb72Program() {
    NQMeasPolicy::set(qmb72Policy());
    // The factory's last argument is ignored, so every modification becomes the same class.
    QmbModuleFactory::registerModule(
        QMB72::kModuleId, [](QSharedPointer<QmbCrate> crate, int slot, uint16_t) {
            return QSharedPointer<QmbModule>(new QMB72(std::move(crate), slot));
        });
}
