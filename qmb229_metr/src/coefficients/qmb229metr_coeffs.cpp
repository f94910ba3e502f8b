/*
 * Holds the coefficient sets the station edits and writes (coeffs) and ties them to page 2's
 * table. ReadFabricCoeffs moves a set from the module EEPROM into coeffs, notes its bytes for
 * later writes and clears its pending-calibration bit. DrawCFTable fills the table from coeffs in
 * the code view or the value view. The callbacks read the shown set, write the shown set together
 * with every set a calibration changed, and apply single-cell edits. Reads and edits end by
 * redrawing, so the table keeps following coeffs.
 */
#include "qmb229metr_coeffs.h"

#include "QMB_229_FUN.h"
#include "qmb229metr.h"
#include "qmb229metr_callbacks.h"
#include "qmb229metr_coeff_write.h"
#include "qmb229metr_connection_lost.h"
#include "qmb229metr_ids.h"
#include "qmb229metr_runs.h"
#include "qmb229metr_state.h"
#include "qmb229settings/PREF_229_file.h"
#include "refpanel.h"

#include "qmb229log/log_writers.h"
#include "qmb229metrology/eeprom_layout.h"
#include "qmb229metrology/log_lines.h"
#include "uirt/uirt.h"

#include <cstring>

// Indexed by set number. It is what the table draws, edits and exports, and what a write packs.
CoeffSet coeffs[COEFF_SET_COUNT];

namespace {

constexpr int COEFF_LOG_LIST = 1;
// Codes are whole numbers; the derived values show five decimals.
constexpr int CODE_DECIMALS = 0;
constexpr int VALUE_DECIMALS = 5;

// A code grid (row - 2, column - 3) back into the table with a precision.
void FillCells(const double grid[COEFF_GRID_ROWS][COEFF_GRID_COLS], int decimals, bool editable) {
    for (int r = 0; r < COEFF_GRID_ROWS; ++r)
        for (int c = 0; c < COEFF_GRID_COLS; ++c) {
            // Grid row r, column c sits in table column c+3, row r+2, past the caption row and the
            // two caption columns; grid[0][0] is cell (3, 2).
            Point cell = MakePoint(c + 3, r + 2);
            SetTableCellAttribute(MANU_TAB, MANU_TAB_TABLE, cell, ATTR_CELL_TYPE, VAL_CELL_NUMERIC);
            SetTableCellAttribute(MANU_TAB, MANU_TAB_TABLE, cell, ATTR_PRECISION, decimals);
            // Only the code view is hot. Value cells are indicators, so derived values cannot be
            // typed over.
            SetTableCellAttribute(MANU_TAB, MANU_TAB_TABLE, cell, ATTR_CELL_MODE,
                                  editable ? VAL_HOT : VAL_INDICATOR);
            SetTableCellVal(MANU_TAB, MANU_TAB_TABLE, cell, grid[r][c]);
        }
}

// Captions are never edited: they go out with the workbook export as they are.
void LockCaptionCells() {
    // Row 1 across every column, then columns 1 and 2 of each grid row.
    for (int col = 1; col <= COEFF_GRID_COLS + 2; ++col)
        SetTableCellAttribute(MANU_TAB, MANU_TAB_TABLE, MakePoint(col, 1), ATTR_CELL_MODE,
                              VAL_INDICATOR);
    for (int row = 2; row <= COEFF_GRID_ROWS + 1; ++row)
        for (int col = 1; col <= 2; ++col)
            SetTableCellAttribute(MANU_TAB, MANU_TAB_TABLE, MakePoint(col, row), ATTR_CELL_MODE,
                                  VAL_INDICATOR);
}

void LogWithSerial(const char *format) {
    WRLINMES(COEFF_LOG_LIST, LOG_TIME, LineF(format, ModuleSerialText().c_str()));
}

}  // namespace

std::string ModuleSerialText() {
    // strnlen is bounded by the field size because a serial that fills every byte has no
    // terminator.
    return std::string(QMB229.serial, strnlen(QMB229.serial, sizeof QMB229.serial));
}

int ShownCoeffSet() {
    // Module type 0 always shows the 5.0 V set. Otherwise any refIndex other than the 2.5 V set
    // falls back to the 5.0 V set.
    if (ModuleType() == 0) return COEFF_SET_5V0;
    return DEFS.refIndex == COEFF_SET_2V5 ? COEFF_SET_2V5 : COEFF_SET_5V0;
}

