// Legacy .xls import through a BIFF8 file made by our own generator.
#include <string>

#include <gtest/gtest.h>

#include "base/little_endian.h"
#include "base/testing/scratch_dir.h"
#include "biff8_fixture.h"
#include "workbook/workbook.h"

namespace workbook {
namespace {

using base::testing::ScratchDir;
using test::Biff8Workbook;
using test::compoundFile;

TEST(XlsRead, IntegerAndFloatingCellsAllReadAsNumbers) {
    Biff8Workbook book;
    book.text(0, 0, "Scale");
    book.rkInteger(1, 0, 5848298);
    book.rkInteger(1, 1, 0);
    book.rkInteger(1, 2, -7);
    // One MULRK record fills A3:C3, starting at column 0.
    book.mulrkIntegers(2, 0, {8388608, 16777215, 1});
    // A value with a fractional part, stored as a full double in a NUMBER record.
    book.number(3, 0, 1.2345678806304932);
    book.number(3, 1, 16777215.0);
    book.rkHundredths(3, 2, 150);  // 1.5, stored as hundredths
    ScratchDir dir;
    // The name says nothing: the reader goes by content.
    const std::string path = dir.file("old_bench_export.dat");
    ASSERT_TRUE(base::testing::writeFileText(path, compoundFile("Workbook", book.stream())));

    Grid grid;
    // The 5 × 4 request is one row and one column larger than the cells written, so padding is
    // checked as well.
    const Result result = readWorkbook(path, 5, 4, grid);
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(grid.at(0, 0).kind, CellKind::Text);
    EXPECT_EQ(grid.at(0, 0).text, "Scale");

    struct Expect {
        int row, col;
        double value;
    };
    const Expect numbers[] = {
        {1, 0, 5848298},
        {1, 1, 0},
        {1, 2, -7},
        {2, 0, 8388608},
        {2, 1, 16777215},
        {2, 2, 1},
        {3, 0, 1.2345678806304932},
        {3, 1, 16777215},
        {3, 2, 1.5},
    };
    for (const Expect &e : numbers) {
        SCOPED_TRACE(cellName(e.row, e.col));
        EXPECT_EQ(grid.at(e.row, e.col).kind, CellKind::Number);
        EXPECT_EQ(grid.at(e.row, e.col).number, e.value);
    }
    EXPECT_EQ(grid.at(0, 1).kind, CellKind::Empty);  // inside the sheet, never written
    EXPECT_EQ(grid.at(1, 3).kind, CellKind::Empty);
    EXPECT_EQ(grid.at(4, 0).kind, CellKind::Empty);  // beyond the sheet
}

TEST(XlsRead, FullCoefficientTableOfIntegers) {
    Biff8Workbook book;
    // Each of rows 1 to 16 gets one MULRK record for columns C to J with 8388608 + row × 100 +
    // col. The last cell, row 16 col 9, is 8390217.
    for (std::uint16_t row = 1; row < 17; ++row) {
        std::vector<std::int32_t> codes;
        for (int col = 2; col < 10; ++col) codes.push_back(8388608 + row * 100 + col);
        book.mulrkIntegers(row, 2, codes);
    }
    ScratchDir dir;
    const std::string path = dir.file("coeffs.xls");
    ASSERT_TRUE(base::testing::writeFileText(path, compoundFile("Workbook", book.stream())));

    Grid grid;
    ASSERT_TRUE(readWorkbook(path, 17, 10, grid).ok());
    // The region {1, 2, 16, 8} is C2:J17, the whole code block.
    EXPECT_FALSE(checkIntegerCells(grid, {1, 2, 16, 8}, 0, 16777215).has_value());
    EXPECT_EQ(grid.at(16, 9).number, 8388608 + 1600 + 9);
}

// Reads the little-endian 32-bit word at a byte offset into the compound file.
std::uint32_t le32(const std::string &bytes, std::size_t at) {
    return base::unpackLe32(reinterpret_cast<const std::uint8_t *>(bytes.data()) + at);
}

// Takes the bytes by value and returns a copy with width bytes at that offset overwritten, so each
// case damages its own copy.
std::string patched(std::string bytes, std::size_t at, std::uint32_t value, int width) {
    base::packLe(reinterpret_cast<std::uint8_t *>(&bytes[at]), value, width);
    return bytes;
}

TEST(XlsRead, CompoundFilesThatAreNoWorkbook) {
    Biff8Workbook book;
    book.rkInteger(0, 0, 1);
    const std::string good = compoundFile("Workbook", book.stream());
    // Offset 48 of the compound-file header holds the first directory sector. With 512-byte
    // sectors, sector n starts at byte (n + 1) × 512, after the header.
    const std::uint32_t directorySector = le32(good, 48);
    const std::size_t directoryAt = (directorySector + 1) * 512;
    // Byte 512 is sector 0. The looping case patches the FAT entry of the directory sector here.
    const std::size_t fatAt = 512;
    struct Case {
        const char *name;
        std::string bytes;
        Status status;
    };
    // Each case starts from the same valid one-cell file. The damage is a cut at 700 bytes inside
    // sector 0, garbage after the signature, or a name length at byte 64 of the second 128-byte
    // directory entry. It can also be a FAT entry that points the directory sector at itself, or a
    // directory sector of 4000, far beyond the file.
    const Case cases[] = {
        {"a document without a workbook stream", compoundFile("WordDocument", book.stream()),
         Status::NotAWorkbook},
        {"cut after the header", good.substr(0, 700), Status::Damaged},
        {"signature followed by garbage", good.substr(0, 8) + std::string(4096, '\x5A'),
         Status::Damaged},
        // freexl itself would read thousands of bytes past its name buffer here.
        {"directory entry with an oversized name", patched(good, directoryAt + 128 + 64, 0x2212, 2),
         Status::Damaged},
        {"directory chain that loops",
         patched(good, fatAt + 4 * directorySector, directorySector, 4), Status::Damaged},
        {"directory beyond the file", patched(good, 48, 4000, 4), Status::Damaged},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("case.xls");
        ASSERT_TRUE(base::testing::writeFileText(path, c.bytes));
        Grid grid;
        // A 2 × 2 region. Every failure must carry a detail and leave the grid's cells empty.
        const Result result = readWorkbook(path, 2, 2, grid);
        EXPECT_EQ(result.status, c.status) << result.message();
        EXPECT_FALSE(result.detail.empty());
        EXPECT_EQ(grid.at(0, 0).kind, CellKind::Empty);
    }
}

// A workbook whose records point beyond their stream makes freexl read past its buffers (found by
// the reader's fuzzer). The caller gets an answer, never the library's crash; under the address
// sanitizer the overread always stops the library, so there the answer must be "damaged".
TEST(XlsRead, WorkbookThatCrashesTheLibraryLeavesTheCallerRunning) {
    Grid grid;
    const Result result = readWorkbook(
        std::string(WORKBOOK_TEST_DATA) + "/records_beyond_their_stream.xls", 17, 10, grid);
    // The grid is shaped to the 17 × 10 request whatever the outcome. Outside the address
    // sanitizer the status is left unchecked.
    EXPECT_EQ(grid.rows(), 17);
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(result.status, Status::Damaged) << result.message();
#endif
}

}  // namespace
}  // namespace workbook
