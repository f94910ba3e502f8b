/*
 * Reads the first worksheet of an .xls file through freexl into a grid that is already sized.
 * Before freexl opens the file, a size limit and a check of the compound-file directory refuse
 * oversized files and bad entry name lengths. XlsHandle owns the freexl handle, so every early
 * return closes it. Cells are copied up to the smaller of the sheet's and the grid's dimensions,
 * and the first unreadable cell fails the whole read, leaving the cells stored before it in place.
 */
#include "xls_freexl.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <freexl.h>

#include "compound_file_check.h"

namespace workbook {

namespace {

// Closes the freexl handle on every way out.
class XlsHandle {
public:
    XlsHandle() = default;
    ~XlsHandle() {
        if (handle_ != nullptr) freexl_close(handle_);
    }
    XlsHandle(const XlsHandle &) = delete;
    XlsHandle &operator=(const XlsHandle &) = delete;

    const void *get() const { return handle_; }
    // Gives freexl_open the address of the member to fill; the destructor closes the handle if it
    // is not null.
    const void **out() { return &handle_; }

private:
    const void *handle_ = nullptr;
};

// Maps freexl's open error codes to statuses, and any code not listed counts as Damaged.
Result openFailure(const std::string &path, int code) {
    const std::string where = "freexl error " + std::to_string(code);
    switch (code) {
    case FREEXL_FILE_NOT_FOUND: return {Status::CannotOpen, path + ": " + where};
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return {Status::NotAWorkbook, "a compound document without a workbook stream"};
    case FREEXL_INSUFFICIENT_MEMORY: return {Status::TooLarge, where};
    default: return {Status::Damaged, where};
    }
}

Result checkBeforeFreexl(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // The directory check needs the whole file in memory. A file that cannot be opened yields no
    // bytes, and the check then reports a bad header.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return {Status::CannotOpen, path + ": read error"};
    return checkCompoundFileDirectory(bytes);
}

Result cellFailure(int row, int col, int code) {
    return {Status::Damaged, "cell " + cellName(row, col) + " cannot be read (freexl error " +
                                 std::to_string(code) + ")"};
}

void storeCell(const FreeXL_CellValue &value, Cell &cell) {
    switch (value.type) {
    case FREEXL_CELL_INT:  // integers come from RK and MULRK records
        cell.kind = CellKind::Number;
        cell.number = value.value.int_value;
        break;
    case FREEXL_CELL_DOUBLE:
        cell.kind = CellKind::Number;
        cell.number = value.value.double_value;
        break;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        cell.kind = CellKind::Text;
        // A null text pointer is stored as an empty string.
        cell.text = value.value.text_value != nullptr ? value.value.text_value : "";
        break;
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        // Dates and times keep freexl's text as kind Other, which the integer check reports as not
        // a number.
        cell.kind = CellKind::Other;
        cell.text = value.value.text_value != nullptr ? value.value.text_value : "";
        break;
    // Any other type leaves the cell Empty.
    default: cell.kind = CellKind::Empty; break;
    }
}

}  // namespace

Result readXlsWithFreexl(const std::string &path, std::uint64_t fileSize, Grid &grid) {
    // freexl loads the whole workbook into memory.
    if (fileSize > kMaxPartBytes) {
        return {Status::TooLarge, "the file has " + std::to_string(fileSize) + " bytes"};
    }
    // Runs before freexl_open, so a file with a bad directory never reaches freexl.
    if (Result checked = checkBeforeFreexl(path); !checked.ok()) return checked;
    XlsHandle xls;
    if (const int opened = freexl_open(path.c_str(), xls.out()); opened != FREEXL_OK) {
        return openFailure(path, opened);
    }
    unsigned int info = 0;
    if (freexl_get_info(xls.get(), FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED) {
        return {Status::Unsupported, "the workbook is password-protected"};
    }
    // info is reused, and the sheet count replaces the password answer.
    if (freexl_get_info(xls.get(), FREEXL_BIFF_SHEET_COUNT, &info) != FREEXL_OK || info == 0) {
        return {Status::NotAWorkbook, "the workbook holds no worksheet"};
    }
    // Only the first worksheet, index 0, is read.
    if (const int selected = freexl_select_active_worksheet(xls.get(), 0); selected != FREEXL_OK) {
        return {Status::Damaged, "the first worksheet is unreadable (freexl error " +
                                     std::to_string(selected) + ")"};
    }
    unsigned int sheetRows = 0;
    unsigned short sheetCols = 0;
    if (const int sized = freexl_worksheet_dimensions(xls.get(), &sheetRows, &sheetCols);
        sized != FREEXL_OK) {
        return {Status::Damaged,
                "the sheet size is unreadable (freexl error " + std::to_string(sized) + ")"};
    }
    // Clamps to the grid: a 1000-row sheet read into a 50-row grid reads rows 0 to 49, and grid
    // cells beyond the sheet stay empty.
    const int rows =
        static_cast<int>(std::min<unsigned int>(sheetRows, static_cast<unsigned int>(grid.rows())));
    const int cols = std::min<int>(sheetCols, grid.cols());
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            FreeXL_CellValue value{};
            const int got = freexl_get_cell_value(xls.get(), static_cast<unsigned int>(row),
                                                  static_cast<unsigned short>(col), &value);
            // The first failing cell ends the read with its name and freexl's code.
            if (got != FREEXL_OK) return cellFailure(row, col, got);
            storeCell(value, grid.at(row, col));
        }
    }
    return {};
}

}  // namespace workbook
