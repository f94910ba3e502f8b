/*
 * Keeps a fixed-size table of cells in one row-major vector, with setters that leave each cell
 * holding a single kind of value.
 */
#include "workbook/workbook.h"

#include <cassert>

#include "cell_reference.h"

namespace workbook {

// Negative sizes become 0, so the grid has no cells instead of a product of wrapped sizes.
Grid::Grid(int rows, int cols)
    : rows_(rows > 0 ? rows : 0),
      cols_(cols > 0 ? cols : 0),
      cells_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_)) {}

const Cell &Grid::at(int row, int col) const {
    // Bounds are checked only by assert, which NDEBUG builds drop, so callers such as
    // checkIntegerCells test indexes themselves.
    assert(row >= 0 && row < rows_ && col >= 0 && col < cols_);
    return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
                  static_cast<std::size_t>(col)];
}

Cell &Grid::at(int row, int col) {
    // Shares the const version's indexing and assertion.
    return const_cast<Cell &>(static_cast<const Grid &>(*this).at(row, col));
}

void Grid::setNumber(int row, int col, double value) {
    Cell &cell = at(row, col);
    cell.kind = CellKind::Number;
    cell.number = value;
    // Clearing the text keeps a Number cell from carrying an earlier string.
    cell.text.clear();
}

void Grid::setText(int row, int col, std::string text) {
    Cell &cell = at(row, col);
    cell.kind = CellKind::Text;
    cell.number = 0.0;
    cell.text = std::move(text);
}

std::string cellName(int row, int col) { return formatCellReference(row, col); }

}  // namespace workbook
