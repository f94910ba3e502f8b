// Rules of the QMB136 measurement page: which controls of a row are dimmed, the items of a
// row's range ring, and the all-channels row ("ON", "Mode", "Range", resistance range) that
// both sets the rows and follows them.
#pragma once

#include <array>
#include <vector>

#include "qmb136core/defs.h"

constexpr int QMB136_MODE_ALL_CUSTOM = 6;   // "Custom" item of the mode ring of all channels
constexpr int QMB136_RANGE_ALL_CUSTOM = 4;  // "Custom" item of both all-channels range rings

struct PageRow {
    bool checked = false;
    int mode = QMB136_MODE_ITEM_DC;
    int range = 0;
};

// Dimmed state of a row's controls as the redraw leaves it.
struct RowDimming {
    bool checkbox = false;  // the enable checkbox
    bool controls = false;  // mode ring, range ring and value string
};
// A row is dimmed when unchecked or when no module is open; a checked resistance row among
// inputs 1-8 whose controls are active also dims row + 8, whose inputs it uses.
std::array<RowDimming, QMB136_ROWS> DimRows(const std::array<PageRow, QMB136_ROWS>& rows,
                                            bool moduleOpen);

// Range ring items of a row in `mode`: the resistance ranges for "R", else the voltage ranges.
std::array<const char*, QMB136_RANGE_ITEMS> RangeItems(int mode);

// Which all-channels control was committed (or none: a row or the start-up).
enum class AllControl { None, On, Mode, Range, ResRange };

struct AllRow {
    int on = 1;
    int mode = QMB136_MODE_ITEM_DC;
    int range = 0;
    int resRange = 0;
};

// Applies a commit of the all-channels control `which` with `value` to the rows ("Custom" sets
// no row), then makes the all-channels row follow the rows under the dimmed state `dim`.
void ApplyAllRow(AllControl which, int value, std::array<PageRow, QMB136_ROWS>* rows,
                 const std::array<RowDimming, QMB136_ROWS>& dim, AllRow* all);
