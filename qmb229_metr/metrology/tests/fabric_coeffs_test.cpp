/*
 * Tests how the coefficient table maps to FabricCoeff records and how they are edited. Table rows
 * 2-17 hold a scale row and an offset row for each of eight channels, and columns 3-10 are ranges
 * 0-7. Grids indexed [row - 2][col - 3] carry codes or values in and out of a CoeffSet. Whole-grid
 * imports and single-cell edits accept only integral 24-bit codes, and a refusal leaves the set
 * untouched. DiffCoeffSets reports what changed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "qmb229metrology/coeff_codes.h"
#include "qmb229metrology/fabric_coeffs.h"

namespace {

// range = col - 3, channel = (row - 2) / 2, and an odd row is an offset. So row 5, column 4 is the
// offset of channel index 1 on range 1.
TEST(CoeffCells, RowAndColumnMapToRangeChannelAndKind) {
    struct Case {
        int row, col;
        int ok, range, channel, isOffset;
    } cases[] = {
        {5, 4, 0, 1, 1, 1},    // offset of channel 2, range 1
        {2, 3, 0, 0, 0, 0},    // scale of channel 1, range 0
        {17, 10, 0, 7, 7, 1},  // offset of channel 8, range 7
        {1, 3, -1, 0, 0, 0},   // header row
        {2, 2, -1, 0, 0, 0},   // label column
        {18, 3, -1, 0, 0, 0}, {2, 11, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int range = 0, channel = 0, isOffset = 0;
        ASSERT_EQ(CoeffCellToRecord(c.row, c.col, &range, &channel, &isOffset), c.ok)
            << c.row << "," << c.col;
        if (c.ok != 0) continue;
        EXPECT_EQ(range, c.range);
        EXPECT_EQ(channel, c.channel);
        EXPECT_EQ(isOffset, c.isOffset);
        int row = 0, col = 0;
        // CoeffRecordToCell must give back the same cell for every accepted case.
        CoeffRecordToCell(range, channel, isOffset, &row, &col);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(col, c.col);
    }
}

// Only integers from 0 to 16777215 are accepted. On a refusal the output keeps its previous value,
// 77 here.
TEST(CoeffCells, OnlyIntegral24BitNumbersBecomeCodes) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double v;
        int ok;
    } cases[] = {{0.0, 0},  {16777215.0, 0}, {5848298.0, 0}, {-1.0, -1}, {16777216.0, -1},
                 {1.5, -1}, {NAN, -1},       {inf, -1},      {-inf, -1}};
    for (const Case& c : cases) {
        int32_t code = 77;
        EXPECT_EQ(CoeffCodeFromNumber(c.v, &code), c.ok) << c.v;
        EXPECT_EQ(code, c.ok == 0 ? int32_t(c.v) : 77) << c.v;
    }
}

TEST(CoeffSets, ValuesShownAreWhatTheModuleApplies) {
    for (int r = 0; r < 8; ++r) {
        FabricCoeff rec{};
        SetCoeffCodes(&rec, r, 6000000, 8400000);
        // The shown scale is the scale code divided by the identity code 5848298.
        EXPECT_DOUBLE_EQ(rec.scale, 6000000.0 / 5848298.0);
        // Bipolar ranges subtract the offset before the gain, unipolar ones after it.
        if (r < 4)
            EXPECT_NEAR(coeff_apply_codes(rec.offset, 6000000, 8400000, r), 0.0, 1e-12) << r;
        else
            EXPECT_NEAR(coeff_apply_codes(0.0, 6000000, 8400000, r), -rec.offset, 1e-12) << r;
    }
}

// Every test starts from identity codes and a code grid filled from them.
class CodeGridTest : public testing::Test {
protected:
    void SetUp() override {
        SetIdentityCoeffs(&set);
        CoeffSetToCodeGrid(set, grid);
    }
    CoeffSet set{};
    double grid[COEFF_GRID_ROWS][COEFF_GRID_COLS]{};
};

TEST_F(CodeGridTest, GridFollowsTheTableLayout) {
    SetCoeffCodes(&set.rec[1][1], 1, 5000000, 8000000);
    CoeffSetToCodeGrid(set, grid);
    // A grid index is the table row minus 2 and the column minus 3.
    EXPECT_EQ(grid[5 - 2][4 - 3], 8000000.0);  // row 5, column 4: offset of channel 2, range 1
    EXPECT_EQ(grid[4 - 2][4 - 3], 5000000.0);  // row 4: its scale
    // The value grid holds the derived scale and offset values in the same positions.
    CoeffSetToValueGrid(set, grid);
    EXPECT_DOUBLE_EQ(grid[4 - 2][4 - 3], set.rec[1][1].scale);
}

TEST_F(CodeGridTest, ImportAppliesAllCodesAndReportsTheChanges) {
    // grid[0][0] is the scale of channel 1 on range 0, and grid[15][7] is the offset of channel 8
    // on range 7.
    grid[0][0] = 5848300.0;
    grid[15][7] = 8388000.0;
    CoeffSet before = set;
    ASSERT_EQ(ApplyCodeGrid(&set, grid, nullptr, nullptr), 0);
    EXPECT_EQ(set.rec[0][0].scaleCode, 5848300);
    EXPECT_DOUBLE_EQ(set.rec[0][0].scale, 5848300.0 / 5848298.0);
    EXPECT_EQ(set.rec[7][7].offsetCode, 8388000);

    CoeffChange changes[COEFF_MAX_CHANGES];
    // Both changes are reported, the range 0 change first, each with its old and new code.
    ASSERT_EQ(DiffCoeffSets(before, set, changes), 2);
    EXPECT_EQ(changes[0].range, 0);
    EXPECT_EQ(changes[0].isOffset, 0);
    EXPECT_EQ(changes[0].oldCode, 5848298);
    EXPECT_EQ(changes[0].newCode, 5848300);
    EXPECT_EQ(changes[1].range, 7);
    EXPECT_EQ(changes[1].channel, 7);
    EXPECT_EQ(changes[1].isOffset, 1);
}

// Every cell is checked before anything is written. A valid change earlier in the grid is
// therefore not applied either.
TEST_F(CodeGridTest, OneBadCellLeavesTheWholeSetUntouched) {
    const double bad[] = {NAN, -1.0, 16777216.0, 100.25};
    for (double v : bad) {
        CoeffSetToCodeGrid(set, grid);
        grid[0][0] = 1.0;  // a good change before the bad cell
        grid[7][2] = v;    // row 9 (offset of channel 4), column 5 (range 2)
        CoeffSet before = set;
        int row = 0, col = 0;
        EXPECT_EQ(ApplyCodeGrid(&set, grid, &row, &col), -1) << v;
        EXPECT_EQ(std::memcmp(&before, &set, sizeof set), 0) << v;
        // The refused cell is reported in table coordinates, not as grid indices.
        EXPECT_EQ(row, 9) << v;
        EXPECT_EQ(col, 5) << v;
    }
}

}  // namespace

namespace {

// A cell edit changes only the addressed code and the value derived from it, and reports the old
// and new code.
TEST(CoeffEdit, CommittedCellChangesOneCodeAndItsValue) {
    CoeffSet set{};
    SetIdentityCoeffs(&set);
    CoeffChange change{};
    ASSERT_EQ(EditCoeffCell(&set, 5, 4, 8388000.0, &change), 0);  // offset of channel 2, range 1
    EXPECT_EQ(set.rec[1][1].offsetCode, 8388000);
    EXPECT_DOUBLE_EQ(set.rec[1][1].offset, coeff_offset_of_code(8388000, 1));
    EXPECT_EQ(set.rec[1][1].scaleCode, 5848298);
    EXPECT_EQ(change.range, 1);
    EXPECT_EQ(change.channel, 1);
    EXPECT_EQ(change.isOffset, 1);
    EXPECT_EQ(change.oldCode, 8388608);
    EXPECT_EQ(change.newCode, 8388000);

    CoeffSet before = set;
    // -1 means the cell is outside the table and -2 that the number is not a 24-bit code. In both
    // cases the set is left byte-for-byte unchanged.
    EXPECT_EQ(EditCoeffCell(&set, 1, 4, 1.0, &change), -1);         // header row
    EXPECT_EQ(EditCoeffCell(&set, 4, 4, 16777216.0, &change), -2);  // beyond 24 bits
    EXPECT_EQ(EditCoeffCell(&set, 4, 4, -3.0, &change), -2);
    EXPECT_EQ(std::memcmp(&before, &set, sizeof set), 0);
}

}  // namespace
