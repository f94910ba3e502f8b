/*
 * Tests the log lines a run writes: the verification job header, reference header, point line and
 * summary, then the calibration header, point line and result block, and finally the error-type
 * and coefficient-change lines. Texts are compared character for character, so the column widths
 * and decimals are fixed. Channels appear 1-based, and colours come from the grading thresholds.
 */
#include <gtest/gtest.h>

#include <string>

#include "qmb229metrology/log_lines.h"

namespace {

// Channels 0 and 7 are shown as CH[1] and CH[8], one reading column and one error column each.
AutoJob TwoChannelJob(int range) {
    AutoJob job{};
    job.range = range;
    job.count = 2;
    job.channels[0] = 0;
    job.channels[1] = 7;
    return job;
}

// A job header is three lines: a blank line, the range name on teal, and the column titles white
// on black.
TEST(VerifyLines, JobHeaderNamesTheRangeAndTheChannels) {
    std::vector<LogLine> lines = VerifyJobHeaderLines(TwoChannelJob(4));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "");
    EXPECT_EQ(lines[1].text, "   Входной диапазон 0...10 mV:");
    EXPECT_EQ(lines[1].backColour, COLOUR_TEAL);
    EXPECT_EQ(lines[2].text,
              "   U Point      UADC     CH[1]     CH[8]  ERROR[1]  ERROR[8]           MAXERROR");
    EXPECT_EQ(lines[2].textColour, COLOUR_WHITE);
    EXPECT_EQ(lines[2].backColour, COLOUR_BLACK);

    std::vector<LogLine> ref = ReferenceHeaderLines(REF_2V5);
    EXPECT_EQ(ref[1].text, "   Опорное напряжение 2.5 В:");
    EXPECT_EQ(ref[1].backColour, COLOUR_GREY);
}

// LogDigits here gives UADC 2 decimals, readings 3 and errors 5, as the expected text shows. The
// error 0.15625 against 0.3 is a ratio of about 0.52, just past half, so the line is yellow.
TEST(VerifyLines, PointLineShowsScaledReadingsAndUngradedErrors) {
    const double u[2] = {5.015625, 4.984375};
    PointGrade g{};
    GradePoint(ERROR_REDUCED, 0, 0.3, 5.0, u, 2, &g);
    LogLine line = VerifyPointLine(5.0, 5.0, u, 2.0, g, 2, LogDigits{2, 3, 5});
    // Readings shown times Kref (2.0 here), errors from the unscaled readings.
    EXPECT_EQ(
        line.text,
        "     5.000      5.00    10.031     9.969   0.15625  -0.15625       0.300 (±15.0 мкВ)");
    EXPECT_EQ(line.coloured, 1);
    EXPECT_EQ(line.backColour, COLOUR_YELLOW);
}

// Only references listed in refs are scanned. A range appears only if its worst error passes
// SummaryLineNeeded, so 0.0000005 is left out. The stored channel 5 prints as 6, range 3 prints as
// ±80 mV and range 7 as 0...80 mV.
TEST(SummaryLines, OneLinePerReferenceAndRangeWithAnError) {
    VerifyRecord record{};
    ZeroRunRecord(&record);
    record.run[REF_2V5][3] = WorstError{-0.21, 76.0, 5, 0.25, 0};
    record.run[REF_5V0][0] = WorstError{0.0000005, 1.0, 0, 0.25, 0};  // below the threshold
    record.run[REF_5V0][7] = WorstError{0.3, 4.0, 1, 0.25, 0};
    const int refs[2] = {REF_2V5, REF_5V0};
    std::vector<LogLine> lines = SummaryLines(record, refs, 2, 3);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].text, "ИТОГО:");
    EXPECT_EQ(lines[1].backColour, COLOUR_OLIVE);
    EXPECT_EQ(lines[2].text,
              "   Ref         Range            Channel      U Point       ERROR       MAXERROR");
    EXPECT_EQ(lines[3].text,
              "  2.5 В        ±80 mV              6         76.00        -0.210         0.250");
    // 0.21 / 0.25 = 0.84 lies above the 0.8 picture threshold, so the summary uses the dark-red
    // grade.
    EXPECT_EQ(lines[3].backColour, COLOUR_DARK_RED);  // 0.84 of the allowed error
    EXPECT_EQ(lines[4].text,
              "  5.0 В      0...80 mV             2          4.00         0.300         0.250");
    EXPECT_EQ(lines[4].backColour, COLOUR_RED);

    const int onlyFive[1] = {REF_5V0};
    // Three heading lines plus the single 5.0 V line.
    EXPECT_EQ(SummaryLines(record, onlyFive, 1, 3).size(), 4u);
}

