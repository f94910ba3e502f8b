/*
 * Tests the point editing and generation of the settings record: adding, deleting and spreading
 * points within one range's row of the points array and its count. Each test starts from a zeroed
 * record and reads a range back as a vector of its counted points. The checks cover refusals of
 * duplicates, of a full range and of range indices outside 0 to RANGES-1. They also check that no
 * call changes a range other than the one it was given.
 */
#include "qmb229settings/PREF_229_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Zeroing the whole record byte by byte gives every range a count of zero, so each test starts
// with all ranges empty.
DefsRecord Empty() {
    DefsRecord d;
    std::memset(&d, 0, sizeof d);
    return d;
}

// Only the first pointCount[r] entries are copied, so stale values left past the count after a
// delete are never compared.
std::vector<double> Points(const DefsRecord &d, int r) {
    return std::vector<double>(d.points[r], d.points[r] + d.pointCount[r]);
}

TEST(PointEditor, AddsInOrderRefusesDuplicatesAndAFullRange) {
    DefsRecord d = Empty();
    EXPECT_TRUE(AddPoint(d, 2, 5.0));
    EXPECT_TRUE(AddPoint(d, 2, -5.0));
    // An exact repeat is refused, but the next line shows that a value only 1e-7 away counts as a
    // new point.
    EXPECT_FALSE(AddPoint(d, 2, 5.0));
    EXPECT_TRUE(AddPoint(d, 2, 5.0000001));
    EXPECT_EQ(Points(d, 2), (std::vector<double>{5.0, -5.0, 5.0000001}));
    EXPECT_EQ(d.pointCount[1], 0);

    // Fills range 0 with the values 0 to MAX_POINTS-1, so the 1000.0 that follows meets a full
    // range and must be refused.
    for (int i = 0; i < MAX_POINTS; ++i) ASSERT_TRUE(AddPoint(d, 0, i));
    EXPECT_FALSE(AddPoint(d, 0, 1000.0));
    EXPECT_EQ(d.pointCount[0], MAX_POINTS);
    EXPECT_EQ(d.pointCount[1], 0);  // nothing spilled into the next range

    // Both ends are refused: -1 and RANGES itself, so the valid indices are 0 to RANGES-1.
    EXPECT_FALSE(AddPoint(d, -1, 1.0));
    EXPECT_FALSE(AddPoint(d, RANGES, 1.0));
}

TEST(PointEditor, DeleteMovesLaterPointsUp) {
    DefsRecord d = Empty();
    for (double v : {1.0, 2.0, 3.0, 4.0}) AddPoint(d, 5, v);
    // Deleting index 1 removes 2.0, and 3.0 and 4.0 move to indices 1 and 2.
    EXPECT_TRUE(DeletePoint(d, 5, 1));
    EXPECT_EQ(Points(d, 5), (std::vector<double>{1.0, 3.0, 4.0}));
    EXPECT_TRUE(DeletePoint(d, 5, 2));
    EXPECT_EQ(Points(d, 5), (std::vector<double>{1.0, 3.0}));
    // With two points left, index 2 equals the count and is refused like the negative index on the
    // next line.
    EXPECT_FALSE(DeletePoint(d, 5, 2));
    EXPECT_FALSE(DeletePoint(d, 5, -1));
    DeleteAllPoints(d, 5);
    EXPECT_EQ(d.pointCount[5], 0);
    EXPECT_FALSE(DeletePoint(d, 5, 0));
}

TEST(PointGenerator, SpreadsPointsOverTheRangeSpan) {
    struct Case {
        int range;
        int n;
        std::vector<double> expected;
    };
    // Worked case for range 0 with n 5: the ends are -9.5 and 9.5, so the step is 19 / 4 = 4.75. A
    // count of zero or below leaves the preset points as they were.
    const Case cases[] = {
        {0, 5, {-9.5, -4.75, 0.0, 4.75, 9.5}},
        {4, 2, {0.5, 9.5}},
        {7, 3, {4.0, 40.0, 76.0}},
        {0, 1, {0.0}},  // one point: the middle of the span
        {4, 1, {5.0}},
        {3, 0, {1.0, 2.0, 3.0}},  // no count: the points stay
        {3, -4, {1.0, 2.0, 3.0}},
    };
    for (const Case &c : cases) {
        DefsRecord d = Empty();
        // Three preset points make a call that does nothing visible, as with the zero and negative
        // counts.
        d.pointCount[c.range] = 3;
        for (int i = 0; i < 3; ++i) d.points[c.range][i] = i + 1.0;
        GeneratePoints(d, c.range, c.n);
        std::vector<double> got = Points(d, c.range);
        ASSERT_EQ(got.size(), c.expected.size()) << "range " << c.range << " n " << c.n;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(std::isfinite(got[i]));
            EXPECT_NEAR(got[i], c.expected[i], 1e-12);
        }
    }
}

TEST(PointGenerator, NeverWritesPastOneHundredPoints) {
    DefsRecord d = Empty();
    d.pointCount[4] = 7;
    d.points[4][0] = 123.0;
    // A request for 1000 points is clamped to MAX_POINTS, and the ends still fall on -76 and 76.
    GeneratePoints(d, 3, 1000);
    EXPECT_EQ(d.pointCount[3], MAX_POINTS);
    EXPECT_DOUBLE_EQ(d.points[3][0], -76.0);
    EXPECT_DOUBLE_EQ(d.points[3][MAX_POINTS - 1], 76.0);
    // Range 4 was preset with 7 points and 123.0 so that any write past range 3's row would show
    // up here.
    EXPECT_EQ(d.pointCount[4], 7);
    EXPECT_EQ(d.points[4][0], 123.0);
    GeneratePoints(d, 8, 5);  // no such range: nothing happens
    EXPECT_EQ(d.pointCount[4], 7);
}

}  // namespace
