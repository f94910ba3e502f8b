/*
 * Checks that Kref is the ratio of the new reference to the stored one only when both pass
 * ReferenceUsable, and 1 otherwise. A reference is usable only when it is finite and greater than
 * zero; -0.0, NaN and infinity are all rejected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qmb229metrology/reference_voltage.h"

namespace {

// The denormal case shows that a value passing the sign check alone is not enough: 2500 / 1e-320
// would overflow to infinity, and 1 is returned instead.
TEST(Kref, RatioOfNewToStoredOrOneWhenEitherIsUnusable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double newRef, stored, kref;
    } cases[] = {
        {2500.0, 2500.0, 1.0},  {2500.0, 0.0, 1.0},  // nothing stored
        {0.0, 2490.0, 1.0},                          // nothing measured
        {2500.0, -2490.0, 1.0},                      // a stored value that cannot be a reference
        {2500.0, nan, 1.0},                          // erased or garbled EEPROM bytes
        {2500.0, inf, 1.0},     {nan, 2490.0, 1.0},
        {2500.0, 1e-320, 1.0},  // denormal stored value: the ratio would overflow
    };
    // Compared exactly: the fallback is precisely 1.0, not a value near it.
    for (const Case& c : cases)
        EXPECT_EQ(CalcKref(c.newRef, c.stored), c.kref) << c.newRef << " / " << c.stored;
    // 2500 / 2490 ≈ 1.0040161.
    EXPECT_NEAR(CalcKref(2500.0, 2490.0), 1.004016, 5e-7);
}

TEST(Kref, OnlyFinitePositiveReferencesAreUsable) {
    EXPECT_TRUE(ReferenceUsable(2490.0));
    EXPECT_TRUE(ReferenceUsable(1e-3));
    EXPECT_FALSE(ReferenceUsable(0.0));
    EXPECT_FALSE(ReferenceUsable(-0.0));
    EXPECT_FALSE(ReferenceUsable(-1.0));
    EXPECT_FALSE(ReferenceUsable(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(ReferenceUsable(std::numeric_limits<double>::infinity()));
}

}  // namespace
