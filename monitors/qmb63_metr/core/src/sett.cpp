/*
 * Clamps a loaded record, gives the divider's fallback, and makes the two whole-record copies used
 * at confirm and at close. The copies are raw memcpy over the packed layout that the header's
 * static_asserts fix.
 */
#include "qmb63core/sett.h"

#include <algorithm>
#include <cstring>

void ClampSett(Qmb63Sett* sett) {
    sett->typeCount = std::clamp(sett->typeCount, 0, QMB63_TYPE_CAPACITY);
    for (MezType& t : sett->types) {
        if (t.kind < 0 || t.kind >= QMB63_KIND_COUNT) t.kind = 0;
        t.name[sizeof t.name - 1] = '\0';
        t.modelCode[sizeof t.modelCode - 1] = '\0';
    }
}

int EffectiveDivider(int divider) {
    return divider < 0 || divider > QMB63_DIVIDER_MAX ? QMB63_DIVIDER_MAX : divider;
}

void CopyStoredPart(const Qmb63Sett& from, Qmb63Sett* to) {
    // Only the first 30080 bytes are copied; the position and control-id tables start there, so
    // they keep the destination's values.
    std::memcpy(static_cast<void*>(to), &from, QMB63_SETT_STORED);
}

void RecordForClose(const Qmb63Sett& live, const Qmb63Sett* loadedFile, Qmb63Sett* out) {
    // All 31744 bytes are copied, the in-memory tables included, and then the four carried fields
    // are taken from live.
    std::memcpy(static_cast<void*>(out), loadedFile ? loadedFile : &live, sizeof *out);
    out->carried1 = live.carried1;
    out->carried2 = live.carried2;
    out->carried3 = live.carried3;
    out->carried4 = live.carried4;
}
