// Panel definitions that programs register before LoadPanel.
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include <QDebug>

#include "panels_internal.h"

namespace uirt {
namespace {

// Definitions are keyed by resource name and panel id. The object is never deleted, like the
// registry.
struct Definitions {
    std::mutex mutex;
    std::map<std::pair<std::string, int>, UirPanel> panels;
};
Definitions& definitions() {
    static Definitions* d = new Definitions;
    return *d;
}

// Rejects a table that has a null object name or the same id twice; an empty table passes. Ids
// need to be unique only within one table, so a page's table may reuse an id from the main panel.
bool uniqueIds(const std::vector<UirCtrl>& controls) {
    std::set<int> ids;
    for (const UirCtrl& c : controls) {
        if (c.objectName == nullptr || !ids.insert(c.id).second) return false;
    }
    return true;
}

}  // namespace

// Returns a copy, so the caller can keep using it after the lock is released and even if the map
// changes.
std::optional<UirPanel> findDefinition(const std::string& resourceName, int panelId) {
    Definitions& d = definitions();
    std::lock_guard<std::mutex> lock(d.mutex);
    auto it = d.panels.find({resourceName, panelId});
    if (it == d.panels.end()) return std::nullopt;
    return it->second;
}

}  // namespace uirt

int RegisterPanel(const UirPanel& definition) {
    using namespace uirt;
    if (!uniqueIds(definition.controls)) {
        qWarning("uirt: RegisterPanel(%s, %d): duplicate control id or missing object name",
                 definition.resourceName.c_str(), definition.id);
        return UIE_BAD_ARGUMENT;
    }
    for (const UirPage& page : definition.pages) {
        if (page.pageObjectName == nullptr || !uniqueIds(page.controls)) {
            qWarning("uirt: RegisterPanel(%s, %d): bad tab page table",
                     definition.resourceName.c_str(), definition.id);
            return UIE_BAD_ARGUMENT;
        }
    }
    Definitions& d = definitions();
    std::lock_guard<std::mutex> lock(d.mutex);
    // emplace leaves an existing entry untouched. A second registration with the same name and id
    // fails with UIE_DUPLICATE_REGISTRATION and no warning, and the first definition stays in
    // effect.
    if (!d.panels.emplace(std::make_pair(definition.resourceName, definition.id), definition)
             .second) {
        return UIE_DUPLICATE_REGISTRATION;
    }
    return 0;
}
