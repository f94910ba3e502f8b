// Tables as the programs use them: log rows appended and removed, cells that keep their text
// when rows move, pictures read from the form and put into result cells, monospaced logs.
#include "demo_fixture.h"

namespace {

// Flushes first so queued changes reach the table. Then it collects the shown text of one column
// for rows 1 to the widget's row count.
std::vector<std::string> columnTexts(int panel, int control, int column) {
    UirtTestFlush();
    std::vector<std::string> texts;
    for (int row = 1; row <= UirtTestTableRowCount(panel, control); ++row) {
        texts.push_back(UirtTestCellState(panel, control, MakePoint(column, row)).text);
    }
    return texts;
}

TEST_F(DemoPanelTest, RowsInsertedAndDeletedMoveTheirCells) {
    // -1 appends three rows at the end. They take the column's cell type, which must accept the
    // strings set below.
    ASSERT_EQ(InsertTableRows(logPage, LOG_TABLE, -1, 3, VAL_USE_MASTER_CELL_TYPE), 0);
    for (int row = 1; row <= 3; ++row) {
        ASSERT_EQ(
            SetTableCellVal(logPage, LOG_TABLE, MakePoint(1, row), "line " + std::to_string(row)),
            0);
    }
    // Inserting at row 2 pushes the old rows 2 and 3 down to 3 and 4, and their text moves with
    // them.
    ASSERT_EQ(InsertTableRows(logPage, LOG_TABLE, 2, 1, VAL_CELL_STRING), 0);
    ASSERT_EQ(SetTableCellVal(logPage, LOG_TABLE, MakePoint(1, 2), "inserted"), 0);
    EXPECT_EQ(columnTexts(logPage, LOG_TABLE, 1),
              (std::vector<std::string>{"line 1", "inserted", "line 2", "line 3"}));
    ASSERT_EQ(DeleteTableRows(logPage, LOG_TABLE, 1, 2), 0);
    EXPECT_EQ(columnTexts(logPage, LOG_TABLE, 1), (std::vector<std::string>{"line 2", "line 3"}));
    int rows = 0;
    EXPECT_EQ(GetNumTableRows(logPage, LOG_TABLE, &rows), 0);
    EXPECT_EQ(rows, 2);
    // A count of -1 deletes every row from row 1 on, leaving 0 rows. A later delete on the empty
    // table is then out of range.
    ASSERT_EQ(DeleteTableRows(logPage, LOG_TABLE, 1, -1), 0);
    EXPECT_EQ(UirtTestTableRowCount(logPage, LOG_TABLE), 0);
    EXPECT_EQ(DeleteTableRows(logPage, LOG_TABLE, 1, 1), UIE_INDEX_OUT_OF_RANGE);
    // None of these table edits may fire a callback.
    EXPECT_TRUE(RecordedEvents().empty());
}

// Only cell (2, 1) becomes numeric, so it refuses text while cell (1, 1) stays a string cell and
// refuses a number. Column 4 lies beyond the table.
TEST_F(DemoPanelTest, CellsKeepTheirTypeAndLook) {
    ASSERT_EQ(InsertTableRows(logPage, LOG_RESULTS, -1, 1, VAL_CELL_STRING), 0);
    ASSERT_EQ(SetTableCellAttribute(logPage, LOG_RESULTS, MakePoint(2, 1), ATTR_CELL_TYPE,
                                    VAL_CELL_NUMERIC),
              0);
    ASSERT_EQ(SetTableCellAttribute(logPage, LOG_RESULTS, MakePoint(2, 1), ATTR_PRECISION, 3), 0);
    EXPECT_EQ(SetTableCellVal(logPage, LOG_RESULTS, MakePoint(2, 1), "text"), UIE_TYPE_MISMATCH);
    EXPECT_EQ(SetTableCellVal(logPage, LOG_RESULTS, MakePoint(1, 1), 1.0), UIE_TYPE_MISMATCH);
    EXPECT_EQ(SetTableCellVal(logPage, LOG_RESULTS, MakePoint(4, 1), "x"), UIE_INDEX_OUT_OF_RANGE);
    // With precision 3, -0.5 shows as "-0.500".
    ASSERT_EQ(SetTableCellVal(logPage, LOG_RESULTS, MakePoint(2, 1), -0.5), 0);
    ASSERT_EQ(
        SetTableCellAttribute(logPage, LOG_RESULTS, MakePoint(1, 1), ATTR_TEXT_BGCOLOR, VAL_RED),
        0);
    // The editor font is set for column 1 only, so its string cell is monospaced and the numeric
    // cell in column 2 is not.
    ASSERT_EQ(SetTableColumnAttribute(logPage, LOG_RESULTS, 1, ATTR_TEXT_FONT, VAL_EDITOR_FONT), 0);
    UirtTestFlush();
    const UirtCellState number = UirtTestCellState(logPage, LOG_RESULTS, MakePoint(2, 1));
    EXPECT_EQ(number.text, "-0.500");
    EXPECT_FALSE(number.monospaced);
    const UirtCellState text = UirtTestCellState(logPage, LOG_RESULTS, MakePoint(1, 1));
    EXPECT_EQ(text.bgColor, VAL_RED);
    EXPECT_TRUE(text.monospaced);
}

TEST_F(DemoPanelTest, PicturesFromTheFormGoIntoOtherCells) {
    int ok = 0, fail = 0;
    // The form's LOG_PICTURES cells hold pictures; each is read back as a positive id, and the two
    // ids differ.
    ASSERT_EQ(GetTableCellPicture(logPage, LOG_PICTURES, MakePoint(1, 1), &ok), 0);
    ASSERT_EQ(GetTableCellPicture(logPage, LOG_PICTURES, MakePoint(1, 2), &fail), 0);
    EXPECT_GT(ok, 0);
    EXPECT_GT(fail, 0);
    EXPECT_NE(ok, fail);
    ASSERT_EQ(InsertTableRows(logPage, LOG_RESULTS, -1, 2, VAL_CELL_STRING), 0);
    ASSERT_EQ(SetTableCellPicture(logPage, LOG_RESULTS, MakePoint(3, 1), ok), 0);
    ASSERT_EQ(SetTableCellPicture(logPage, LOG_RESULTS, MakePoint(3, 2), fail), 0);
    // 99999 is not a known picture id, so the call is refused and the cell keeps fail, as checked
    // below.
    EXPECT_EQ(SetTableCellPicture(logPage, LOG_RESULTS, MakePoint(3, 2), 99999), UIE_BAD_ARGUMENT);
    UirtTestFlush();
    EXPECT_EQ(UirtTestCellState(logPage, LOG_RESULTS, MakePoint(3, 1)).pictureId, ok);
    EXPECT_EQ(UirtTestCellState(logPage, LOG_RESULTS, MakePoint(3, 2)).pictureId, fail);
    int read = 0;
    EXPECT_EQ(GetTableCellPicture(logPage, LOG_RESULTS, MakePoint(3, 2), &read), 0);
    EXPECT_EQ(read, fail);
}

TEST_F(DemoPanelTest, ListItemsKeepTheSelectionOnItsItem) {
    // Items "1 V" to "4 V" carry values 1 to 4. Selecting value 3 picks "3 V" at index 2.
    // Inserting "0 V" at 0 moves it to index 3, and deleting "1 V" brings it back to 2, so the
    // selection follows its item.
    for (int v = 1; v <= 4; ++v) {
        ASSERT_EQ(InsertListItem(measPage, MEAS_POINTS, -1, (std::to_string(v) + " V").c_str(), v),
                  0);
    }
    ASSERT_EQ(SetCtrlVal(measPage, MEAS_POINTS, 3), 0);
    ASSERT_EQ(InsertListItem(measPage, MEAS_POINTS, 0, "0 V", 0), 0);
    ASSERT_EQ(DeleteListItem(measPage, MEAS_POINTS, 1, 1), 0);  // "1 V"
    int value = 0, index = -1, count = 0;
    EXPECT_EQ(GetCtrlVal(measPage, MEAS_POINTS, &value), 0);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(GetCtrlIndex(measPage, MEAS_POINTS, &index), 0);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(GetNumListItems(measPage, MEAS_POINTS, &count), 0);
    EXPECT_EQ(count, 4);
    UirtTestFlush();
    const UirtCtrlState shown = UirtTestState(measPage, MEAS_POINTS);
    EXPECT_EQ(shown.items, (std::vector<std::string>{"0 V", "2 V", "3 V", "4 V"}));
    EXPECT_EQ(shown.value, "3 V");
    ASSERT_EQ(ClearListCtrl(measPage, MEAS_POINTS), 0);
    // After clearing, no item is selected, so reading the value is out of range.
    EXPECT_EQ(GetCtrlVal(measPage, MEAS_POINTS, &value), UIE_INDEX_OUT_OF_RANGE);
    EXPECT_TRUE(RecordedEvents().empty());
}

}  // namespace
