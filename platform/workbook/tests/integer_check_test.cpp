// Whole-region validation of an import: every cell a whole number in range.
#include <limits>

#include <gtest/gtest.h>

#include "workbook/workbook.h"

namespace workbook {
namespace {

// This is the largest 24-bit code, 2^24 − 1, and every check here uses 0..kMaxCode as the allowed
// range.
constexpr std::int64_t kMaxCode = 16777215;

// Codes in rows 1.. and columns 2.., labels around them, as the coefficient table.
Grid validCodes() {
    // In this 3 × 4 grid the numbers fill C2:D3. A1 and A2 hold labels, and column B is left
    // empty.
    Grid grid(3, 4);
    grid.setText(0, 0, "label");
    grid.setText(1, 0, "Scale");
    grid.setNumber(1, 2, 0);
    grid.setNumber(1, 3, kMaxCode);
    grid.setNumber(2, 2, 8388608);
    grid.setNumber(2, 3, 5848298);
    return grid;
}

// The fields are first row 1, first column 2, two rows and two columns, which is C2:D3, exactly
// the numeric block of validCodes().
const Region kCodes{1, 2, 2, 2};

TEST(IntegerCheck, AcceptsWholeNumbersInRangeAndIgnoresCellsOutsideTheRegion) {
    // The labels in column A lie outside the region, so their text raises no fault.
    EXPECT_FALSE(checkIntegerCells(validCodes(), kCodes, 0, kMaxCode).has_value());
}

TEST(IntegerCheck, NamesTheFirstBadCell) {
    struct Case {
        const char *name;
        Cell cell;
        CellFault fault;
        const char *message;
    };
    // Messages name the cell as D3. 1.5 and infinity fail the whole-number test. -1 and 16777216
    // are whole numbers that lie outside 0..16777215.
    const Case cases[] = {
        {"empty", {}, CellFault::Empty, "cell D3 is empty"},
        {"text",
         {CellKind::Text, 0, "abc"},
         CellFault::NotANumber,
         "cell D3 holds text \"abc\", not a number"},
        {"boolean",
         {CellKind::Other, 0, "TRUE"},
         CellFault::NotANumber,
         "cell D3 holds \"TRUE\", not a number"},
        {"fraction",
         {CellKind::Number, 1.5, {}},
         CellFault::NotAnInteger,
         "cell D3 holds 1.5, not a whole number"},
        {"negative",
         {CellKind::Number, -1, {}},
         CellFault::OutOfRange,
         "cell D3 holds -1, outside 0..16777215"},
        {"above 24 bits",
         {CellKind::Number, 16777216, {}},
         CellFault::OutOfRange,
         "cell D3 holds 16777216, outside 0..16777215"},
        {"infinite",
         {CellKind::Number, std::numeric_limits<double>::infinity(), {}},
         CellFault::NotAnInteger,
         "cell D3 holds inf, not a whole number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid = validCodes();
        // D3 (row 2, col 3) is the last cell in reading order, so the three valid cells before it
        // pass and the report must land on it.
        grid.at(2, 3) = c.cell;
        const auto problem = checkIntegerCells(grid, kCodes, 0, kMaxCode);
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->row, 2);
        EXPECT_EQ(problem->col, 3);
        EXPECT_EQ(problem->fault, c.fault);
        EXPECT_EQ(problem->message, c.message);
    }
}

TEST(IntegerCheck, ReportsCellsInReadingOrderAndRegionBeyondTheGridAsEmpty) {
    Grid grid = validCodes();
    // This makes two faults, at C3 and at D2. D2 is in row 1 and so comes first when scanning row
    // by row, even though its column is later.
    grid.setNumber(2, 2, 0.5);
    grid.setText(1, 3, "x");
    const auto first = checkIntegerCells(grid, kCodes, 0, kMaxCode);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(cellName(first->row, first->col), "D2");

    // A region three rows tall starting at row 1 reaches row 3, past the three-row grid. Its first
    // cell there, C4, is reported as empty.
    const auto beyond = checkIntegerCells(validCodes(), {1, 2, 3, 2}, 0, kMaxCode);
    ASSERT_TRUE(beyond.has_value());
    EXPECT_EQ(beyond->fault, CellFault::Empty);
    EXPECT_EQ(cellName(beyond->row, beyond->col), "C4");
}

}  // namespace
}  // namespace workbook
