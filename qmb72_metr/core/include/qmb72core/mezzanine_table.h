// The mezzanine table the module API fills: eight 128-byte records, one per board position; a
// record whose first byte is 0 means no board. Names and serials are read within their fields,
// so a record without its terminating 0 never reads into the next one.
#pragma once

#include "qmb72core/adc_config.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace qmb72 {

constexpr size_t MEZZANINE_RECORD_BYTES = 128;
constexpr size_t MEZZANINE_TABLE_BYTES = MEZZANINE_RECORD_BYTES * MEZZANINES;
constexpr size_t MEZZANINE_NAME_OFFSET = 0;
constexpr size_t MEZZANINE_NAME_BYTES = 16;
constexpr size_t MEZZANINE_SERIAL_OFFSET = 16;
constexpr size_t MEZZANINE_SERIAL_BYTES = 16;

}  // namespace qmb72

struct Qmb72BoardInfo {
    QString name;
    QString serial;
};

using Qmb72BoardTable = std::array<std::optional<Qmb72BoardInfo>, qmb72::MEZZANINES>;

// The boards of a table of qmb72::MEZZANINE_TABLE_BYTES bytes; texts in the local 8-bit encoding.
Qmb72BoardTable qmb72ParseBoards(const uint8_t *table);
