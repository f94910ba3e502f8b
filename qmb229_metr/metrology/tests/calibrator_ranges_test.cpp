/*
 * Checks how a source range is picked from the magnitude of a voltage, and how the meter range
 * jumps to its target in a single call.
 */
#include <gtest/gtest.h>

#include "qmb229metrology/calibrator_ranges.h"

namespace {

TEST(SourceAutoRange, RangeByMagnitude) {
    struct Case {
        double mV;
        int range;
    } cases[] = {{300.0, 1}, {0.0, 3},     {-5000.0, 0}, {249.9, 2},
                 {250.0, 1}, {-4095.0, 1}, {4096.0, 0},  {0.01, 2}};
    // 4096 mV and up give range 0, 250 to 4095 give range 1, 0.01 and 249.9 give range 2, and only
    // exactly 0 gives range 3.
    for (const Case& c : cases) EXPECT_EQ(SourceAutoRange(c.mV), c.range) << c.mV;
}

TEST(MeterAutoRange, StepsInOnePass) {
    struct Case {
        int range;
        double mV;
        int next;
    } cases[] = {
        {3, 3000.0, 0},                                                 // walks all the way up
        {3, 1000.0, 1}, {3, 200.0, 2},   {3, 100.0, 3}, {0, 100.0, 3},  // walks all the way down
        {0, 3000.0, 0}, {0, -2000.0, 1}, {1, 400.0, 2}, {2, 150.0, 2},  // on the boundary: stays
        {1, 2500.0, 1},
    };
    // The next range depends on the reading and the current range, and reaching it never takes
    // more than one call.
    for (const Case& c : cases)
        EXPECT_EQ(MeterAutoRange(c.range, c.mV), c.next) << c.range << " " << c.mV;
}

}  // namespace
