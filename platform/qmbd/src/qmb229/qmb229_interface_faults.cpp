/*
 * Turns switch names into fault kinds by their position in kNames, which follows the order of
 * InterfaceFaultKind. take uses up an armed count one occasion at a time through
 * SimContext::takeOne, and clear disarms every switch.
 */
#include "qmb229_interface_faults.h"

#include "qmbd/sim.h"

namespace qmbd::qmb229 {

namespace {
const char* const kNames[IFK_COUNT] = {
    "command-parity", "send-sequence", "lose-answer", "repeat-answer",
    "wrong-code",     "lose-data",     "repeat-data", "overflow",
};
}  // namespace

int interfaceFaultOfName(const std::string& name) {
    for (int k = 0; k < IFK_COUNT; ++k)
        if (name == kNames[k]) return k;
    return -1;
}

std::string interfaceFaultNames() {
    std::string names;
    for (int k = 0; k < IFK_COUNT; ++k) names += (k ? "|" : "") + std::string(kNames[k]);
    return names;
}

bool InterfaceFaults::take(int kind) {
    return SimContext::takeOne(counts_[static_cast<size_t>(kind)]);
}

void InterfaceFaults::clear() {
    for (auto& c : counts_) c = 0;
}

}  // namespace qmbd::qmb229
