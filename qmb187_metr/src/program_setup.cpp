#include "program_setup.h"

#include "nqmeaspolicy.h"
#include "qmb187.h"
#include "qmbmodulefactory.h"

void setUpQmb187Program() {
    // This program reports crate opens and closes, lists crates of unknown types as "Unknown",
    // and shows the time only in its log: the library's defaults.
    NQMeasPolicy policy;
    NQMeasPolicy::set(policy);
    QmbModuleFactory::registerModule(
        QMB187::kModuleId, [](QSharedPointer<QmbCrate> crate, int slot, uint16_t) {
            return QSharedPointer<QmbModule>(new QMB187(std::move(crate), slot));
        });
}
