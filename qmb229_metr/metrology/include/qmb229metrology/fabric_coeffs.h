// The coefficient table: one set per reference voltage, 8 ranges x 8 channels,
// each record as codes plus the values shown for them.
#pragma once

#include <cstdint>

enum {
    COEFF_SET_2V5 = 0,  // coefficient set of the 2.5 V reference
    COEFF_SET_5V0 = 1,  // coefficient set of the 5.0 V reference
    COEFF_SET_COUNT = 2,
    METR_CHANNELS = 8,
    METR_RANGES = 8,
};

struct FabricCoeff {
    int32_t offsetCode;
    int32_t scaleCode;
    double scale;   // follows scaleCode
    double offset;  // mV, follows offsetCode
};

struct CoeffSet {
    FabricCoeff rec[METR_RANGES][METR_CHANNELS];  // [range][channel]
};

// The one way to change a record: stores the codes and recomputes the values
// (the same conversion for reading, hand edits, imports and calibration).
void SetCoeffCodes(FabricCoeff* rec, int range, int32_t scaleCode, int32_t offsetCode);

// Every record scale code 5848298, offset code 8388608 (gain 1, offset 0).
void SetIdentityCoeffs(CoeffSet* set);

// A stored code must fit 24 bits unsigned.
bool CoeffCodeValid(long long code);

// A number typed into a cell or read from a workbook becomes a code only when
// it is finite, integral and within 0..16777215. Returns 0, or -1 (code untouched).
int CoeffCodeFromNumber(double v, int32_t* code);

// Page-2 table: columns 3-10 are ranges 0-7; channel c has its scale in row
// 2c + 2 and its offset in row 2c + 3. Returns 0 for a coefficient cell, else -1.
int CoeffCellToRecord(int row, int col, int* range, int* channel, int* isOffset);
void CoeffRecordToCell(int range, int channel, int isOffset, int* row, int* col);

// Grid of the table's coefficient cells as numbers: [row - 2][col - 3].
enum { COEFF_GRID_ROWS = 16, COEFF_GRID_COLS = 8 };
void CoeffSetToCodeGrid(const CoeffSet& set, double grid[COEFF_GRID_ROWS][COEFF_GRID_COLS]);
void CoeffSetToValueGrid(const CoeffSet& set, double grid[COEFF_GRID_ROWS][COEFF_GRID_COLS]);

// Applies a grid of codes all or none: every cell must pass CoeffCodeFromNumber
// (NaN stands for a non-numeric cell). On failure *set is unchanged and the
// first bad cell's table row and column are returned through badRow/badCol.
int ApplyCodeGrid(CoeffSet* set, const double grid[COEFF_GRID_ROWS][COEFF_GRID_COLS], int* badRow,
                  int* badCol);

// One changed code, for the "Changed" log lines after an import or a run.
struct CoeffChange {
    int range;
    int channel;
    int isOffset;
    int32_t oldCode;
    int32_t newCode;
};
enum { COEFF_MAX_CHANGES = METR_RANGES * METR_CHANNELS * 2 };

// A committed edit of table cell (row, col) with number v: stores the code
// and recomputes the values. Returns 0 with *change filled, -1 when the cell
// holds no coefficient, -2 when v is no valid code (nothing changed).
int EditCoeffCell(CoeffSet* set, int row, int col, double v, CoeffChange* change);

// Lists the codes that differ, range by range, channel by channel, scale before offset.
int DiffCoeffSets(const CoeffSet& before, const CoeffSet& after,
                  CoeffChange changes[COEFF_MAX_CHANGES]);