int CoeffCodesShown() {
    int codes = 0;
    GetCtrlVal(MANU_TAB, MANU_TAB_CHECKBOX, &codes);
    // Any nonzero checkbox state becomes 1.
    return codes ? 1 : 0;
}

int ReadFabricCoeffs(int set) {
    int address = CoeffSetAddress(ModuleType(), set);
    if (address < 0) return -1;
    uint8_t bytes[COEFF_SET_BYTES];
    int res = ReadModuleEeprom(address, bytes, COEFF_SET_BYTES);
    // A failed read marks the note unknown, so the next write reads the set first; coeffs stays as
    // it was.
    if (res < 0) {
        NoteModuleSet(set, nullptr);
        return res;
    }
    NoteModuleSet(set, bytes);
    UnpackCoeffSet(bytes, &coeffs[set]);
    // What the module holds now is what the table shows: no calibration result is pending.
    CalibratedSets &= ~(1 << set);
    if (set == ShownCoeffSet()) DrawCFTable(set);
    return 0;
}

void DrawCFTable(int set) {
    // A set number out of range draws nothing.
    if (set < 0 || set >= COEFF_SET_COUNT) return;
    LockCaptionCells();
    double grid[COEFF_GRID_ROWS][COEFF_GRID_COLS];
    if (CoeffCodesShown()) {
        CoeffSetToCodeGrid(coeffs[set], grid);
        FillCells(grid, CODE_DECIMALS, true);
    } else {
        CoeffSetToValueGrid(coeffs[set], grid);
        FillCells(grid, VALUE_DECIMALS, false);
    }
}

QMB229_CTRL_CALLBACK(BBBBB) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT || RefusedDuringRun()) return 0;
    // Only the shown set is read. RefRead and the log line follow only a successful read.
    int res = ReadFabricCoeffs(ShownCoeffSet());
    if (res < 0) {
        WRLINMES(COEFF_LOG_LIST, LOG_TIME, "ERROR IN READING FROM QMB229 EEPROM");
        // FailureText checks the links first and names any that were lost above the module's error
        // text.
        MessagePopup("Ошибка ReadFabricCoeffs()", FailureText(res, ModuleErrorText(res)).c_str());
        return 0;
    }
    RefRead();
    LogWithSerial("READED FROM QMB229 EEPROM (S/N:%s)");
    return 0;
}

QMB229_CTRL_CALLBACK(WWRRT_FC) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT || RefusedDuringRun()) return 0;
    // The set shown is the set written: what the operator sees is what the module keeps. The
    // reconnect below reads both sets again, so every set a calibration changed goes too.
    if (WriteCoeffSetsShown(1 << ShownCoeffSet() | CalibratedSets.load(), COEFF_LOG_LIST) == 0)
        RESETT(2);
    return 0;
}

QMB229_CTRL_CALLBACK(MANUAL_CHANGE) {
    (void)control, (void)callbackData;
    // eventData1 and eventData2 carry the edited cell's row and column.
    if (event != EVENT_COMMIT || panel != MANU_TAB) return 0;
    const int row = eventData1, col = eventData2;
    const int set = ShownCoeffSet();
    double v = 0.0;
    int range = 0, channel = 0, isOffset = 0;
    // Cells outside the coefficient records, such as captions, are ignored without a redraw.
    if (CoeffCellToRecord(row, col, &range, &channel, &isOffset) != 0) return 0;
    if (RefusedDuringRun()) {
        // During a run the typed value is discarded by redrawing from coeffs.
        DrawCFTable(set);
        return 0;
    }
    if (!CoeffCodesShown()) {  // values are derived; only codes are edited
        DrawCFTable(set);
        return 0;
    }
    GetTableCellVal(MANU_TAB, MANU_TAB_TABLE, MakePoint(col, row), &v);
    CoeffChange change{};
    // On success `change` carries the old and new code for the log line. On refusal coeffs is
    // unchanged and the redraw puts the kept code back.
    if (EditCoeffCell(&coeffs[set], row, col, v, &change) != 0) {
        // A code the module cannot hold is refused; the cell shows the code kept.
        MessagePopup("Ошибка", "Код коэффициента должен быть целым числом от 0 до 16777215.");
        DrawCFTable(set);
        return 0;
    }
    WRLINMES(COEFF_LOG_LIST, LOG_TIME, CoeffChangeLine(change));
    DrawCFTable(set);
    return 0;
}
