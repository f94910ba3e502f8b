// Export to .xlsx and import back: values, kinds, single precision, atomic replace.
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <QDir>

#include "base/testing/scratch_dir.h"
#include "workbook/workbook.h"

namespace workbook {
namespace {

using base::testing::ScratchDir;

constexpr int kRows = 17;  // the coefficient table region A1:J17
constexpr int kCols = 10;

// Labels in the first row and the first two columns, 24-bit codes elsewhere,
// with a few values that single precision cannot hold exactly.
Grid coefficientTable() {
    // Row 0 and columns A and B hold text. C2:J17 get 5848298 + row × 1000 + col (row 1, col 2
    // gives 5849300) before the overrides below.
    Grid grid(kRows, kCols);
    grid.setText(0, 0, "Канал");
    for (int col = 2; col < kCols; ++col)
        grid.setText(0, col, "±" + std::to_string(10 * (col - 1)) + " mV");
    for (int row = 1; row < kRows; ++row) {
        // (row + 1) / 2 pairs the rows: rows 1 and 2 are Channel 1, as Scale and then Offset, and
        // rows 15 and 16 are Channel 8.
        grid.setText(row, 0, "Channel " + std::to_string((row + 1) / 2));
        grid.setText(row, 1, row % 2 == 1 ? "Scale" : "Offset");
        for (int col = 2; col < kCols; ++col) grid.setNumber(row, col, 5848298 + row * 1000 + col);
    }
    grid.setNumber(1, 2, 0);
    grid.setNumber(1, 3, 16777215);  // largest 24-bit code: exact in single precision
    grid.setNumber(1, 4, 8388608);
    // As a float this is 1.2345679, so the import cannot return the extra digits.
    grid.setNumber(2, 2, 1.23456789);
    grid.setNumber(2, 3, -0.1);
    grid.setNumber(2, 4, 16777217);  // first integer single precision cannot hold
    // 3.0e38 is close to the float maximum of about 3.4e38, and 1.0e-30 is small but still a
    // normal float. Both fit in single precision.
    grid.setNumber(2, 5, 3.0e38);
    grid.setNumber(2, 6, 1.0e-30);
    grid.at(3, 2) = Cell{};                               // a gap stays a gap
    grid.at(3, 3) = Cell{CellKind::Other, 0, "picture"};  // nothing a sheet cell can hold
    return grid;
}

TEST(WorkbookRoundTrip, CoefficientTableComesBackInSinglePrecision) {
    ScratchDir dir;
    const std::string path = dir.file("coeffs.xlsx");
    const Grid written = coefficientTable();
    ASSERT_TRUE(writeXlsx(path, written).ok());

    Grid read;
    const Result result = readWorkbook(path, kRows, kCols, read);
    ASSERT_TRUE(result.ok()) << result.message();
    ASSERT_EQ(read.rows(), kRows);
    ASSERT_EQ(read.cols(), kCols);
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kCols; ++col) {
            const Cell &want = written.at(row, col);
            const Cell &got = read.at(row, col);
            SCOPED_TRACE(cellName(row, col));
            // An Other cell has nothing a sheet can store, so it must come back as an empty cell.
            if (want.kind == CellKind::Other) {
                EXPECT_EQ(got.kind, CellKind::Empty);
                continue;
            }
            ASSERT_EQ(got.kind, want.kind);
            if (want.kind == CellKind::Number) {
                // The writer prints 16 digits: exact for every single-precision value.
                EXPECT_EQ(static_cast<float>(got.number), static_cast<float>(want.number));
            }
            EXPECT_EQ(got.text, want.text);
        }
    }
    // The import returns the float-rounded value widened to double, not the double that was
    // written.
    EXPECT_NEAR(read.at(2, 2).number, 1.2345679, 1e-7);
    EXPECT_NE(read.at(2, 2).number, 1.23456789);
    // 16777217 lies halfway between two floats and rounds to the even one, 16777216.
    EXPECT_EQ(read.at(2, 4).number, 16777216.0);
    EXPECT_EQ(read.at(1, 3).number, 16777215.0);
}

