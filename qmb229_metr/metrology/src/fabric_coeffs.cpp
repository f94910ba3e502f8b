/*
 * Keeps each coefficient record's codes and derived values in step, maps records to and from the
 * editing table, and applies edits and imports. SetCoeffCodes is where codes are written and scale
 * and offset recomputed, and every writer here goes through it. Grids hold two rows per channel
 * (scale, then offset) and one column per range. ApplyCodeGrid and EditCoeffCell validate before
 * writing anything, and DiffCoeffSets lists the codes that differ.
 */
#include "qmb229metrology/fabric_coeffs.h"

#include <cmath>

#include "qmb229metrology/coeff_codes.h"

// Writing codes only through this function keeps scale and offset consistent with scaleCode and
// offsetCode.
void SetCoeffCodes(FabricCoeff* rec, int range, int32_t scaleCode, int32_t offsetCode) {
    rec->scaleCode = scaleCode;
    rec->offsetCode = offsetCode;
    rec->scale = coeff_scale_of_code(scaleCode);
    rec->offset = coeff_offset_of_code(offsetCode, range);
}

// The identity set has scale code COEFF_SCALE_UNIT and offset code COEFF_CODE_MID in every record.
void SetIdentityCoeffs(CoeffSet* set) {
    for (int r = 0; r < METR_RANGES; ++r)
        for (int c = 0; c < METR_CHANNELS; ++c)
            SetCoeffCodes(&set->rec[r][c], r, COEFF_SCALE_UNIT, COEFF_CODE_MID);
}

bool CoeffCodeValid(long long code) { return code >= 0 && code <= COEFF_CODE_MAX; }

// Accepts only finite whole numbers from 0 to COEFF_CODE_MAX. Values such as 12.5, -1 or NaN
// return -1 and leave *code untouched.
int CoeffCodeFromNumber(double v, int32_t* code) {
    if (!std::isfinite(v) || v != std::trunc(v) || v < 0.0 || v > double(COEFF_CODE_MAX)) return -1;
    *code = int32_t(v);
    return 0;
}

// Table cells: rows 2-17 hold channels, two rows each (even for scale, odd for offset), and
// columns 3-10 hold ranges. For example, row 7, column 5 is range 2, channel 2, offset.
int CoeffCellToRecord(int row, int col, int* range, int* channel, int* isOffset) {
    if (row < 2 || row > 17 || col < 3 || col > 10) return -1;
    *range = col - 3;
    *channel = row / 2 - 1;
    *isOffset = row % 2;
    return 0;
}

// Inverse of CoeffCellToRecord: range 2, channel 2, offset gives row 7, column 5.
void CoeffRecordToCell(int range, int channel, int isOffset, int* row, int* col) {
    *row = 2 * channel + 2 + (isOffset ? 1 : 0);
    *col = range + 3;
}

namespace {
// Grid rows are 2c for scale and 2c+1 for offset, with the range as the column. The grid is the
// table shifted by two rows and three columns.
template <typename CellOf>
void FillGrid(const CoeffSet& set, double grid[COEFF_GRID_ROWS][COEFF_GRID_COLS], CellOf cellOf) {
    for (int r = 0; r < METR_RANGES; ++r)
        for (int c = 0; c < METR_CHANNELS; ++c) {
            grid[2 * c][r] = cellOf(set.rec[r][c], false);
            grid[2 * c + 1][r] = cellOf(set.rec[r][c], true);
        }
}
}  // namespace

void CoeffSetToCodeGrid(const CoeffSet& set, double grid[COEFF_GRID_ROWS][COEFF_GRID_COLS]) {
    FillGrid(set, grid, [](const FabricCoeff& rec, bool isOffset) {
        return double(isOffset ? rec.offsetCode : rec.scaleCode);
    });
}

void CoeffSetToValueGrid(const CoeffSet& set, double grid[COEFF_GRID_ROWS][COEFF_GRID_COLS]) {
    FillGrid(set, grid, [](const FabricCoeff& rec, bool isOffset) {
        return isOffset ? rec.offset : rec.scale;
    });
}

int ApplyCodeGrid(CoeffSet* set, const double grid[COEFF_GRID_ROWS][COEFF_GRID_COLS], int* badRow,
                  int* badCol) {
    // Works on a copy so that a bad cell leaves the whole set unchanged.
    CoeffSet next = *set;
    for (int r = 0; r < METR_RANGES; ++r)
        for (int c = 0; c < METR_CHANNELS; ++c) {
            int32_t scale = 0, offset = 0;
            int bad = -1;
            if (CoeffCodeFromNumber(grid[2 * c][r], &scale) != 0)
                bad = 0;
            else if (CoeffCodeFromNumber(grid[2 * c + 1][r], &offset) != 0)
                bad = 1;
            // Reports the first bad cell in range-then-channel order, scale before offset, in
            // table coordinates. Either pointer may be null.
            if (bad >= 0) {
                int row = 0, col = 0;
                CoeffRecordToCell(r, c, bad, &row, &col);
                if (badRow) *badRow = row;
                if (badCol) *badCol = col;
                return -1;
            }
            SetCoeffCodes(&next.rec[r][c], r, scale, offset);
        }
    *set = next;
    return 0;
}

// At most two entries per record, ordered by range, then channel, then scale before offset. Up to
// 2·METR_RANGES·METR_CHANNELS entries can be written, and the array is not bounds-checked here.
int DiffCoeffSets(const CoeffSet& before, const CoeffSet& after,
                  CoeffChange changes[COEFF_MAX_CHANGES]) {
    int n = 0;
    for (int r = 0; r < METR_RANGES; ++r)
        for (int c = 0; c < METR_CHANNELS; ++c) {
            const FabricCoeff& a = before.rec[r][c];
            const FabricCoeff& b = after.rec[r][c];
            if (a.scaleCode != b.scaleCode) changes[n++] = {r, c, 0, a.scaleCode, b.scaleCode};
            if (a.offsetCode != b.offsetCode) changes[n++] = {r, c, 1, a.offsetCode, b.offsetCode};
        }
    return n;
}

// Returns -1 for a cell outside the table and -2 for a value that is not a valid code; in both
// cases the record is unchanged. On success the other code of the record is kept, and change
// receives the old and new codes.
int EditCoeffCell(CoeffSet* set, int row, int col, double v, CoeffChange* change) {
    int range = 0, channel = 0, isOffset = 0;
    if (CoeffCellToRecord(row, col, &range, &channel, &isOffset) != 0) return -1;
    int32_t code = 0;
    if (CoeffCodeFromNumber(v, &code) != 0) return -2;
    FabricCoeff& rec = set->rec[range][channel];
    int32_t old = isOffset ? rec.offsetCode : rec.scaleCode;
    if (isOffset)
        SetCoeffCodes(&rec, range, rec.scaleCode, code);
    else
        SetCoeffCodes(&rec, range, code, rec.offsetCode);
    if (change) *change = CoeffChange{range, channel, isOffset, old, code};
    return 0;
}
