/*
 * Decides the dimmed state of the page's 16 rows and the range ring labels. It also carries
 * commits of the all-channels row down to the rows, then recomputes that row from them. Callers
 * get the dimming from DimRows and pass it to ApplyAllRow, so the "ON" and mode summaries look
 * only at rows whose controls are not dimmed.
 */
#include "qmb136core/page_rows.h"

namespace {
// Any mode from 3 up counts as resistance, not only the "R" value itself.
bool isResistance(const PageRow& row) { return row.mode >= QMB136_MODE_ITEM_R; }

// The value shared by the rows that `pick` selects, "Custom" when they differ; `current` stays
// when no row is selected.
template <class Pick>
int follow(const std::array<PageRow, QMB136_ROWS>& rows, Pick pick, int current) {
    bool found = false;
    int value = current;
    for (const PageRow& row : rows) {
        if (!pick(row)) continue;
        if (!found) {
            value = row.range;
            found = true;
        } else if (row.range != value) {
            return QMB136_RANGE_ALL_CUSTOM;
        }
    }
    return value;
}
}  // namespace

std::array<RowDimming, QMB136_ROWS> DimRows(const std::array<PageRow, QMB136_ROWS>& rows,
                                            bool moduleOpen) {
    std::array<RowDimming, QMB136_ROWS> dim{};
    // In this pass only the controls are dimmed. Checkboxes stay active, so an unchecked row can
    // still be checked.
    for (int r = 0; r < QMB136_ROWS; ++r) dim[r].controls = !rows[r].checked || !moduleOpen;
    for (int r = 0; r < QMB136_ROWS / 2; ++r) {
        // A paired row is fully dimmed, checkbox included, whatever its own checked state.
        if (isResistance(rows[r]) && rows[r].checked && !dim[r].controls) dim[r + 8] = {true, true};
    }
    return dim;
}

std::array<const char*, QMB136_RANGE_ITEMS> RangeItems(int mode) {
    if (mode >= QMB136_MODE_ITEM_R) return {"400 Om", "1200 Om", "4000 Om"};
    return {"10V", "2 V", "0.4V"};
}

void ApplyAllRow(AllControl which, int value, std::array<PageRow, QMB136_ROWS>* rows,
                 const std::array<RowDimming, QMB136_ROWS>& dim, AllRow* all) {
    // Each control changes only the field it owns. Range reaches only voltage rows and ResRange
    // only resistance rows.
    for (int r = 0; r < QMB136_ROWS; ++r) {
        PageRow& row = (*rows)[r];
        switch (which) {
        // "ON" sets every row, dimmed ones included.
        case AllControl::On: row.checked = value != 0; break;
        case AllControl::Range:
            if (value != QMB136_RANGE_ALL_CUSTOM && !isResistance(row)) row.range = value;
            break;
        case AllControl::ResRange:
            if (value != QMB136_RANGE_ALL_CUSTOM && isResistance(row)) row.range = value;
            break;
        case AllControl::Mode:
            // Inputs 9-16 have no "R" item: they stay as they are.
            if (value != QMB136_MODE_ALL_CUSTOM &&
                (value < QMB136_MODE_ITEM_R || r < QMB136_ROWS / 2))
                row.mode = value;
            break;
        case AllControl::None: break;
        }
    }
    // "ON" reads 1 unless some row is unchecked while its checkbox is active. Rows dimmed by a
    // resistance partner do not count.
    all->on = 1;
    for (int r = 0; r < QMB136_ROWS; ++r)
        if (!(*rows)[r].checked && !dim[r].checkbox) all->on = 0;
    all->range = follow(
        *rows, [](const PageRow& row) { return !isResistance(row); }, all->range);
    all->resRange = follow(
        *rows, [](const PageRow& row) { return isResistance(row); }, all->resRange);
    // The summary starts from the first row's mode and becomes "Custom" as soon as a row with
    // active controls differs from it.
    all->mode = (*rows)[0].mode;
    for (int r = 0; r < QMB136_ROWS; ++r)
        if (!dim[r].controls && (*rows)[r].mode != all->mode) all->mode = QMB136_MODE_ALL_CUSTOM;
}
