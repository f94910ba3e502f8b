// Tables: rows and columns of string, numeric and picture cells, 1-based from the outside.
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ctrl_access.h"
#include "pictures.h"
#include "widget_sync.h"

using namespace uirt;

namespace {

using TablePtr = QPointer<QTableWidget>;

TablePtr tableWidget(const Ctrl& c) {
    // A QPointer lets queued operations find null and skip their work if the widget is gone before
    // they run.
    return TablePtr(qobject_cast<QTableWidget*>(c.widget.data()));
}

// The row and column counts come from the model, not from the widget, whose queued updates may not
// have run yet.
int rowCount(const Ctrl& c) { return static_cast<int>(c.table.rows.size()); }
int columnCount(const Ctrl& c) { return static_cast<int>(c.table.columns.size()); }

// Table calls share: the control must be a table.
template <typename Change>
int withTable(int panel, int control, const char* call, Change change) {
    return withCtrl(panel, control, call, [&](Ctrl& c) {
        // A control of another kind is rejected with UIE_BAD_ATTRIBUTE before the change runs.
        if (c.state.kind != Kind::Table) return static_cast<int>(UIE_BAD_ATTRIBUTE);
        return change(c);
    });
}

Cell* cellAt(Ctrl& c, Point p) {
    // x is the column and y is the row, both 1-based. For a 3-column, 2-row table, {3,2} maps to
    // rows[1][2], and {0,1} gives null.
    if (p.y < 1 || p.y > rowCount(c) || p.x < 1 || p.x > columnCount(c)) return nullptr;
    return &c.table.rows[static_cast<std::size_t>(p.y - 1)][static_cast<std::size_t>(p.x - 1)];
}

// Queues the widget update of one cell with the cell as it is now.
void queueCell(const Ctrl& c, Point p, const Cell& cell) {
    // The cell is captured by value with 0-based indices, so later model changes do not alter this
    // queued update.
    queueOp([t = tableWidget(c), row = p.y - 1, column = p.x - 1, cell] {
        if (t) applyCell(t, row, column, cell);
    });
}

void queueColumnCells(Ctrl& c, int column) {
    // The caller must pass a column that exists; otherwise cellAt returns null.
    for (int r = 1; r <= rowCount(c); ++r)
        queueCell(c, Point{column, r}, *cellAt(c, Point{column, r}));
}

Cell newCell(const Column& column, int cellType) {
    Cell cell;
    cell.format = column.format;
    // A new cell takes its column's format, and an explicit cell type overrides the column's type.
    if (cellType != VAL_USE_MASTER_CELL_TYPE) cell.format.type = cellType;
    return cell;
}

bool validCellType(int t) {
    return t == VAL_USE_MASTER_CELL_TYPE || t == VAL_CELL_STRING || t == VAL_CELL_NUMERIC ||
           t == VAL_CELL_PICTURE;
}

// Cell format attributes shared by cells, columns and rows.
int setFormat(CellFormat& f, Cell* cell, int attribute, int v) {
    // A value out of range returns UIE_BAD_ARGUMENT and changes nothing. An unknown attribute
    // returns UIE_BAD_ATTRIBUTE. cell is null when a column default is being set.
    switch (attribute) {
    case ATTR_TEXT_COLOR:
    case ATTR_TEXT_BGCOLOR:
        // Colours must be 0..0xFFFFFF or VAL_TRANSPARENT.
        if (v != VAL_TRANSPARENT && (v < 0 || v > 0xFFFFFF)) return UIE_BAD_ARGUMENT;
        (attribute == ATTR_TEXT_COLOR ? f.textColor : f.bgColor) = v;
        return 0;
    case ATTR_PRECISION:
        if (v < 0 || v > 15) return UIE_BAD_ARGUMENT;
        f.precision = v;
        return 0;
    case ATTR_CELL_MODE:
        if (v != VAL_HOT && v != VAL_INDICATOR) return UIE_BAD_ARGUMENT;
        f.mode = v;
        return 0;
    case ATTR_CELL_TYPE:
        // VAL_USE_MASTER_CELL_TYPE is accepted for new rows and columns but cannot be stored as a
        // format's type.
        if (!validCellType(v) || v == VAL_USE_MASTER_CELL_TYPE) return UIE_BAD_ARGUMENT;
        // Changing the type clears the text, number and picture. Setting the type the cell already
        // has keeps its contents.
        if (cell != nullptr && f.type != v) {  // a new type starts empty
            cell->text.clear();
            cell->number = 0;
            cell->picture = 0;
        }
        f.type = v;
        return 0;
    case ATTR_TEXT_POINT_SIZE:
        if (v < 0 || v > 200) return UIE_BAD_ARGUMENT;
        f.pointSize = v;
        return 0;
    case ATTR_TEXT_BOLD: f.bold = v != 0; return 0;
    default: return UIE_BAD_ATTRIBUTE;
    }
}

}  // namespace

