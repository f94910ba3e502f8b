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

// Our message for a failed read or write.
std::string WorkbookFailureText(const workbook::Result &result);
// Our message for a cell of an import that is no code.
std::string CellProblemText(const workbook::CellProblem &problem);
