/*
 * Expands channel and range selections into a list of jobs, one per range, each holding one
 * channel or all eight, and maps job and channel indices to result table cells.
 */
#include "qmb229metrology/jobs.h"

#include <cstring>

void RESET_JOB(AutoJobList* list) { std::memset(list, 0, sizeof *list); }

int ADD_JOB(AutoJobList* list, const int channels[8], int range, int count) {
    if (list->quantity >= AUTO_JOBS_MAX) return -1;
    AutoJob& job = list->jobs[list->quantity++];
    std::memset(&job, 0, sizeof job);
    std::memcpy(job.channels, channels, 8 * sizeof channels[0]);
    job.range = range;
    job.count = count;
    return 0;
}

// Returns -1 for out-of-range selections after the list is already cleared; e.g. SELECT_ALL for
// both gives 8 jobs of 8 channels.
int JobGenerator(AutoJobList* list, int channelSelect, int rangeSelect) {
    RESET_JOB(list);
    if (channelSelect < 0 || channelSelect > SELECT_ALL || rangeSelect < 0 ||
        rangeSelect > SELECT_ALL)
        return -1;

    int channels[8] = {channelSelect, 0, 0, 0, 0, 0, 0, 0};
    int count = 1;
    if (channelSelect == SELECT_ALL) {
        for (int c = 0; c < 8; ++c) channels[c] = c;
        count = 8;
    }
    int first = rangeSelect == SELECT_ALL ? 0 : rangeSelect;
    int last = rangeSelect == SELECT_ALL ? 7 : rangeSelect;
    for (int r = first; r <= last; ++r) ADD_JOB(list, channels, r, count);
    return list->quantity;
}

// Module type 0 always uses the 5.0 V reference whatever refSelect is; an unknown selection yields
// no references.
int RunReferences(int moduleType, int refSelect, int refs[2]) {
    if (moduleType == 0) {
        refs[0] = REF_5V0;
        return 1;
    }
    if (refSelect == REF_SELECT_BOTH) {
        refs[0] = REF_2V5;
        refs[1] = REF_5V0;
        return 2;
    }
    if (refSelect == REF_2V5 || refSelect == REF_5V0) {
        refs[0] = refSelect;
        return 1;
    }
    return 0;
}

// Rows for later references follow all jobs of earlier ones: job 1 of 8 with one reference done is
// row 1 + 2 + 8 = 11.
int ResultTableRow(int jobIndex, int jobCount, int refsDone) {
    return jobIndex + 2 + jobCount * refsDone;
}

int ResultTableColumn(int channel) { return channel + 3; }

int InitialPicture(const AutoJob& job, int channel) {
    for (int i = 0; i < job.count && i < AUTO_JOB_CHANNELS; ++i)
        if (job.channels[i] == channel) return 2;
    return 0;
}