int InsertTableRows(int panel, int control, int index, int count, int cellType) {
    return withTable(panel, control, "InsertTableRows", [&](Ctrl& c) {
        if (!validCellType(cellType) || count < 0) return static_cast<int>(UIE_BAD_ARGUMENT);
        // An index of -1 appends. Otherwise the index may be anything from 1 to rowCount+1.
        if (index == -1) index = rowCount(c) + 1;
        if (index < 1 || index > rowCount(c) + 1) return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
        // Each new row gets one cell per existing column, formatted from that column.
        std::vector<std::vector<Cell>> rows;
        for (int i = 0; i < count; ++i) {
            std::vector<Cell> row;
            for (const Column& col : c.table.columns) row.push_back(newCell(col, cellType));
            rows.push_back(std::move(row));
        }
        auto& model = c.table.rows;
        model.insert(model.begin() + (index - 1), rows.begin(), rows.end());
        // For example, with 3 rows, inserting 2 at index 2 moves old rows 2 and 3 to 4 and 5, so
        // an active row of 3 becomes 5.
        if (c.table.active.y >= index) c.table.active.y += count;
        queueOp([t = tableWidget(c), at = index - 1, rows] {
            if (!t) return;
            // Signals are blocked so these changes made by the program emit no table signals.
            const QSignalBlocker blocker(t.data());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const int r = at + static_cast<int>(i);
                t->insertRow(r);
                for (std::size_t col = 0; col < rows[i].size(); ++col)
                    applyCell(t, r, static_cast<int>(col), rows[i][col]);
            }
        });
        return 0;
    });
}

int DeleteTableRows(int panel, int control, int index, int count) {
    return withTable(panel, control, "DeleteTableRows", [&](Ctrl& c) {
        const int rows = rowCount(c);
        // A count of -1 deletes to the end. For example, with 5 rows and index 2 the count becomes
        // 4.
        if (count == -1) count = rows - index + 1;
        // An empty table accepts a zero count without checking the index, which also covers -1 at
        // index 1 (count becomes 0).
        if (rows == 0 && count == 0) return 0;
        if (index < 1 || index > rows || count < 0 || index + count - 1 > rows) {
            return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
        }
        auto& model = c.table.rows;
        model.erase(model.begin() + (index - 1), model.begin() + (index - 1 + count));
        Point& active = c.table.active;
        // An active row below the deleted range moves up by count. An active row inside the range
        // resets the active cell to {0,0}.
        if (active.y >= index + count) {
            active.y -= count;
        } else if (active.y >= index) {
            active = Point{0, 0};
        }
        queueOp([t = tableWidget(c), at = index - 1, count] {
            if (!t) return;
            const QSignalBlocker blocker(t.data());
            // Each removal moves the next row into position at, so the same index is removed count
            // times.
            for (int i = 0; i < count; ++i) t->removeRow(at);
        });
        return 0;
    });
}

int InsertTableColumns(int panel, int control, int index, int count, int cellType) {
    return withTable(panel, control, "InsertTableColumns", [&](Ctrl& c) {
        if (!validCellType(cellType) || count < 0) return static_cast<int>(UIE_BAD_ARGUMENT);
        if (index == -1) index = columnCount(c) + 1;
        if (index < 1 || index > columnCount(c) + 1)
            return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
        Column column;
        // A new column's mode follows the control's mode.
        column.format.mode = c.state.mode;
        if (cellType != VAL_USE_MASTER_CELL_TYPE) column.format.type = cellType;
        c.table.columns.insert(c.table.columns.begin() + (index - 1),
                               static_cast<std::size_t>(count), column);
        // Every existing row receives count cells built from the new column's defaults.
        for (auto& row : c.table.rows)
            row.insert(row.begin() + (index - 1), static_cast<std::size_t>(count),
                       newCell(column, VAL_USE_MASTER_CELL_TYPE));
        queueOp([t = tableWidget(c), at = index - 1, count] {
            if (!t) return;
            const QSignalBlocker blocker(t.data());
            for (int i = 0; i < count; ++i) t->insertColumn(at);
        });
        for (int col = index; col < index + count; ++col) queueColumnCells(c, col);
        return 0;
    });
}

