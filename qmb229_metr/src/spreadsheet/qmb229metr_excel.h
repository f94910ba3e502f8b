// Spreadsheet exchange of a table region: export to a new .xlsx workbook, import from an
// .xlsx or a legacy .xls workbook (told by the file's first bytes). The file work runs on a
// pool thread while the UI keeps processing events; one exchange at a time.
#pragma once

#include "workbook/workbook.h"

#include <string>

enum { EXCEL_DONE = 1, EXCEL_CANCELLED = 0, EXCEL_FAILED = -1, EXCEL_BUSY = -2 };

// The region (1-based top row and left column) as cells: numeric table cells as numbers,
// text cells as text, pictures and empty cells empty.
workbook::Grid TableRegionToGrid(int panel, int control, int top, int left, int height, int width);

// Asks for a file name ("Save file as...") and writes the region. EXCEL_DONE, EXCEL_CANCELLED,
// EXCEL_FAILED (the operator was told why; no file is left half written) or EXCEL_BUSY.
int GO_SAVE_TO_EXCEL(int panel, int control, int top, int left, int height, int width);

// Asks for a file ("Load file as...") and reads its top-left rows x cols cells into grid.
// Same results; on failure the operator was told why and grid holds nothing from the file.
int GO_READ_FROM_EXCEL(int rows, int cols, workbook::Grid *grid);

// The sample export: rows of a time and the values of 16 channels. Nothing in the station
// fills them yet; a program part that records samples exports them with GO_SAVE_DATA_TO_EXCEL.
constexpr int SAMPLE_CHANNELS = 16;
constexpr int SAMPLE_ROWS = 1000;
extern double MASSIVE[SAMPLE_ROWS][1 + SAMPLE_CHANNELS];
extern int SYZE;            // rows of MASSIVE in the last export
extern const char *M_HEAD;  // "Rec.Time"

// The export's cells: "Rec.Time", then "Channel j" and "Period j" for j = 1..16; below, per
// row the time, each value and its reciprocal (0 for a value 0), all in single precision.
workbook::Grid SampleRowsToGrid(const double (*rows)[1 + SAMPLE_CHANNELS], int count);

// Asks for a file name ("Save file as...") and writes the first `rows` rows of MASSIVE on a
// pool thread, returning at once: EXCEL_DONE (scheduled), EXCEL_CANCELLED or EXCEL_BUSY. A
// failed write is told to the operator by the thread.
int GO_SAVE_DATA_TO_EXCEL(int rows);

// An exchange (import, export or sample export) is under way.
bool SpreadsheetExchangeBusy();

// Our message for a failed read or write.
std::string WorkbookFailureText(const workbook::Result &result);
// Our message for a cell of an import that is no code.
std::string CellProblemText(const workbook::CellProblem &problem);
