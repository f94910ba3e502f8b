/*
 * Builds the job list for calibration and verification runs from page 1's channel, range and
 * reference selectors, and draws the result table. JobGenerator resets AUTO_WORK and fills it
 * through ADD_JOB. It then clears the table and redraws it only when the module is online: a
 * header in row 1, then one row per reference and job. RunReferences decides both how many
 * reference passes the table shows and which references they are.
 */
#include "qmb229metr_jobs.h"

#include "qmb229metr_ids.h"
#include "qmb229metr_state.h"

#include "uirt/uirt.h"

#include <cstdio>
#include <cstring>

AutoJob AUTO_WORK[MAX_AUTO_JOBS];
int AUTO_JOBS_QUANTITY = 0;

const char *const TEXT_RANGE[8] = {"  ±10 mV ", "  ±20 mV ", "  ±40 mV ", "  ±80 mV ",
                                   "0...10 mV", "0...20 mV", "0...40 mV", "0...80 mV"};
const char *const RefVoltageStr[2] = {"2.5 В", "5.0 В"};

namespace {

constexpr int ALL_ITEM = 8; // "ALL" item of the channel and range selectors
constexpr int REF_BOTH = 2; // "ALL" item of the reference selector
constexpr int RESULT_COLUMNS = 10;

// Appends the header row. Columns 1 and 2 hold the reference and the range, and the channel
// columns start at 3.
void DrawResultHeader()
{
    InsertTableRows(AUTO_TAB, AUTO_TAB_TABLE, -1, 1, VAL_CELL_STRING);
    SetTableCellVal(AUTO_TAB, AUTO_TAB_TABLE, MakePoint(1, 1), "Reference");
    SetTableCellVal(AUTO_TAB, AUTO_TAB_TABLE, MakePoint(2, 1), "Range");
    for (int c = 0; c < CHANNELS; ++c) {
        char text[8];
        std::snprintf(text, sizeof text, "CH %d", c + 1);
        SetTableCellVal(AUTO_TAB, AUTO_TAB_TABLE, MakePoint(c + 3, 1), text);
    }
    for (int col = 1; col <= RESULT_COLUMNS; ++col)
        SetTableCellAttribute(AUTO_TAB, AUTO_TAB_TABLE, MakePoint(col, 1), ATTR_TEXT_BOLD, 1);
    SetTableColumnAttribute(AUTO_TAB, AUTO_TAB_TABLE, 1, ATTR_COLUMN_WIDTH, 110);
    SetTableColumnAttribute(AUTO_TAB, AUTO_TAB_TABLE, 2, ATTR_COLUMN_WIDTH, 110);
    for (int col = 3; col <= RESULT_COLUMNS; ++col)
        SetTableColumnAttribute(AUTO_TAB, AUTO_TAB_TABLE, col, ATTR_COLUMN_WIDTH, 60);
}

// Appends one row. The row number must be that of the new last row, which JobGenerator keeps true
// by counting up from 2. A channel belonging to the job gets picture 2; any other channel gets
// picture 0.
void DrawResultRow(int row, int ref, const AutoJob &job)
{
    InsertTableRows(AUTO_TAB, AUTO_TAB_TABLE, -1, 1, VAL_CELL_STRING);
    SetTableCellVal(AUTO_TAB, AUTO_TAB_TABLE, MakePoint(1, row), RefVoltageStr[ref]);
    SetTableCellVal(AUTO_TAB, AUTO_TAB_TABLE, MakePoint(2, row), TEXT_RANGE[job.range]);
    for (int c = 0; c < CHANNELS; ++c) {
        bool inJob = false;
        for (int i = 0; i < job.count; ++i)
            inJob = inJob || job.channels[i] == c;
        SetTableCellPicture(AUTO_TAB, AUTO_TAB_TABLE, MakePoint(c + 3, row), picture[inJob ? 2 : 0]);
    }
}

} // namespace

void RESET_JOB() { AUTO_JOBS_QUANTITY = 0; }

// Jobs past MAX_AUTO_JOBS are dropped without notice. The record is zeroed first, so channel slots
// past the 8 copied ones are 0.
void ADD_JOB(const int32_t *channels, int range, int count)
{
    if (AUTO_JOBS_QUANTITY >= MAX_AUTO_JOBS)
        return;
    AutoJob &job = AUTO_WORK[AUTO_JOBS_QUANTITY++];
    std::memset(&job, 0, sizeof job);
    std::memcpy(job.channels, channels, 8 * sizeof(int32_t));
    job.range = range;
    job.count = count;
}

// An M3 module always gets a single 5.0 V pass. Otherwise "ALL" gives 2.5 V and then 5.0 V, item 1
// gives 5.0 V, and any other item gives 2.5 V.
int RunReferences(int refs[2])
{
    if (ModuleType() == 0) { // an "M3" module has the 5.0 V reference only
        refs[0] = 1;
        return 1;
    }
    int item = 0;
    GetCtrlIndex(AUTO_TAB, AUTO_TAB_REF_SELECT, &item);
    if (item == REF_BOTH) {
        refs[0] = 0;
        refs[1] = 1;
        return 2;
    }
    refs[0] = item == 1 ? 1 : 0;
    return 1;
}

// For example, channel "ALL" with range "ALL" gives 8 jobs, each covering every channel. With both
// references, that makes 16 result rows, numbered 2 to 17.
void JobGenerator()
{
    RESET_JOB();
    int chItem = 0, rangeItem = 0;
    GetCtrlIndex(AUTO_TAB, AUTO_TAB_CH_SEL, &chItem);
    GetCtrlIndex(AUTO_TAB, AUTO_TAB_Range_ch1_0, &rangeItem);
    int32_t channels[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    int count = CHANNELS;
    if (chItem != ALL_ITEM) {
        // A single channel becomes the first slot with a count of 1. A negative selector index is
        // read as channel 0.
        channels[0] = chItem < 0 ? 0 : chItem;
        count = 1;
    }
    if (rangeItem == ALL_ITEM) {
        for (int r = 0; r < 8; ++r)
            ADD_JOB(channels, r, count);
    } else {
        ADD_JOB(channels, rangeItem < 0 ? 0 : rangeItem, count);
    }

    // The table is cleared even when offline, so no stale rows remain, while AUTO_WORK is still
    // rebuilt.
    DeleteTableRows(AUTO_TAB, AUTO_TAB_TABLE, 1, -1);
    if (!QMB_229_ONLINE)
        return;
    DrawResultHeader();
    int refs[2];
    int nrefs = RunReferences(refs);
    int row = 2;
    for (int s = 0; s < nrefs; ++s)
        for (int j = 0; j < AUTO_JOBS_QUANTITY; ++j)
            DrawResultRow(row++, refs[s], AUTO_WORK[j]);
}
