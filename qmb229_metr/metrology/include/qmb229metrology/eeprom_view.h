// Cells of the hexadecimal EEPROM viewer: 32 rows of 16 bytes.
#pragma once

#include <cstdint>

enum { HEX_VIEW_ROWS = 32, HEX_VIEW_COLUMNS = 16 };

struct HexViewCell {
    char text[3];    // two uppercase hexadecimal digits
    int backColour;  // grey level of the byte
    int textColour;  // grey level of 255 - byte, readable on any background
};

HexViewCell HexViewCellFor(uint8_t byte);

// "000", "010", ... "1F0": address of a row's first byte.
void HexViewRowLabel(int row, char out[4]);
// "0" .. "F".
void HexViewColumnLabel(int column, char out[2]);

enum { HEX_VIEW_ROW_LABEL_COLOUR = 0x00FF00, HEX_VIEW_COLUMN_LABEL_COLOUR = 0x0000FF };
