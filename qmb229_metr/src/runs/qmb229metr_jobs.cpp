/*
 * Keeps the run's job list AUTO_WORK and the result table on page 1 in step. JobGenerator reads
 * the channel and range selectors, rebuilds AUTO_WORK and clears the table. Only when the module
 * is online does it draw a header row, then one row per reference and job with each channel's
 * initial picture. RunReferences decides which references a run covers and falls back to the 5.0 V
 * one. SetResultPicture later replaces a single cell through the same ResultTableRow and
 * ResultTableColumn mapping, so it relies on the AUTO_WORK that drew the table.
 */
#include "qmb229metr_jobs.h"

#include "qmb229metr_ids.h"
#include "qmb229metr_state.h"

#include "qmb229metrology/log_lines.h"
#include "uirt/uirt.h"

#include <cstdio>

AutoJobList AUTO_WORK;

namespace {

// The header bolds and sizes this many columns: the Reference and Range text columns at width 110,
// and every column from 3 on at width 60.
constexpr int RESULT_COLUMNS = 10;

void DrawResultHeader() {
    // The row is appended at the end; it becomes row 1 because JobGenerator has just deleted every
    // row.
    InsertTableRows(AUTO_TAB, AUTO_TAB_TABLE, -1, 1, VAL_CELL_STRING);
    SetTableCellVal(AUTO_TAB, AUTO_TAB_TABLE, MakePoint(1, 1), "Reference");
    SetTableCellVal(AUTO_TAB, AUTO_TAB_TABLE, MakePoint(2, 1), "Range");
    for (int c = 0; c < CHANNELS; ++c) {
        char text[8];
        std::snprintf(text, sizeof text, "CH %d", c + 1);
        SetTableCellVal(AUTO_TAB, AUTO_TAB_TABLE, MakePoint(ResultTableColumn(c), 1), text);
    }
    for (int col = 1; col <= RESULT_COLUMNS; ++col)
        SetTableCellAttribute(AUTO_TAB, AUTO_TAB_TABLE, MakePoint(col, 1), ATTR_TEXT_BOLD, 1);
    SetTableColumnAttribute(AUTO_TAB, AUTO_TAB_TABLE, 1, ATTR_COLUMN_WIDTH, 110);
    SetTableColumnAttribute(AUTO_TAB, AUTO_TAB_TABLE, 2, ATTR_COLUMN_WIDTH, 110);
    for (int col = 3; col <= RESULT_COLUMNS; ++col)
        SetTableColumnAttribute(AUTO_TAB, AUTO_TAB_TABLE, col, ATTR_COLUMN_WIDTH, 60);
}

// The new row is appended at the end but its cells are addressed by `row`, so the caller must pass
// the number of the row just appended.
void DrawResultRow(int row, int ref, const AutoJob &job) {
    InsertTableRows(AUTO_TAB, AUTO_TAB_TABLE, -1, 1, VAL_CELL_STRING);
    // The masks keep the indexes to 0..1 and 0..7; for example, range 9 reads as entry 1.
    SetTableCellVal(AUTO_TAB, AUTO_TAB_TABLE, MakePoint(1, row), RefVoltageStr[ref & 1]);
    SetTableCellVal(AUTO_TAB, AUTO_TAB_TABLE, MakePoint(2, row), TEXT_RANGE[job.range & 7]);
    for (int c = 0; c < CHANNELS; ++c)
        SetTableCellPicture(AUTO_TAB, AUTO_TAB_TABLE, MakePoint(ResultTableColumn(c), row),
                            picture[InitialPicture(job, c)]);
}

}  // namespace

int RefSelectItem() {
    int item = 0;
    // If the call leaves `item` unset, the function returns 0.
    GetCtrlIndex(AUTO_TAB, AUTO_TAB_REF_SELECT, &item);
    return item;
}

int RunReferences(int refs[2]) {
    // The three-argument overload picks the references for the open module type and selector item;
    // this wrapper only adds the fallback, and `refs` must hold two entries.
    int n = RunReferences(ModuleType(), RefSelectItem(), refs);
    if (n == 0) {  // nothing selected yet: the 5.0 V reference every module has
        refs[0] = REF_5V0;
        n = 1;
    }
    return n;
}

void JobGenerator() {
    int chItem = 0, rangeItem = 0;
    GetCtrlIndex(AUTO_TAB, AUTO_TAB_CH_SEL, &chItem);
    // Only the first channel's range selector is read to build the jobs.
    GetCtrlIndex(AUTO_TAB, AUTO_TAB_Range_ch1_0, &rangeItem);
    // An empty ring reads -1: take its first item rather than no job at all.
    if (JobGenerator(&AUTO_WORK, chItem < 0 ? 0 : chItem, rangeItem < 0 ? 0 : rangeItem) < 0)
        JobGenerator(&AUTO_WORK, 0, 0);

    // Deleting from row 1 with count -1 clears the whole table, even when the module is offline
    // and nothing is redrawn.
    DeleteTableRows(AUTO_TAB, AUTO_TAB_TABLE, 1, -1);
    if (!QMB_229_ONLINE) return;
    DrawResultHeader();
    int refs[2];
    int nrefs = RunReferences(refs);
    // References form the outer loop, so each reference gets a block of AUTO_WORK.quantity rows.
    for (int s = 0; s < nrefs; ++s)
        for (int j = 0; j < AUTO_WORK.quantity; ++j)
            DrawResultRow(ResultTableRow(j, AUTO_WORK.quantity, s), refs[s], AUTO_WORK.jobs[j]);
}

void SetResultPicture(int jobIndex, int refsDone, int channel, int pictureIndex) {
    // An index outside 0..PICTURES-1 leaves the cell as it is; `refsDone` is the reference pass
    // `s` that DrawResultRow used for the row.
    if (pictureIndex < 0 || pictureIndex >= PICTURES) return;
    SetTableCellPicture(AUTO_TAB, AUTO_TAB_TABLE,
                        MakePoint(ResultTableColumn(channel),
                                  ResultTableRow(jobIndex, AUTO_WORK.quantity, refsDone)),
                        picture[pictureIndex]);
}
