/*
 * Cuts a raw table into fixed-size records, one per mezzanine position, and turns each fitted
 * record's name and serial fields into text that stops at the first 0 byte or at the field's end.
 */
#include "qmb72core/mezzanine_table.h"

#include <cstring>

namespace {

// The text of a field up to its first 0, never beyond the field.
QString fieldText(const uint8_t *field, size_t width) {
    const void *end = std::memchr(field, 0, width);
    const size_t n = end ? static_cast<size_t>(static_cast<const uint8_t *>(end) - field) : width;
    return QString::fromLocal8Bit(reinterpret_cast<const char *>(field), static_cast<qsizetype>(n));
}

}  // namespace

Qmb72BoardTable qmb72ParseBoards(const uint8_t *table) {
    Qmb72BoardTable boards;
    for (size_t k = 0; k < static_cast<size_t>(qmb72::MEZZANINES); ++k) {
        const uint8_t *record = table + k * qmb72::MEZZANINE_RECORD_BYTES;
        // A first byte of 0 means no board, whatever the rest of the record holds.
        if (record[0] == 0) continue;
        boards[k] = Qmb72BoardInfo{
            fieldText(record + qmb72::MEZZANINE_NAME_OFFSET, qmb72::MEZZANINE_NAME_BYTES),
            fieldText(record + qmb72::MEZZANINE_SERIAL_OFFSET, qmb72::MEZZANINE_SERIAL_BYTES)};
    }
    return boards;
}
