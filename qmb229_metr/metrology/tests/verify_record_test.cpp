/*
 * Tests how graded points are recorded. The fixture holds one three-channel job on range 0. Point
 * grades one set of readings with GradePoint and passes the grade to RecordPoint, which updates
 * two places: run[ref][range], the worst point per reference and range, and job[i], the worst per
 * position in the job. The worst is chosen by grade first and by error size second. A point that
 * cannot be graded is kept as a failure. WorstPicture, WorstColours and SummaryLineNeeded read the
 * stored worst.
 */
#include <gtest/gtest.h>

#include "qmb229metrology/verify_record.h"

namespace {

// A job of three channels on range 0, graded with reduced errors against 0.25 %.
class VerifyRecordTest : public testing::Test {
protected:
    // A fresh record and job before each test. The job's channels are 2, 4 and 6, so job[i]
    // indexes positions in the job, not channel numbers.
    void SetUp() override {
        ZeroRunRecord(&record);
        job = AutoJob{};
        job.range = 0;
        job.count = 3;
        job.channels[0] = 2;
        job.channels[1] = 4;
        job.channels[2] = 6;
    }
    void Point(int type, double classValue, double uref, double u0, double u1, double u2,
               int ref = REF_5V0) {
        const double u[3] = {u0, u1, u2};
        PointGrade g{};
        GradePoint(type, job.range, classValue, uref, u, 3, &g);
        RecordPoint(&record, ref, job, uref, g);
    }
    VerifyRecord record{};
    AutoJob job{};
};

// 0.015625 / 10 * 100 = 0.15625 and -0.0234375 / 10 * 100 = -0.234375. The sign of the worst is
// kept, and |-0.234375| / 0.3125 = 0.75 gives picture 4.
TEST_F(VerifyRecordTest, WorstPerReferenceAndRangeAndPerJobChannel) {
    // Readings chosen so that every error is exact in binary; allowed error 0.3125 %.
    Point(ERROR_REDUCED, 0.3125, 5.0, 5.0, 5.015625,
          4.9921875);  // ch 4: 0.15625 %, ch 6: -0.078125 %
    Point(ERROR_REDUCED, 0.3125, -5.0, -5.0, -5.0, -5.0234375);  // ch 6: -0.234375 %

    const WorstError& run = record.run[REF_5V0][0];
    EXPECT_EQ(run.error, -0.234375);
    EXPECT_EQ(run.channel, 6);
    EXPECT_EQ(run.point, -5.0);
    EXPECT_EQ(run.allowed, 0.3125);
    EXPECT_EQ(WorstPicture(run), 4);  // 0.75 of the allowed error
    EXPECT_TRUE(SummaryLineNeeded(run));
    EXPECT_FALSE(SummaryLineNeeded(record.run[REF_2V5][0]));

    // job[0] (channel 2) reads exactly every time, so its worst stays at 0.
    EXPECT_EQ(record.job[0].error, 0.0);
    EXPECT_EQ(WorstPicture(record.job[0]), 1);
    EXPECT_EQ(record.job[1].error, 0.15625);
    EXPECT_EQ(record.job[1].channel, 4);
    EXPECT_EQ(WorstPicture(record.job[1]), 1);  // exactly half
    EXPECT_EQ(record.job[2].error, -0.234375);
    EXPECT_EQ(WorstPicture(record.job[2]), 4);

    // ZeroJobRecord clears only the per-job entries, so worst values can be collected per job
    // while the run record builds up across jobs.
    ZeroJobRecord(&record);
    EXPECT_EQ(record.job[2].error, 0.0);
    EXPECT_EQ(record.run[REF_5V0][0].error, -0.234375);  // the run record stays
}

// A record with no points gives picture 1 and no summary line.
TEST_F(VerifyRecordTest, RangeWithoutPointsGivesPictureOneAndNoSummaryLine) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WorstPicture(record.job[i]), 1);
    EXPECT_FALSE(SummaryLineNeeded(record.run[REF_5V0][0]));
}

// At 9.5 mV the error is 0.0475 / 9.5 * 100 = 0.5 against an allowed (10 / 9.5 - 1) * 0.05 + 0.1 ≈
// 0.1026, a ratio near 4.9. Near zero the 2 % error is only about a fifth of its allowed error.
// Ranking by grade lets the smaller error win.
TEST_F(VerifyRecordTest, FailingRelativePointIsNotHiddenByALargerAllowedError) {
    // Near 0 mV: 2 % error, allowed about 10 %. At full scale: 0.5 % error, allowed 0.1026 %.
    Point(ERROR_RELATIVE, 0.1, 0.05, 0.051, 0.05, 0.05);
    Point(ERROR_RELATIVE, 0.1, 9.5, 9.5475, 9.5, 9.5);
    const WorstError& run = record.run[REF_5V0][0];
    EXPECT_EQ(run.point, 9.5);
    EXPECT_NEAR(run.error, 0.5, 1e-9);
    EXPECT_EQ(WorstPicture(run), 3);
    EXPECT_EQ(WorstPicture(record.job[0]), 3);
    EXPECT_EQ(WorstColours(run).back, COLOUR_RED);
}

// 0.0025, 0.005 and 0.001 mV on a 10 mV scale give 0.025, 0.05 and 0.01 %. All are below half of
// 0.25, so they share picture 1 and only the size decides.
TEST_F(VerifyRecordTest, SameGradeKeepsTheLargestError) {
    Point(ERROR_REDUCED, 0.25, 5.0, 5.0025, 5.0, 5.0);  // 0.025 %
    Point(ERROR_REDUCED, 0.25, 5.0, 5.005, 5.0, 5.0);   // 0.05 %, same grade: larger wins
    Point(ERROR_REDUCED, 0.25, 5.0, 5.001, 5.0, 5.0);   // smaller: ignored
    EXPECT_NEAR(record.job[0].error, 0.05, 1e-12);
    EXPECT_NEAR(record.run[REF_5V0][0].error, 0.05, 1e-12);
}

// The failure covers the whole point, so every channel of the job takes picture 3, not only the
// one that read worst.
TEST_F(VerifyRecordTest, UngradeablePointIsRecordedAsAFailure) {
    Point(ERROR_RELATIVE, 0.1, 5.0, 5.0, 5.0, 5.0);
    Point(ERROR_RELATIVE, 0.1, 0.0, 0.0, 0.0, 0.0);   // voltmeter read 0 mV
    Point(ERROR_RELATIVE, 0.1, 5.0, 5.01, 5.0, 5.0);  // a later larger error does not clear it
    const WorstError& run = record.run[REF_5V0][0];
    EXPECT_EQ(run.failed, 1);
    EXPECT_EQ(run.point, 0.0);
    EXPECT_EQ(WorstPicture(run), 3);
    EXPECT_TRUE(SummaryLineNeeded(run));
    EXPECT_EQ(WorstColours(run).back, COLOUR_RED);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WorstPicture(record.job[i]), 3) << i;
}

}  // namespace
