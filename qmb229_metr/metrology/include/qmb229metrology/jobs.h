// The job list of a verification or calibration run, the references a run
// covers, and where each job sits in the page-1 result table.
#pragma once

enum {
    AUTO_JOB_CHANNELS = 16,  // room in a record; at most 8 are used
    AUTO_JOBS_MAX = 64,
    SELECT_ALL = 8,       // "ALL" item of the channel and range selectors
    REF_SELECT_BOTH = 2,  // "ALL" item of the reference selector
    REF_2V5 = 0,
    REF_5V0 = 1,
};

struct AutoJob {
    int channels[AUTO_JOB_CHANNELS];  // 0-based channel numbers; the first `count` are used
    int range;                        // 0-7
    int count;                        // 1 or 8
};

struct AutoJobList {
    AutoJob jobs[AUTO_JOBS_MAX];
    int quantity;  // AUTO_JOBS_QUANTITY
};

void RESET_JOB(AutoJobList* list);

// Appends a job with 8 channel numbers copied from `channels`; -1 when the list is full.
int ADD_JOB(AutoJobList* list, const int channels[8], int range, int count);

// One job per selected range with the selected channels; SELECT_ALL (8) means
// all channels (0-7, count 8) or all ranges (0-7 in order). Returns the number
// of jobs, or -1 (empty list) for a selector outside 0..8.
int JobGenerator(AutoJobList* list, int channelSelect, int rangeSelect);

// References of a run in order (REF_2V5, REF_5V0): a module of type 0 ("M3")
// runs 5.0 V only; others run the one selected or both. Returns the count
// (0 for an unknown selector).
int RunReferences(int moduleType, int refSelect, int refs[2]);

// Result-table cell of job `jobIndex` and `channel` for the `refsDone`-th
// reference of the run (row 1 is the header, column 1-2 the names).
int ResultTableRow(int jobIndex, int jobCount, int refsDone);
int ResultTableColumn(int channel);

// Picture a channel cell starts with: 2 when the job measures the channel, else 0.
int InitialPicture(const AutoJob& job, int channel);