TEST(WorkbookRoundTrip, RegionLargerOrSmallerThanTheSheet) {
    ScratchDir dir;
    const std::string path = dir.file("coeffs.xlsx");
    ASSERT_TRUE(writeXlsx(path, coefficientTable()).ok());

    Grid larger;
    // Three more rows and two more columns than were written are requested. The extra cells come
    // back empty.
    ASSERT_TRUE(readWorkbook(path, kRows + 3, kCols + 2, larger).ok());
    EXPECT_EQ(larger.at(kRows - 1, kCols - 1).kind, CellKind::Number);
    EXPECT_EQ(larger.at(kRows + 2, 0).kind, CellKind::Empty);
    EXPECT_EQ(larger.at(0, kCols + 1).kind, CellKind::Empty);

    Grid smaller;
    // A 2 × 3 region reads only A1:C2. C2 holds the overridden 0.
    ASSERT_TRUE(readWorkbook(path, 2, 3, smaller).ok());
    EXPECT_EQ(smaller.at(1, 2).number, 0.0);
    EXPECT_EQ(smaller.at(0, 0).text, "Канал");
}

TEST(WorkbookRoundTrip, ReplacesAnExistingFileAndLeavesNoTemporary) {
    ScratchDir dir;
    const std::string path = dir.file("coeffs.xlsx");
    Grid first(1, 1);
    first.setNumber(0, 0, 1);
    Grid second(1, 1);
    second.setNumber(0, 0, 2);
    ASSERT_TRUE(writeXlsx(path, first).ok());
    // The second write must replace the existing file rather than fail on it.
    ASSERT_TRUE(writeXlsx(path, second).ok());

    Grid read;
    ASSERT_TRUE(readWorkbook(path, 1, 1, read).ok());
    EXPECT_EQ(read.at(0, 0).number, 2.0);
    // Only the target remains, so neither write left a temporary behind.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"coeffs.xlsx"});
}

// Every refused export keeps the good file that was there and leaves nothing else.
TEST(WorkbookRoundTrip, FailedExportKeepsThePreviousFile) {
    ScratchDir dir;
    const std::string path = dir.file("coeffs.xlsx");
    // A plain file, used below as if it were a folder.
    ASSERT_TRUE(base::testing::writeFileText(dir.file("not_a_dir"), "x"));
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(dir.file("a_folder"))));
    Grid good(1, 1);
    good.setNumber(0, 0, 42);
    ASSERT_TRUE(writeXlsx(path, good).ok());
    // Kept so each refused export can be compared byte for byte against it.
    const std::string goodBytes = base::testing::readFileText(path);

    struct Case {
        const char *name;
        std::string target;
        Cell cell;
        const char *detailMentions;
    };
    // Four cases fail on the cell's value and four on the target path. Each expected detail names
    // the cell, the offending path part or the missing name. 1e39 is above the largest float, and
    // 40000 characters exceed the 32767 a cell holds.
    const Case cases[] = {
        {"not a number", path, {CellKind::Number, std::nan(""), {}}, "A1"},
        {"infinite", path, {CellKind::Number, HUGE_VAL, {}}, "A1"},
        {"beyond single precision", path, {CellKind::Number, 1e39, {}}, "A1"},
        {"text longer than a cell holds", path, {CellKind::Text, 0, std::string(40000, 'x')}, "A1"},
        {"folder that is a file",
         dir.file("not_a_dir/coeffs.xlsx"),
         {CellKind::Number, 1, {}},
         "not_a_dir"},
        {"missing folder", dir.file("nowhere/coeffs.xlsx"), {CellKind::Number, 1, {}}, "nowhere"},
        {"destination is a folder", dir.file("a_folder"), {CellKind::Number, 1, {}}, "a_folder"},
        {"no file name", dir.file(""), {CellKind::Number, 1, {}}, "no file name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid(1, 1);
        grid.at(0, 0) = c.cell;
        const Result result = writeXlsx(c.target, grid);
        EXPECT_EQ(result.status, Status::CannotWrite);
        EXPECT_NE(result.detail.find(c.detailMentions), std::string::npos) << result.detail;
        // The earlier good file stays byte-identical whatever the failure.
        EXPECT_EQ(base::testing::readFileText(path), goodBytes);
        // The folder holds exactly the three entries made above, so no failed attempt left a
        // partial or temporary file.
        EXPECT_EQ(dir.entries(),
                  (std::vector<std::string>{"a_folder", "coeffs.xlsx", "not_a_dir"}));
    }
}

}  // namespace
}  // namespace workbook