int DeleteTableColumns(int panel, int control, int index, int count) {
    return withTable(panel, control, "DeleteTableColumns", [&](Ctrl& c) {
        const int columns = columnCount(c);
        // A count of -1 deletes to the end. Unlike rows, a table with no columns has no zero-count
        // shortcut, so index 1 is out of range there.
        if (count == -1) count = columns - index + 1;
        if (index < 1 || index > columns || count < 0 || index + count - 1 > columns) {
            return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
        }
        auto& cols = c.table.columns;
        cols.erase(cols.begin() + (index - 1), cols.begin() + (index - 1 + count));
        for (auto& row : c.table.rows)
            row.erase(row.begin() + (index - 1), row.begin() + (index - 1 + count));
        queueOp([t = tableWidget(c), at = index - 1, count] {
            if (!t) return;
            const QSignalBlocker blocker(t.data());
            for (int i = 0; i < count; ++i) t->removeColumn(at);
        });
        return 0;
    });
}

int GetNumTableRows(int panel, int control, int* rows) {
    if (rows == nullptr) return UIE_BAD_ARGUMENT;
    return withTable(panel, control, "GetNumTableRows", [&](Ctrl& c) {
        *rows = rowCount(c);
        return 0;
    });
}

int GetNumTableColumns(int panel, int control, int* columns) {
    if (columns == nullptr) return UIE_BAD_ARGUMENT;
    return withTable(panel, control, "GetNumTableColumns", [&](Ctrl& c) {
        *columns = columnCount(c);
        return 0;
    });
}

int SetTableCellVal(int panel, int control, Point cell, const char* value) {
    if (value == nullptr) return UIE_BAD_ARGUMENT;
    return withTable(panel, control, "SetTableCellVal", [&](Ctrl& c) {
        Cell* target = cellAt(c, cell);
        if (target == nullptr) return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
        // The cell's current type must be string; there is no conversion between types.
        if (target->format.type != VAL_CELL_STRING) return static_cast<int>(UIE_TYPE_MISMATCH);
        target->text = value;
        queueCell(c, cell, *target);
        return 0;
    });
}

int SetTableCellVal(int panel, int control, Point cell, double value) {
    return withTable(panel, control, "SetTableCellVal", [&](Ctrl& c) {
        Cell* target = cellAt(c, cell);
        if (target == nullptr) return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
        // The cell's current type must be numeric.
        if (target->format.type != VAL_CELL_NUMERIC) return static_cast<int>(UIE_TYPE_MISMATCH);
        target->number = value;
        queueCell(c, cell, *target);
        return 0;
    });
}

int SetTableCellVal(int panel, int control, Point cell, int value) {
    // An int is stored as a double in the numeric cell.
    return SetTableCellVal(panel, control, cell, static_cast<double>(value));
}

int GetTableCellVal(int panel, int control, Point cell, std::string* value) {
    if (value == nullptr) return UIE_BAD_ARGUMENT;
    return withTable(panel, control, "GetTableCellVal", [&](Ctrl& c) {
        Cell* target = cellAt(c, cell);
        if (target == nullptr) return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
        if (target->format.type != VAL_CELL_STRING) return static_cast<int>(UIE_TYPE_MISMATCH);
        *value = target->text;
        return 0;
    });
}

int GetTableCellVal(int panel, int control, Point cell, double* value) {
    if (value == nullptr) return UIE_BAD_ARGUMENT;
    return withTable(panel, control, "GetTableCellVal", [&](Ctrl& c) {
        Cell* target = cellAt(c, cell);
        if (target == nullptr) return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
        if (target->format.type != VAL_CELL_NUMERIC) return static_cast<int>(UIE_TYPE_MISMATCH);
        *value = target->number;
        return 0;
    });
}

