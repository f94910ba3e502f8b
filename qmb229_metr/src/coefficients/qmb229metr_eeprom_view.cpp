/*
 * Shows the module EEPROM's first bytes as a hexadecimal grid on the EEPROM panel. READ_HEX_EEPROM
 * reads EEPROM_VIEW_BYTES from address 0 when the module is online and hands them to
 * DrawHexEeprom. DrawHexEeprom fills a table with one label column and HEX_VIEW_COLUMNS byte
 * columns under a label row. Each byte cell takes its text and grey background from HexViewCellFor
 * and a text colour picked against that grey. A failed or offline read draws all zeros before its
 * popup.
 */
#include "qmb229metr_eeprom_view.h"

#include "QMB_229_FUN.h"
#include "qmb229metr_callbacks.h"
#include "qmb229metr_coeffs.h"
#include "qmb229metr_connection_lost.h"
#include "qmb229metr_ids.h"
#include "qmb229metr_runs.h"
#include "qmb229metr_state.h"

#include "qmb229metrology/eeprom_layout.h"
#include "qmb229metrology/eeprom_view.h"
#include "uirt/uirt.h"

#include <cstring>

namespace {

constexpr int HEX_COLUMN_WIDTH = 30;

// Text that stays readable on the byte's grey: the inverse grey vanishes on mid-greys
// (0x80 on 0x7F), so light bytes get black text and dark bytes white.
int ReadableTextColour(uint8_t byte) { return byte >= 0x80 ? VAL_BLACK : VAL_WHITE; }
constexpr int LABEL_COLUMN_WIDTH = 44;

// The table is rebuilt only when its row count is not HEX_VIEW_ROWS plus the label row, so
// repeated draws leave the layout alone. The rebuild deletes every row, then appends string rows.
void EnsureHexGrid() {
    int rows = 0;
    GetNumTableRows(EEPROM_HANDLE, EEPROMEL_TABLE, &rows);
    if (rows == HEX_VIEW_ROWS + 1) return;
    DeleteTableRows(EEPROM_HANDLE, EEPROMEL_TABLE, 1, -1);
    InsertTableRows(EEPROM_HANDLE, EEPROMEL_TABLE, -1, HEX_VIEW_ROWS + 1, VAL_CELL_STRING);
    SetTableColumnAttribute(EEPROM_HANDLE, EEPROMEL_TABLE, 1, ATTR_COLUMN_WIDTH,
                            LABEL_COLUMN_WIDTH);
    for (int i = 0; i < HEX_VIEW_COLUMNS; ++i) {
        SetTableColumnAttribute(EEPROM_HANDLE, EEPROMEL_TABLE, i + 2, ATTR_COLUMN_WIDTH,
                                HEX_COLUMN_WIDTH);
        SetTableColumnAttribute(EEPROM_HANDLE, EEPROMEL_TABLE, i + 2, ATTR_TEXT_FONT,
                                VAL_EDITOR_FONT);
    }
    SetTableColumnAttribute(EEPROM_HANDLE, EEPROMEL_TABLE, 1, ATTR_TEXT_FONT, VAL_EDITOR_FONT);
}

}  // namespace

void DrawHexEeprom(const uint8_t bytes[512]) {
    EnsureHexGrid();
    char label[4];
    for (int i = 0; i < HEX_VIEW_COLUMNS; ++i) {
        HexViewColumnLabel(i, label);
        Point cell = MakePoint(i + 2, 1);
        SetTableCellVal(EEPROM_HANDLE, EEPROMEL_TABLE, cell, label);
        SetTableCellAttribute(EEPROM_HANDLE, EEPROMEL_TABLE, cell, ATTR_TEXT_COLOR,
                              HEX_VIEW_COLUMN_LABEL_COLOUR);
        SetTableCellAttribute(EEPROM_HANDLE, EEPROMEL_TABLE, cell, ATTR_TEXT_BOLD, 1);
    }
    // Table row j+2 holds bytes j*HEX_VIEW_COLUMNS onward.
    for (int j = 0; j < HEX_VIEW_ROWS; ++j) {
        HexViewRowLabel(j, label);
        Point cell = MakePoint(1, j + 2);
        SetTableCellVal(EEPROM_HANDLE, EEPROMEL_TABLE, cell, label);
        SetTableCellAttribute(EEPROM_HANDLE, EEPROMEL_TABLE, cell, ATTR_TEXT_COLOR,
                              HEX_VIEW_ROW_LABEL_COLOUR);
        SetTableCellAttribute(EEPROM_HANDLE, EEPROMEL_TABLE, cell, ATTR_TEXT_BOLD, 1);
        for (int i = 0; i < HEX_VIEW_COLUMNS; ++i) {
            // Bytes run row by row: with 16 columns, row j = 2 and column i = 5 hold byte 37.
            HexViewCell hex = HexViewCellFor(bytes[j * HEX_VIEW_COLUMNS + i]);
            Point c = MakePoint(i + 2, j + 2);
            SetTableCellVal(EEPROM_HANDLE, EEPROMEL_TABLE, c, hex.text);
            SetTableCellAttribute(EEPROM_HANDLE, EEPROMEL_TABLE, c, ATTR_TEXT_BGCOLOR,
                                  hex.backColour);
            SetTableCellAttribute(EEPROM_HANDLE, EEPROMEL_TABLE, c, ATTR_TEXT_COLOR,
                                  ReadableTextColour(bytes[j * HEX_VIEW_COLUMNS + i]));
        }
    }
}

QMB229_CTRL_CALLBACK(READ_HEX_EEPROM) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT || RefusedDuringRun()) return 0;
    uint8_t bytes[EEPROM_VIEW_BYTES];
    // Zeroed first, so a read that fills only part of the buffer never shows leftover stack
    // contents.
    std::memset(bytes, 0, sizeof bytes);
    const bool online = QMB_229_ONLINE != 0;
    // When the module is offline no exchange is made; the not-open code stands in for the result.
    int res = online ? ReadModuleEeprom(0, bytes, EEPROM_VIEW_BYTES) : QMB229_E_NOT_OPEN;
    if (res < 0) {
        // Never leave bytes of another module or an earlier read on screen.
        std::memset(bytes, 0, sizeof bytes);
        DrawHexEeprom(bytes);
        // Offline, the popup shows only the code's text, without FailureText's look at the links.
        MessagePopup("Ошибка чтения EEPROM", online ? FailureText(res, ModuleErrorText(res)).c_str()
                                                    : ModuleErrorText(res));
        return 0;
    }
    DrawHexEeprom(bytes);
    return 0;
}
