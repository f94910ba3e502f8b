/*
 * Checks the hex view: each byte's cell text and colours, and the labels of rows and columns.
 */
#include <gtest/gtest.h>

#include <string>

#include "qmb229metrology/eeprom_view.h"

namespace {

TEST(HexView, CellsAreGreyLevelsOfTheirByte) {
    struct Case {
        uint8_t byte;
        const char* text;
        int back, fore;
    } cases[] = {{0x00, "00", 0x000000, 0xFFFFFF},
                 {0xFF, "FF", 0xFFFFFF, 0x000000},
                 {0x3A, "3A", 0x3A3A3A, 0xC5C5C5}};
    for (const Case& c : cases) {
        HexViewCell cell = HexViewCellFor(c.byte);
        EXPECT_STREQ(cell.text, c.text);
        EXPECT_EQ(cell.backColour, c.back);
        EXPECT_EQ(cell.textColour, c.fore);
    }
}

TEST(HexView, Labels) {
    char row[4], col[2];
    HexViewRowLabel(0, row);
    EXPECT_STREQ(row, "000");
    HexViewRowLabel(31, row);
    // A row label is the row times 16 in three hex digits, so row 31 becomes 1F0. A column label
    // is a single hex digit.
    EXPECT_STREQ(row, "1F0");
    HexViewColumnLabel(10, col);
    EXPECT_STREQ(col, "A");
}

}  // namespace
