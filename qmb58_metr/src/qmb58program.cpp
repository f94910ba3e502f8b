/*
 * Builds the program's policy, with crate open and close left unreported, and registers a factory
 * that makes a QMB58 for kModuleId.
 */
#include "qmb58program.h"

#include "qmb58.h"
#include "qmbmodulefactory.h"

NQMeasPolicy qmb58Policy() {
    NQMeasPolicy p;
    p.crateOpenCloseReported = false;
    return p;
}

void installQmb58Program() {
    NQMeasPolicy::set(qmb58Policy());
    QmbModuleFactory::registerModule(
        QMB58::kModuleId, [](QSharedPointer<QmbCrate> crate, int slot, uint16_t) {
            return QSharedPointer<QmbModule>(new QMB58(std::move(crate), slot));
        });
}
