// Spreadsheet exchange of a rectangular table: write it as an .xlsx workbook,
// read it back from an .xlsx or a legacy .xls workbook.
//
// Rows and columns are counted from 0 here; cell (0, 0) is sheet cell A1.
// The calls keep no state between them, so different threads may read and
// write different files at the same time.
//
// Typical import of a code table (sheet A1:J17, codes in C2:J17), checked
// whole before any of it is applied:
//   workbook::Grid grid;
//   const workbook::Result read = workbook::readWorkbook(path, 17, 10, grid);
//   if (!read.ok()) { report(read.message()); return; }
//   if (auto bad = workbook::checkIntegerCells(grid, {1, 2, 16, 8}, 0, 0xFFFFFF)) {
//       report(bad->message); return;
//   }
//   ...apply every cell...
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace workbook {

enum class Status {
    Ok,
    CannotOpen,    // the file is missing or cannot be read
    NotAWorkbook,  // neither an .xlsx nor an .xls workbook, or one without a worksheet
    Damaged,       // a workbook whose content is truncated or corrupt
    TooLarge,      // a part of the workbook is larger than kMaxPartBytes
    Unsupported,   // a workbook variant we cannot read (encrypted, chart sheet first)
    CannotWrite,   // the export could not be made or stored; the old file is untouched
};

// Short English text of a status, e.g. "not a workbook".
const char *statusText(Status status);

struct Result {
    Status status = Status::Ok;
    // What exactly failed: the part, the cell, the library's or the system's
    // text. Read failures name the file only when it cannot be opened; write
    // failures name the file or folder.
    std::string detail;

    bool ok() const { return status == Status::Ok; }
    // statusText() and the detail, ready for a message box.
    std::string message() const;
};

// Largest part read: an entry of an .xlsx archive or a whole .xls file.
// Guards against archives that inflate to gigabytes.
constexpr std::size_t kMaxPartBytes = std::size_t{32} << 20;

enum class CellKind {
    Empty,
    Number,
    Text,
    Other,  // boolean, error value, date, or a value that does not parse; text shows it
};

struct Cell {
    CellKind kind = CellKind::Empty;
    double number = 0.0;  // when kind == Number
    std::string text;     // UTF-8; when kind is Text or Other
};

class Grid {
public:
    Grid() = default;
    Grid(int rows, int cols);  // all cells empty; negative sizes count as 0

    int rows() const { return rows_; }
    int cols() const { return cols_; }

    // Precondition: 0 <= row < rows(), 0 <= col < cols().
    const Cell &at(int row, int col) const;
    Cell &at(int row, int col);

    void setNumber(int row, int col, double value);
    void setText(int row, int col, std::string text);

private:
    int rows_ = 0;
    int cols_ = 0;
    std::vector<Cell> cells_;
};

// Sheet name of a cell: (0, 0) -> "A1", (16, 9) -> "J17".
std::string cellName(int row, int col);

// Writes the grid to the first sheet of a new .xlsx workbook at path.
// Numbers are stored in single precision, text as text; Empty and Other cells
// stay empty. Non-finite numbers and numbers beyond single precision are
// refused (CannotWrite, naming the cell) rather than written as a corrupt cell.
// The file is replaced atomically: on any failure the previous file at path,
// if any, is left as it was and no partial file remains. Numbers are written
// with a decimal point whatever LC_NUMERIC says: the calling thread runs under
// the "C" numeric locale for the call only, other threads are not touched.
Result writeXlsx(const std::string &path, const Grid &grid);

// Reads the top-left rows x cols cells of the first sheet of the workbook at
// path into grid (resized to rows x cols; cells beyond the sheet are Empty).
// The format is told by the file's first bytes, not by its name. On failure
// grid holds no cells from the file.
Result readWorkbook(const std::string &path, int rows, int cols, Grid &grid);

// A rectangle of cells, 0-based.
struct Region {
    int top = 0;
    int left = 0;
    int rows = 0;
    int cols = 0;
};

enum class CellFault {
    Empty,
    NotANumber,    // text or another non-numeric value
    NotAnInteger,  // a number with a fractional part
    OutOfRange,    // a whole number outside [min, max]
};

struct CellProblem {
    int row = 0;
    int col = 0;
    CellFault fault = CellFault::Empty;
    std::string message;  // e.g. "cell C5 holds 1.5, not a whole number"
};

// The first cell of the region (row by row) that is not a whole number in
// [min, max], or nothing when every cell is one. Cells of the region outside
// the grid count as empty. Lets a caller validate an import whole before
// applying any of it.
std::optional<CellProblem> checkIntegerCells(const Grid &grid, const Region &region,
                                             std::int64_t min, std::int64_t max);

}  // namespace workbook