// The result block has 11 lines. The old-scale row is never coloured. The new-scale row turns red
// when any channel was refused and green once every channel is accepted. Float coefficients are
// printed with 5 decimals.
TEST(CalibrationLines, HeaderPointAndResultBlocks) {
    AutoJob job = TwoChannelJob(1);
    std::vector<LogLine> header = CalibrationJobHeaderLines(job);
    EXPECT_EQ(header[0].text, "           Callibrate Range   ±20 mV ");
    EXPECT_EQ(header[1].text, "        U Point     UADC         CH[1]       CH[8]       ");

    const double m[2] = {18.25, 17.5};
    EXPECT_EQ(CalibrationPointLine(18.0, 18.001, m, 2, LogDigits{3, 2, 0}).text,
              "        18.0      18.001       18.25       17.50");

    ChannelCalibration results[2] = {};
    results[0] = ChannelCalibration{CALC_OK,  1,       1,       5848300, 8388600, 1.0000003,
                                    -0.00001, 5848298, 8388608, 1.0,     0.0};
    results[1] = ChannelCalibration{
        CALC_SCALE_REFUSED, 0, 3, 7000000, 8388608, 1.19, 0.0, 5848298, 8388608, 1.0, 0.0};
    std::vector<LogLine> lines = CalibrationResultLines(results, 2);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[1].text, "              OLD  Scale       5848298     5848298");
    EXPECT_EQ(lines[1].coloured, 0);
    EXPECT_EQ(lines[2].text, "                   Scale       5848300     7000000");
    EXPECT_EQ(lines[2].backColour, COLOUR_RED);  // one channel refused
    EXPECT_EQ(lines[4].text, "                   Offset      8388600     8388608");
    EXPECT_EQ(lines[7].text, "                   Scale       1.00000     1.19000");
    EXPECT_EQ(lines[9].text, "                   Offset     -0.00001     0.00000");

    results[1].accepted = 1;
    EXPECT_EQ(CalibrationResultLines(results, 2)[2].backColour, COLOUR_GREEN);
}

}  // namespace

namespace {

// An unknown error type gives an empty line. Range names are fixed width, so "...FROM" follows
// "±20 mV " after a space but follows "0...80 mV" directly, and channels print 1-based.
TEST(FixedLines, ErrorTypeAndChangedLines) {
    EXPECT_EQ(ErrorTypeLine(ERROR_REDUCED), "Используется приведённая погрешность");
    EXPECT_EQ(ErrorTypeLine(ERROR_RELATIVE), "Используется относительная погрешность");
    EXPECT_EQ(ErrorTypeLine(2), "");
    EXPECT_EQ(CoeffChangeLine(CoeffChange{1, 1, 1, 8388608, 8388000}),
              "Changed: Offset in Channel 2, on Range   ±20 mV ...FROM 8388608 TO 8388000");
    EXPECT_EQ(CoeffChangeLine(CoeffChange{7, 0, 0, 5848298, 5848300}),
              "Changed: Scale in Channel 1, on Range 0...80 mV...FROM 5848298 TO 5848300");
}

}  // namespace
