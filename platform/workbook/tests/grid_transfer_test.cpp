// A read's result crosses from the reading child to the caller cell for cell, and a cut or
// foreign answer is refused rather than taken for a table.
#include "grid_transfer.h"

#include <gtest/gtest.h>

namespace workbook {
namespace {

// The 3 × 2 grid covers each kind the transfer must keep: a negative fraction, non-ASCII text,
// untouched empty cells, and an Other cell that still carries text.
Grid sampleGrid() {
    Grid grid(3, 2);
    grid.setNumber(0, 0, -1.25);
    grid.setText(0, 1, "Напряжение, В");
    grid.at(2, 1).kind = CellKind::Other;
    grid.at(2, 1).text = "TRUE";
    return grid;
}

TEST(GridTransfer, ResultAndEveryCellSurviveTheTrip) {
    const std::string bytes = encodeReadResult({Status::Ok, ""}, sampleGrid());
    // Seeded with a failing status and stale detail, so a pass shows that decoding overwrites
    // both.
    Result result{Status::Damaged, "stale"};
    Grid grid(3, 2);
    ASSERT_TRUE(decodeReadResult(bytes, result, grid));
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(grid.at(0, 0).kind, CellKind::Number);
    EXPECT_EQ(grid.at(0, 0).number, -1.25);
    EXPECT_EQ(grid.at(0, 1).text, "Напряжение, В");
    EXPECT_EQ(grid.at(1, 0).kind, CellKind::Empty);
    EXPECT_EQ(grid.at(2, 1).kind, CellKind::Other);
    EXPECT_EQ(grid.at(2, 1).text, "TRUE");

    // A failed read still carries its status and detail across, even with an all-empty grid.
    const std::string failed = encodeReadResult({Status::Damaged, "cell B2"}, Grid(3, 2));
    ASSERT_TRUE(decodeReadResult(failed, result, grid));
    EXPECT_EQ(result.status, Status::Damaged);
    EXPECT_EQ(result.detail, "cell B2");
}

TEST(GridTransfer, CutOrMismatchedAnswersAreRefused) {
    const std::string bytes = encodeReadResult({}, sampleGrid());
    Result result;
    // Every proper prefix must be refused, from zero bytes up to one byte short of the full
    // encoding.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        Grid grid(3, 2);
        EXPECT_FALSE(decodeReadResult(bytes.substr(0, cut), result, grid)) << "cut at " << cut;
    }
    // This grid has the same six cells but the transposed shape, and it must still be refused.
    Grid other(2, 3);
    EXPECT_FALSE(decodeReadResult(bytes, result, other));
    Grid same(3, 2);
    // One extra trailing byte is refused too, so the input must end exactly where the encoding
    // ends.
    EXPECT_FALSE(decodeReadResult(bytes + "x", result, same));
}

}  // namespace
}  // namespace workbook
