/*
 * Converts between zero-based (row, column) pairs and A1-style names. Formatting builds the column
 * letters in bijective base 26, lowest first, and then reverses them. Parsing reads capital
 * letters and then digits, refusing lowercase, row 0 and anything past the largest sheet.
 */
#include "cell_reference.h"

#include <algorithm>

namespace workbook {

std::string formatCellReference(int row, int col) {
    if (row < 0 || col < 0) return "?";
    std::string letters;
    // Column 27 gives n = 28 and the letter 'B', then n = 1 and 'A', which reverses to "AB".
    for (int n = col + 1; n > 0; n = (n - 1) / 26) {
        letters += static_cast<char>('A' + (n - 1) % 26);
    }
    std::reverse(letters.begin(), letters.end());
    return letters + std::to_string(row + 1);
}

bool parseCellReference(std::string_view text, int &row, int &col) {
    std::size_t i = 0;
    long column = 0;
    for (; i < text.size() && text[i] >= 'A' && text[i] <= 'Z'; ++i) {
        column = column * 26 + (text[i] - 'A' + 1);
        if (column > kMaxSheetCols) return false;
    }
    if (i == 0 || i == text.size()) return false;
    long number = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        number = number * 10 + (text[i] - '0');
        if (number > kMaxSheetRows) return false;
    }
    if (number < 1) return false;
    row = static_cast<int>(number - 1);
    col = static_cast<int>(column - 1);
    return true;
}

}  // namespace workbook
