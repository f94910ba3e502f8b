// Export of a grid through libxlsxwriter into a sibling temporary that replaces
// the destination only after the library has closed the workbook without error.
#include "workbook/workbook.h"

#include <cfloat>
#include <cmath>

#include <xlsxwriter.h>

#include "base/atomic_file.h"
#include "c_numeric_locale.h"
#include "number_text.h"

namespace workbook {

namespace {

bool fitsSinglePrecision(double value) {
    return std::isfinite(value) && std::fabs(value) <= static_cast<double>(FLT_MAX);
}

Result cellError(int row, int col, const std::string &what) {
    return {Status::CannotWrite, "cell " + cellName(row, col) + ": " + what};
}

// Checked before anything is written so a refused grid never reaches the library.
Result checkNumbers(const Grid &grid) {
    for (int row = 0; row < grid.rows(); ++row) {
        for (int col = 0; col < grid.cols(); ++col) {
            const Cell &cell = grid.at(row, col);
            if (cell.kind == CellKind::Number && !fitsSinglePrecision(cell.number)) {
                return cellError(
                    row, col, formatNumber(cell.number) + " cannot be stored in single precision");
            }
        }
    }
    return {};
}

Result writeCells(lxw_worksheet *sheet, const Grid &grid) {
    for (int row = 0; row < grid.rows(); ++row) {
        for (int col = 0; col < grid.cols(); ++col) {
            const Cell &cell = grid.at(row, col);
            lxw_error error = LXW_NO_ERROR;
            const auto sheetRow = static_cast<lxw_row_t>(row);
            const auto sheetCol = static_cast<lxw_col_t>(col);
            if (cell.kind == CellKind::Number) {
                // The table keeps single-precision values; store exactly those.
                const double single = static_cast<float>(cell.number);
                error = worksheet_write_number(sheet, sheetRow, sheetCol, single, nullptr);
            } else if (cell.kind == CellKind::Text) {
                error =
                    worksheet_write_string(sheet, sheetRow, sheetCol, cell.text.c_str(), nullptr);
            }
            if (error != LXW_NO_ERROR) return cellError(row, col, lxw_strerror(error));
        }
    }
    return {};
}

}  // namespace

Result writeXlsx(const std::string &path, const Grid &grid) {
    if (Result checked = checkNumbers(grid); !checked.ok()) return checked;

    base::AtomicFile temp(path);
    std::string error;
    if (!temp.create(&error)) return {Status::CannotWrite, error};

    CNumericLocale cNumeric;
    if (!cNumeric.active())
        return {Status::CannotWrite, "cannot switch number formatting to the C locale"};

    lxw_workbook *book = workbook_new(temp.temporaryPath().c_str());
    if (book == nullptr) return {Status::CannotWrite, "cannot start a workbook for " + path};
    Result written;
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    if (sheet == nullptr) {
        written = {Status::CannotWrite, "cannot add a worksheet"};
    } else {
        written = writeCells(sheet, grid);
    }
    // Closing also frees the workbook, so it runs even after a failed cell;
    // the temporary is discarded then.
    const lxw_error closed = workbook_close(book);
    if (!written.ok()) return written;
    if (closed != LXW_NO_ERROR) return {Status::CannotWrite, path + ": " + lxw_strerror(closed)};

    if (!temp.commit(&error)) return {Status::CannotWrite, error};
    return {};
}

}  // namespace workbook
