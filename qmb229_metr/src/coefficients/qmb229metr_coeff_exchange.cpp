// Save and Load of page 2: the coefficient table as a workbook (region A1:J17). An import
// is checked whole and goes into the set shown all or none, so "Write" stores what the
// table shows.
#include "qmb229metr_callbacks.h"
#include "qmb229metr_coeffs.h"
#include "qmb229metr_excel.h"
#include "qmb229metr_ids.h"
#include "qmb229metr_runs.h"
#include "qmb229metr_state.h"

#include "qmb229log/log_writers.h"
#include "qmb229metrology/log_lines.h"
#include "uirt/uirt.h"

namespace {

constexpr int COEFF_LOG_LIST = 1;
constexpr int REGION_ROWS = 17;
constexpr int REGION_COLS = 10;
// The coefficient cells within the region, 0-based: rows 2-17, columns C-J.
const workbook::Region kCodeCells{1, 2, COEFF_GRID_ROWS, COEFF_GRID_COLS};

const char *const kImportTitle = "Warning";

}  // namespace

QMB229_CTRL_CALLBACK(SAVE_TO_EXCEL) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    // The exchange is of codes: the value view is for reading only.
    if (event != EVENT_COMMIT || !CoeffCodesShown() || RefusedDuringRun()) return 0;
    int res = GO_SAVE_TO_EXCEL(MANU_TAB, MANU_TAB_TABLE, 1, 1, REGION_ROWS, REGION_COLS);
    if (res == EXCEL_DONE)
        WRLINMES(COEFF_LOG_LIST, 0, "WRITED TO EXCEL");
    else if (res == EXCEL_FAILED)
        WRLINMES(COEFF_LOG_LIST, 0, "ERROR IN WRITING TO EXCEL");
    return 0;
}

QMB229_CTRL_CALLBACK(LOAD_FROM_EXCEL__MAIN) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    // The exchange is of codes: the value view is for reading only.
    if (event != EVENT_COMMIT || !CoeffCodesShown() || RefusedDuringRun()) return 0;
    workbook::Grid grid;
    int res = GO_READ_FROM_EXCEL(REGION_ROWS, REGION_COLS, &grid);
    if (res == EXCEL_CANCELLED || res == EXCEL_BUSY) return 0;
    if (res != EXCEL_DONE) {
        WRLINMES(COEFF_LOG_LIST, 0, "ERROR IN READING");
        return 0;
    }
    if (auto bad = workbook::checkIntegerCells(grid, kCodeCells, 0, 0xFFFFFF)) {
        MessagePopup(kImportTitle, (CellProblemText(*bad) + "\nТаблица не изменена.").c_str());
        WRLINMES(COEFF_LOG_LIST, 0, "ERROR IN READING");
        return 0;
    }
    double codes[COEFF_GRID_ROWS][COEFF_GRID_COLS];
    for (int r = 0; r < COEFF_GRID_ROWS; ++r)
        for (int c = 0; c < COEFF_GRID_COLS; ++c)
            codes[r][c] = grid.at(kCodeCells.top + r, kCodeCells.left + c).number;
    const int set = ShownCoeffSet();
    const CoeffSet before = coeffs[set];
    int badRow = 0, badCol = 0;
    if (ApplyCodeGrid(&coeffs[set], codes, &badRow, &badCol) != 0) {
        WRLINMES(COEFF_LOG_LIST, 0, "ERROR IN READING");
        return 0;
    }
    CoeffChange changes[COEFF_MAX_CHANGES];
    int n = DiffCoeffSets(before, coeffs[set], changes);
    for (int i = 0; i < n; ++i) WRLINMES(COEFF_LOG_LIST, LOG_TIME, CoeffChangeLine(changes[i]));
    DrawCFTable(set);
    WRLINMES(COEFF_LOG_LIST, 0, "READED FROM EXCEL");
    return 0;
}