int GetTableCellVal(int panel, int control, Point cell, int* value) {
    if (value == nullptr) return UIE_BAD_ARGUMENT;
    double v = 0;
    const int e = GetTableCellVal(panel, control, cell, &v);
    // The value is truncated toward zero and clamped to the int range. For example, 3.9 gives 3,
    // -3.9 gives -3, and 1e12 gives 2147483647.
    if (e == 0) *value = static_cast<int>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
    return e;
}

int GetTableCellValText(int panel, int control, Point cell, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return UIE_BAD_ARGUMENT;
    std::string text;
    const int e = GetTableCellVal(panel, control, cell, &text);
    // At most size-1 bytes are copied and the buffer is always terminated. For example, size 4
    // with "hello" gives "hel". On an error the buffer holds "".
    const std::size_t n = e == 0 ? std::min(text.size(), size - 1) : 0;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return e;
}

int SetTableCellPicture(int panel, int control, Point cell, int pictureId) {
    // A picture id of 0 is allowed. Any other id must be in the picture store, and this is checked
    // before the table is looked up.
    if (pictureId != 0 && !pictureExists(pictureId)) return UIE_BAD_ARGUMENT;
    return withTable(panel, control, "SetTableCellPicture", [&](Ctrl& c) {
        Cell* target = cellAt(c, cell);
        if (target == nullptr) return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
        // Setting a picture turns any cell into a picture cell. Its text is cleared; its number is
        // left as it was.
        target->format.type = VAL_CELL_PICTURE;
        target->text.clear();
        target->picture = pictureId;
        queueCell(c, cell, *target);
        return 0;
    });
}

int GetTableCellPicture(int panel, int control, Point cell, int* pictureId) {
    if (pictureId == nullptr) return UIE_BAD_ARGUMENT;
    return withTable(panel, control, "GetTableCellPicture", [&](Ctrl& c) {
        Cell* target = cellAt(c, cell);
        if (target == nullptr) return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
        if (target->format.type != VAL_CELL_PICTURE) return static_cast<int>(UIE_TYPE_MISMATCH);
        *pictureId = target->picture;
        return 0;
    });
}

int SetTableCellAttribute(int panel, int control, Point cell, int attribute, int value) {
    return withTable(panel, control, "SetTableCellAttribute", [&](Ctrl& c) {
        Cell* target = cellAt(c, cell);
        if (target == nullptr) return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
        int e = 0;
        if (attribute == ATTR_DIMMED) {
            // Dimming belongs only to the cell and is not part of the shared format.
            target->dimmed = value != 0;
        } else {
            e = setFormat(target->format, target, attribute, value);
        }
        // The widget is updated only when the attribute was accepted.
        if (e == 0) queueCell(c, cell, *target);
        return e;
    });
}

int SetTableCellAttribute(int panel, int control, Point cell, int attribute, const char* value) {
    if (value == nullptr) return UIE_BAD_ARGUMENT;
    return withTable(panel, control, "SetTableCellAttribute", [&](Ctrl& c) {
        Cell* target = cellAt(c, cell);
        if (target == nullptr) return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
        // Font is the only string attribute a cell takes.
        if (attribute != ATTR_TEXT_FONT) return static_cast<int>(UIE_BAD_ATTRIBUTE);
        target->format.font = value;
        queueCell(c, cell, *target);
        return 0;
    });
}

int GetTableCellAttribute(int panel, int control, Point cell, int attribute, int* value) {
    if (value == nullptr) return UIE_BAD_ARGUMENT;
    return withTable(panel, control, "GetTableCellAttribute", [&](Ctrl& c) {
        Cell* target = cellAt(c, cell);
        if (target == nullptr) return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
        const CellFormat& f = target->format;
        switch (attribute) {
        case ATTR_TEXT_COLOR: *value = f.textColor; break;
        case ATTR_TEXT_BGCOLOR: *value = f.bgColor; break;
        case ATTR_PRECISION: *value = f.precision; break;
        case ATTR_CELL_MODE: *value = f.mode; break;
        case ATTR_CELL_TYPE: *value = f.type; break;
        case ATTR_TEXT_POINT_SIZE: *value = f.pointSize; break;
        // Bold and dimmed are read back as 0 or 1.
        case ATTR_TEXT_BOLD: *value = f.bold; break;
        case ATTR_DIMMED: *value = target->dimmed; break;
        default: return static_cast<int>(UIE_BAD_ATTRIBUTE);
        }
        return 0;
    });
}

