/*
 * Tests the job list. JobGenerator takes a channel selector and a range selector, each SELECT_ALL
 * or an index, and builds one job per selected range holding the selected channels. The tests also
 * cover ADD_JOB and RESET_JOB at capacity, which references a run uses for each module type, and
 * where results land in the result table together with the initial pictures.
 */
#include <gtest/gtest.h>

#include "qmb229metrology/jobs.h"

namespace {

// The second argument selects channels and the third selects ranges. (5, 2) gives one job on range
// 2 holding channel 5.
TEST(JobGenerator, SelectorsGiveOneJobPerRangeWithTheChannels) {
    AutoJobList list{};
    ASSERT_EQ(JobGenerator(&list, SELECT_ALL, SELECT_ALL), 8);
    for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(list.jobs[j].range, j);
        EXPECT_EQ(list.jobs[j].count, 8);
        for (int c = 0; c < 8; ++c) EXPECT_EQ(list.jobs[j].channels[c], c);
    }

    ASSERT_EQ(JobGenerator(&list, 5, 2), 1);
    EXPECT_EQ(list.jobs[0].range, 2);
    EXPECT_EQ(list.jobs[0].count, 1);
    EXPECT_EQ(list.jobs[0].channels[0], 5);

    ASSERT_EQ(JobGenerator(&list, 0, SELECT_ALL), 8);
    EXPECT_EQ(list.jobs[7].range, 7);
    EXPECT_EQ(list.jobs[7].count, 1);
    EXPECT_EQ(list.jobs[7].channels[0], 0);

    ASSERT_EQ(JobGenerator(&list, SELECT_ALL, 6), 1);
    EXPECT_EQ(list.jobs[0].count, 8);
}

// An invalid selector returns -1 and leaves the list empty, even when it held eight jobs before.
TEST(JobGenerator, UnknownSelectorGivesAnEmptyList) {
    AutoJobList list{};
    JobGenerator(&list, SELECT_ALL, SELECT_ALL);
    EXPECT_EQ(JobGenerator(&list, 9, 0), -1);
    EXPECT_EQ(list.quantity, 0);
    EXPECT_EQ(JobGenerator(&list, 0, -1), -1);
    EXPECT_EQ(list.quantity, 0);
}

// The list accepts exactly AUTO_JOBS_MAX jobs. The next ADD_JOB returns -1 and quantity stays at
// the maximum.
TEST(JobList, AddStopsAtCapacity) {
    AutoJobList list{};
    const int channels[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < AUTO_JOBS_MAX; ++i) ASSERT_EQ(ADD_JOB(&list, channels, i % 8, 8), 0);
    EXPECT_EQ(ADD_JOB(&list, channels, 0, 8), -1);
    EXPECT_EQ(list.quantity, AUTO_JOBS_MAX);
    RESET_JOB(&list);
    EXPECT_EQ(list.quantity, 0);
}

TEST(RunReferences, TypeM3RunsFiveVoltsOnly) {
    struct Case {
        int type, select;
        int count, first, second;
    } cases[] = {
        {0, REF_SELECT_BOTH, 1, REF_5V0, -1},
        {0, REF_2V5, 1, REF_5V0, -1},
        {1, REF_SELECT_BOTH, 2, REF_2V5, REF_5V0},
        {2, REF_2V5, 1, REF_2V5, -1},
        {2, REF_5V0, 1, REF_5V0, -1},
        {1, 3, 0, -1, -1},
    };
    for (const Case& c : cases) {
        int refs[2] = {-1, -1};
        EXPECT_EQ(RunReferences(c.type, c.select, refs), c.count) << c.type << "/" << c.select;
        EXPECT_EQ(refs[0], c.first) << c.type << "/" << c.select;
        EXPECT_EQ(refs[1], c.second) << c.type << "/" << c.select;
    }
}

// The row is 2 + channel + 8 * reference index (0 → 2, 7 → 9, the second reference → 10), and the
// column is 3 + channel. InitialPicture gives 2 to a channel the job contains and 0 to any other.
TEST(ResultTable, BlocksPerReferenceAndPendingPictures) {
    EXPECT_EQ(ResultTableRow(0, 8, 0), 2);
    EXPECT_EQ(ResultTableRow(7, 8, 0), 9);
    EXPECT_EQ(ResultTableRow(0, 8, 1), 10);  // second reference's block follows the first
    EXPECT_EQ(ResultTableColumn(0), 3);
    EXPECT_EQ(ResultTableColumn(7), 10);

    AutoJobList list{};
    JobGenerator(&list, 3, 0);
    EXPECT_EQ(InitialPicture(list.jobs[0], 3), 2);
    EXPECT_EQ(InitialPicture(list.jobs[0], 0), 0);
    JobGenerator(&list, SELECT_ALL, 0);
    EXPECT_EQ(InitialPicture(list.jobs[0], 0), 2);
}

}  // namespace
