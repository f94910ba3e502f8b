/*
 * Maps a crate type code to its name, slot count and flag, and turns a fixed-size byte field into
 * text.
 */
#include "cratetypes.h"

#include <cstring>

// Codes not listed give the name Unknown with 16 slots and a false flag, so callers still get a
// usable slot count.
CrateType crateTypeOf(int code) {
    switch (code) {
    case 10: return {QStringLiteral("QMB-R3/16"), 16, true};
    case 21: return {QStringLiteral("QMB-R1"), 1, true};
    case 30: return {QStringLiteral("QMB-S4/16"), 16, true};
    case 31: return {QStringLiteral("QMB-S2"), 2, true};
    case 32: return {QStringLiteral("QMB-T5/15"), 16, true};  // its slot count is 16, not 15
    case 40: return {QStringLiteral("QMB-V6"), 1, true};
    case 41: return {QStringLiteral("QMB-W7"), 1, true};
    default: return {QStringLiteral("Unknown"), 16, false};
    }
}

QString fixedFieldText(const char *field, int size) {
    // A serial that fills all 16 bytes has no terminating 0.
    const void *end = std::memchr(field, 0, static_cast<size_t>(size));
    // For a 16-byte field holding "AB" then a 0, memchr finds offset 2 and the text is "AB"; with
    // no 0, all size bytes are kept.
    const int length = end ? static_cast<int>(static_cast<const char *>(end) - field) : size;
    return QString::fromLatin1(field, length);
}
