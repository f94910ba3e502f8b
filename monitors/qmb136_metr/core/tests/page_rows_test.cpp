// Rules of the QMB136 measurement page.
#include <gtest/gtest.h>

#include "qmb136core/page_rows.h"

namespace {

using Rows = std::array<PageRow, QMB136_ROWS>;

// Every row checked, with mode 0 and range 0: the all-DC start that each case builds on.
Rows checkedDc() {
    Rows rows;
    for (PageRow& r : rows) r = {true, 0, 0};
    return rows;
}

// Index 2 is input 3, and index 10 is its partner eight rows on. Resistance on input 3 dims both
// the box and the controls of row 11, while row 3 and row 12 stay live. Unchecking row 3, or
// returning it to DC, frees row 11 again.
TEST(Qmb136Page, ResistanceOnAnInputDimsItsSenseRow) {
    Rows rows = checkedDc();
    rows[2].mode = 3;  // "R" on input 3
    auto dim = DimRows(rows, true);
    EXPECT_TRUE(dim[10].checkbox);
    EXPECT_TRUE(dim[10].controls);
    EXPECT_FALSE(dim[2].controls);
    EXPECT_FALSE(dim[11].controls);

    EXPECT_FALSE(DimRows(rows, false)[10].checkbox);  // no module: all dimmed, row 11 keeps its box
    rows[2].checked = false;
    EXPECT_FALSE(DimRows(rows, true)[10].controls);
    rows[2] = {true, 0, 0};  // "DC" again
    EXPECT_FALSE(DimRows(rows, true)[10].controls);
}

// RangeItems picks its labels by mode: 3 gives the resistance set and 0 the voltage set.
TEST(Qmb136Page, RangeItemsFollowTheMode) {
    EXPECT_STREQ(RangeItems(3)[1], "1200 Om");
    EXPECT_STREQ(RangeItems(0)[2], "0.4V");
}

// Each case starts from checkedDc and runs its prepare step. It then applies one all-channels
// control with the module open. Last, it checks the rows and the all-row's on, mode, range and
// resistance range, in that order.
TEST(Qmb136Page, AllChannelsRowSetsAndFollowsTheRows) {
    struct Case {
        const char* what;
        AllControl which;
        int value;
        void (*prepare)(Rows&);
        bool (*rowsOk)(const Rows&);
        AllRow expected;
    } cases[] = {
        {"R on all reaches inputs 1-8 only",
         AllControl::Mode,
         3,
         [](Rows&) {},
         [](const Rows& r) { return r[7].mode == 3 && r[8].mode == 0; },
         {1, 6, 0, 0}},
        {"voltage range skips resistance rows",
         AllControl::Range,
         2,
         [](Rows& r) {
             // Input 2 becomes resistance at range 1, which a voltage range from the all-row must
             // leave alone.
             r[1] = {true, 3, 1};
         },
         [](const Rows& r) { return r[0].range == 2 && r[1].range == 1; },
         {1, 6, 2, 1}},
        {"resistance range sets resistance rows only",
         AllControl::ResRange,
         2,
         [](Rows& r) {
             // Input 2 becomes resistance at range 0, so the change to 2 shows.
             r[1] = {true, 3, 0};
         },
         [](const Rows& r) { return r[1].range == 2 && r[0].range == 0; },
         {1, 6, 0, 2}},
        {"Custom sets no row",
         AllControl::Range,
         4,
         [](Rows& r) { r[5].range = 1; },
         [](const Rows& r) { return r[5].range == 1 && r[0].range == 0; },
         {1, 0, 4, 0}},
        {"an unchecked row clears ON",
         AllControl::None,
         0,
         [](Rows& r) { r[4].checked = false; },
         [](const Rows&) { return true; },
         {0, 0, 0, 0}},
        {"ON unchecks every row",
         AllControl::On,
         0,
         [](Rows&) {},
         [](const Rows& r) { return !r[0].checked && !r[15].checked; },
         {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Rows rows = checkedDc();
        c.prepare(rows);
        AllRow all;
        // The dim map comes from the prepared rows, before ApplyAllRow changes them.
        ApplyAllRow(c.which, c.value, &rows, DimRows(rows, true), &all);
        EXPECT_TRUE(c.rowsOk(rows)) << c.what;
        EXPECT_EQ(all.on, c.expected.on) << c.what;
        EXPECT_EQ(all.mode, c.expected.mode) << c.what;
        EXPECT_EQ(all.range, c.expected.range) << c.what;
        EXPECT_EQ(all.resRange, c.expected.resRange) << c.what;
    }
}

// Unlike an unchecked live row, the unchecked but dimmed row 11 leaves ON at 1.
TEST(Qmb136Page, DimmedRowsTakeNoPartInTheAllChannelsRow) {
    Rows rows = checkedDc();
    rows[2].mode = 3;
    rows[10].checked = false;  // row 11 is dimmed by the resistance on input 3
    AllRow all;
    ApplyAllRow(AllControl::None, 0, &rows, DimRows(rows, true), &all);
    EXPECT_EQ(all.on, 1);
    EXPECT_EQ(all.mode, QMB136_MODE_ALL_CUSTOM);  // row 3 itself differs from row 1
}

}  // namespace
