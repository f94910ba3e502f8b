/*
 * Reads a workbook into a grid of the given size, choosing the reader by content, and leaves the
 * grid blank at that size on any failure.
 */
#include "workbook/workbook.h"

#include "workbook_kind.h"
#include "xls_reader.h"
#include "xlsx_reader.h"

namespace workbook {

Result readWorkbook(const std::string &path, int rows, int cols, Grid &grid) {
    grid = Grid(rows, cols);
    WorkbookKind kind = WorkbookKind::Xlsx;
    std::uint64_t size = 0;
    Result result = detectWorkbookKind(path, kind, size);
    if (result.ok()) {
        // Only the .xls reader takes the size that detection already measured.
        result = kind == WorkbookKind::Xlsx ? readXlsx(path, grid) : readXls(path, size, grid);
    }
    // Never hand out half a table.
    if (!result.ok()) grid = Grid(rows, cols);
    return result;
}

}  // namespace workbook
