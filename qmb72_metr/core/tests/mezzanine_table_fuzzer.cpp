// The mezzanine table as a module may send it, any bytes at all: every board's texts stay within
// their fields and positions without a board stay empty.
#include "qmb72core/mezzanine_table.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> table(qmb72::MEZZANINE_TABLE_BYTES, 0);
    std::memcpy(table.data(), data, size < table.size() ? size : table.size());
    const Qmb72BoardTable boards = qmb72ParseBoards(table.data());
    for (size_t k = 0; k < boards.size(); ++k) {
        const bool fitted = table[k * qmb72::MEZZANINE_RECORD_BYTES] != 0;
        if (boards[k].has_value() != fitted) std::abort();
        if (!boards[k]) continue;
        // One byte gives at most one character, whatever the local encoding makes of it.
        if (boards[k]->name.size() > static_cast<qsizetype>(qmb72::MEZZANINE_NAME_BYTES) ||
            boards[k]->serial.size() > static_cast<qsizetype>(qmb72::MEZZANINE_SERIAL_BYTES))
            std::abort();
    }
    return 0;
}
