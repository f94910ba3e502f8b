/*
 * Builds hex viewer cells: each byte is shown as two hex digits on a grey whose level equals the
 * byte, with text in the inverse grey. For example, 0x10 gives background 0x101010 and text
 * 0xEFEFEF. Row labels give the row's start offset (row·16) in three hex digits, wrapping past
 * 0xFFF; column labels are a single hex digit.
 */
#include "qmb229metrology/eeprom_view.h"

#include <cstdio>

namespace {
int Grey(int level) { return level << 16 | level << 8 | level; }
}  // namespace

HexViewCell HexViewCellFor(uint8_t byte) {
    HexViewCell cell{};
    std::snprintf(cell.text, sizeof cell.text, "%02X", unsigned(byte));
    cell.backColour = Grey(byte);
    cell.textColour = Grey(255 - byte);
    return cell;
}

void HexViewRowLabel(int row, char out[4]) {
    std::snprintf(out, 4, "%03X", unsigned(row * 16) & 0xFFFu);
}

void HexViewColumnLabel(int column, char out[2]) {
    std::snprintf(out, 2, "%X", unsigned(column) & 0xFu);
}
