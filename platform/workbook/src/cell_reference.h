// A1-style cell references as the sheet XML writes them.
#pragma once

#include <string>
#include <string_view>

namespace workbook {

// Largest sheet of the .xlsx format.
constexpr int kMaxSheetRows = 1048576;
constexpr int kMaxSheetCols = 16384;

// (0, 0) -> "A1". Negative positions give "?".
std::string formatCellReference(int row, int col);

// "C5" -> row 4, col 2. Only plain references ("$" or ranges are refused) within
// the largest sheet.
bool parseCellReference(std::string_view text, int &row, int &col);

}  // namespace workbook
