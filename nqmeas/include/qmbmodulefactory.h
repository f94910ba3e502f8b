// Module objects by module-type id. Each program registers its own module
// classes at start-up; ids nobody registered give no object (the slot then
// counts as holding a foreign module).
#pragma once

#include <QSharedPointer>

#include <cstdint>
#include <functional>

class QmbCrate;
class QmbModule;

class QmbModuleFactory {
public:
    using Creator = std::function<QSharedPointer<QmbModule>(QSharedPointer<QmbCrate> crate,
                                                            int slot, uint16_t moduleId)>;

    // Replaces an earlier creator of the same id; a null creator unregisters it.
    static void registerModule(uint16_t moduleId, Creator creator);
    static void clear();
    static QSharedPointer<QmbModule> create(QSharedPointer<QmbCrate> crate, int slot,
                                            uint16_t moduleId);
};
