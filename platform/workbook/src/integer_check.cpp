/*
 * Finds the first cell in a region that is not a whole number within an inclusive range, and
 * reports where and why in text that names the cell.
 */
#include "workbook/workbook.h"

#include <cmath>

#include "number_text.h"

namespace workbook {

namespace {

CellProblem problem(int row, int col, CellFault fault, const std::string &what) {
    return {row, col, fault, "cell " + cellName(row, col) + " " + what};
}

// The kind is tested first, then wholeness, then range: with min 0 and max 10, 2.5 gives
// NotAnInteger and 11 gives OutOfRange.
std::optional<CellProblem> checkCell(const Cell &cell, int row, int col, std::int64_t min,
                                     std::int64_t max) {
    switch (cell.kind) {
    case CellKind::Empty: return problem(row, col, CellFault::Empty, "is empty");
    case CellKind::Text:
        return problem(row, col, CellFault::NotANumber,
                       "holds text \"" + cell.text + "\", not a number");
    case CellKind::Other:
        return problem(row, col, CellFault::NotANumber,
                       "holds \"" + cell.text + "\", not a number");
    case CellKind::Number: break;
    }
    const std::string shown = formatNumber(cell.number);
    // Infinities fail isfinite, and NaN fails the trunc comparison because it equals nothing.
    if (!std::isfinite(cell.number) || std::trunc(cell.number) != cell.number) {
        return problem(row, col, CellFault::NotAnInteger,
                       "holds " + shown + ", not a whole number");
    }
    if (cell.number < static_cast<double>(min) || cell.number > static_cast<double>(max)) {
        return problem(
            row, col, CellFault::OutOfRange,
            "holds " + shown + ", outside " + std::to_string(min) + ".." + std::to_string(max));
    }
    return std::nullopt;
}

}  // namespace

std::optional<CellProblem> checkIntegerCells(const Grid &grid, const Region &region,
                                             std::int64_t min, std::int64_t max) {
    // Region cells outside the grid are checked as this default cell and so are reported as Empty.
    static const Cell kEmpty;
    // Cells are visited row by row and the first problem ends the scan; a region with no rows or
    // columns yields nullopt.
    for (int row = region.top; row < region.top + region.rows; ++row) {
        for (int col = region.left; col < region.left + region.cols; ++col) {
            const bool inside = row >= 0 && row < grid.rows() && col >= 0 && col < grid.cols();
            if (auto found = checkCell(inside ? grid.at(row, col) : kEmpty, row, col, min, max))
                return found;
        }
    }
    return std::nullopt;
}

}  // namespace workbook