int SetTableColumnAttribute(int panel, int control, int column, int attribute, int value) {
    return withTable(panel, control, "SetTableColumnAttribute", [&](Ctrl& c) {
        if (column < 1 || column > columnCount(c)) return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
        Column& col = c.table.columns[static_cast<std::size_t>(column - 1)];
        if (attribute == ATTR_COLUMN_WIDTH) {
            if (value < 0) return static_cast<int>(UIE_BAD_ARGUMENT);
            // The width is kept in the column model and applied to the widget. The cells are not
            // touched.
            col.width = value;
            queueOp([t = tableWidget(c), at = column - 1, value] {
                if (t) t->setColumnWidth(at, value);
            });
            return 0;
        }
        // A column attribute is the default for new rows and applies to the cells it has.
        if (int e = setFormat(col.format, nullptr, attribute, value)) return e;
        for (auto& row : c.table.rows) {
            Cell& cell = row[static_cast<std::size_t>(column - 1)];
            setFormat(cell.format, &cell, attribute, value);
        }
        queueColumnCells(c, column);
        return 0;
    });
}

int SetTableColumnAttribute(int panel, int control, int column, int attribute, const char* value) {
    if (value == nullptr) return UIE_BAD_ARGUMENT;
    return withTable(panel, control, "SetTableColumnAttribute", [&](Ctrl& c) {
        if (column < 1 || column > columnCount(c)) return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
        if (attribute == ATTR_LABEL_TEXT) {
            // The label goes only to the widget header and is not kept in the table model.
            queueOp([t = tableWidget(c), at = column - 1, label = toQString(value)] {
                if (t) t->setHorizontalHeaderItem(at, new QTableWidgetItem(label));
            });
            return 0;
        }
        if (attribute != ATTR_TEXT_FONT) return static_cast<int>(UIE_BAD_ATTRIBUTE);
        // The font becomes the column default and is set on every cell of the column.
        c.table.columns[static_cast<std::size_t>(column - 1)].format.font = value;
        for (auto& row : c.table.rows)
            row[static_cast<std::size_t>(column - 1)].format.font = value;
        queueColumnCells(c, column);
        return 0;
    });
}

int SetTableRowAttribute(int panel, int control, int row, int attribute, int value) {
    return withTable(panel, control, "SetTableRowAttribute", [&](Ctrl& c) {
        if (row < 1 || row > rowCount(c)) return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
        if (attribute == ATTR_ROW_HEIGHT) {
            if (value < 0) return static_cast<int>(UIE_BAD_ARGUMENT);
            // Row height goes only to the widget; rows keep no height in the model.
            queueOp([t = tableWidget(c), at = row - 1, value] {
                if (t) t->setRowHeight(at, value);
            });
            return 0;
        }
        // Rows have no default format of their own, so each cell is set and queued in turn. With
        // no columns nothing is checked, and even an unknown attribute returns 0.
        auto& cells = c.table.rows[static_cast<std::size_t>(row - 1)];
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (int e = setFormat(cells[i].format, &cells[i], attribute, value)) return e;
            queueCell(c, Point{static_cast<int>(i) + 1, row}, cells[i]);
        }
        return 0;
    });
}

int SetActiveTableCell(int panel, int control, Point cell) {
    return withTable(panel, control, "SetActiveTableCell", [&](Ctrl& c) {
        // The active cell must be an existing cell.
        if (cellAt(c, cell) == nullptr) return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
        c.table.active = cell;
        queueOp([t = tableWidget(c), row = cell.y - 1, column = cell.x - 1] {
            if (!t) return;
            // Signals are blocked so moving the widget's current cell emits no table signals.
            const QSignalBlocker blocker(t.data());
            t->setCurrentCell(row, column);
            // The widget scrolls only when it already has an item at that cell.
            if (QTableWidgetItem* item = t->item(row, column)) t->scrollToItem(item);
        });
        return 0;
    });
}

int GetActiveTableCell(int panel, int control, Point* cell) {
    if (cell == nullptr) return UIE_BAD_ARGUMENT;
    return withTable(panel, control, "GetActiveTableCell", [&](Ctrl& c) {
        *cell = c.table.active;
        return 0;
    });
}
