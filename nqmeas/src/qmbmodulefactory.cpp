#include "qmbmodulefactory.h"

#include "qmbcrate.h"
#include "qmbmodule.h"

#include <map>

namespace {

std::map<uint16_t, QmbModuleFactory::Creator> &creators() {
    static std::map<uint16_t, QmbModuleFactory::Creator> table;
    return table;
}

}  // namespace

void QmbModuleFactory::registerModule(uint16_t moduleId, Creator creator) {
    if (creator)
        creators()[moduleId] = std::move(creator);
    else
        creators().erase(moduleId);
}

void QmbModuleFactory::clear() { creators().clear(); }

QSharedPointer<QmbModule> QmbModuleFactory::create(QSharedPointer<QmbCrate> crate, int slot,
                                                   uint16_t moduleId) {
    const auto it = creators().find(moduleId);
    if (it == creators().end()) return nullptr;
    return it->second(std::move(crate), slot, moduleId);
}
