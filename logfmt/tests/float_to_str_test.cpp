/*
 * Checks FloatToStrCut, which writes a double with a fixed count of decimals into a char buffer or
 * a std::string, and LINEFmt, which lays such numbers out as right-aligned columns of one line.
 * The cases fix the rules callers rely on. Decimal counts such as -2 or 9 leave the target as it
 * was. NaN prints as "nan" with no sign. A number that does not fit its buffer becomes a row of
 * stars. The dot is printed whatever LC_NUMERIC says.
 */
#include "logfmt/float_to_str.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

struct FormatCase {
    double value;
    int decimals;
    const char *expected;
};

// Rounding carries through the integer part, so 9.9999 at 3 decimals gives "10.000". 2.5e-9 rounds
// to zero and keeps no sign. 1e20 is written as all its digits, with no exponent. Decimals of -1
// give a single space.
const FormatCase kFormatCases[] = {
    {12.3456, 2, "12.35"},
    {12.3456, 0, "12"},
    {12.3456, -1, " "},
    {-0.5, 3, "-0.500"},
    {0.0, 0, "0"},
    {1.0 / 3.0, 8, "0.33333333"},
    {-1234567.891, 1, "-1234567.9"},
    {9.9999, 3, "10.000"},
    {2.5e-9, 8, "0.00000000"},
    {1e20, 0, "100000000000000000000"},
    {std::numeric_limits<double>::quiet_NaN(), 3, "nan"},
    {-std::numeric_limits<double>::quiet_NaN(), 3, "nan"},
    {std::numeric_limits<double>::infinity(), 2, "inf"},
    {-std::numeric_limits<double>::infinity(), 0, "-inf"},
};

TEST(FloatToStrCut, FormatsTableOfValues) {
    for (const FormatCase &c : kFormatCases) {
        // Pre-filled with text so that a call which wrote nothing would fail the comparison.
        char out[64] = "untouched";
        FloatToStrCut(out, sizeof out, c.value, c.decimals);
        // The streamed value and decimals name the failing row of the table.
        EXPECT_STREQ(out, c.expected) << c.value << " p" << c.decimals;
        std::string s = "untouched";
        FloatToStrCut(s, c.value, c.decimals);
        EXPECT_EQ(s, c.expected) << c.value << " p" << c.decimals;
    }
}

// Both overloads must leave the old text in place, for counts just outside the accepted ones and
// for far-off counts.
TEST(FloatToStrCut, InvalidDecimalsLeaveTextUntouched) {
    for (int decimals : {-2, 9, 100, -1000}) {
        char out[16] = "keep";
        FloatToStrCut(out, sizeof out, 1.5, decimals);
        EXPECT_STREQ(out, "keep") << decimals;
        std::string s = "keep";
        FloatToStrCut(s, 1.5, decimals);
        EXPECT_EQ(s, "keep") << decimals;
    }
}

// The stars fill the buffer up to its terminator, so a 6-byte buffer shows five stars and never a
// truncated number.
TEST(FloatToStrCut, TooSmallBufferShowsStarsNeverACutNumber) {
    char out[6];
    FloatToStrCut(out, sizeof out, 123456.0, 0);  // needs 6 characters, 5 fit
    EXPECT_STREQ(out, "*****");
    FloatToStrCut(out, sizeof out, 12345.0, 0);  // exactly fits
    EXPECT_STREQ(out, "12345");
    // -DBL_MAX has 309 integer digits, so with the sign, the dot and 8 decimals it needs 319
    // characters, and a buffer of FLOAT_TO_STR_MAX + 1 must hold them.
    char big[FLOAT_TO_STR_MAX + 1];
    FloatToStrCut(big, sizeof big, -std::numeric_limits<double>::max(), 8);
    EXPECT_EQ(big[0], '-');
    EXPECT_EQ(std::strlen(big), 1 + 309 + 1 + 8u);
}

TEST(FloatToStrCut, DecimalCommaLocaleStillPrintsADot) {
    const char *locales[] = {"ru_RU.UTF-8", "ru_RU.utf8", "de_DE.UTF-8", "de_DE.utf8"};
    // Copied into a string because the text setlocale returns may be overwritten by the next
    // setlocale call.
    std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const char *chosen = nullptr;
    for (const char *name : locales) {
        if (std::setlocale(LC_NUMERIC, name)) {
            chosen = name;
            break;
        }
    }
    // A machine with none of these locales cannot exercise the comma case.
    if (!chosen) GTEST_SKIP() << "no decimal-comma locale installed";
    char probe[16];
    // The probe shows that the chosen locale really prints a comma, so a dot from FloatToStrCut is
    // not merely the default.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    char out[32];
    FloatToStrCut(out, sizeof out, 12.3456, 2);
    std::string s;
    FloatToStrCut(s, -0.5, 3);
    double values[] = {1.0, -2.25};
    int decimals[] = {1, 2};
    std::string line = LINEFmt(values, 2, 8, decimals);
    // The locale is restored before any expectation is checked, so later tests run under the
    // previous LC_NUMERIC.
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_STREQ(probe, "1,5") << "the locale " << chosen << " should use a comma";
    EXPECT_STREQ(out, "12.35");
    EXPECT_EQ(s, "-0.500");
    EXPECT_EQ(line, "     1.0   -2.25");
}

struct LineCase {
    std::vector<double> values;
    std::vector<int> decimals;
    int width;
    const char *expected;
};

// Width 8 for 1.0 with 1 decimal gives five spaces, then "1.0". Decimals of -1 give a single
// space, padded to the width of 3. Width 0 adds no padding.
TEST(LINEFmt, LaysOutRightAlignedColumns) {
    const LineCase cases[] = {
        {{1.0, -2.25}, {1, 2}, 8, "     1.0   -2.25"},
        // Wider than the column: kept whole, the next column follows right after.
        {{123456.5, 1.0}, {1, 0}, 4, "123456.5   1"},
        {{1.0, 2.0}, {-1, 0}, 3, "     2"},
        // An invalid decimals value gives an empty column, not the previous column's text.
        {{7.5, 8.5}, {1, 42}, 5, "  7.5     "},
        {{1.0}, {0}, 0, "1"},
        {{}, {}, 8, ""},
    };
    for (const LineCase &c : cases) {
        std::string line =
            LINEFmt(c.values.data(), static_cast<int>(c.values.size()), c.width, c.decimals.data());
        EXPECT_EQ(line, c.expected);
        // The buffer starts with old text that every case, including the empty line, must replace.
        char buf[128] = "old text";
        LINEFmt(buf, sizeof buf, c.values.data(), static_cast<int>(c.values.size()), c.width,
                c.decimals.data());
        EXPECT_STREQ(buf, c.expected);
    }
}

TEST(LINEFmt, BoundsCountCellAndLine) {
    std::vector<double> values(50, 1.0);
    std::vector<int> decimals(50, 0);
    // 50 columns of width 2 give a line of only LINE_FMT_MAX_VALUES cells, so extra values are
    // dropped.
    EXPECT_EQ(LINEFmt(values.data(), 50, 2, decimals.data()).size(), 2u * LINE_FMT_MAX_VALUES);

    double huge[] = {1e30};
    int p2[] = {2};
    // 1e30 with 2 decimals is longer than a cell may be, so the cell becomes LINE_FMT_CELL_MAX
    // stars.
    EXPECT_EQ(LINEFmt(huge, 1, 0, p2), std::string(LINE_FMT_CELL_MAX, '*'));

    char small[6];
    double v[] = {1.0, 2.0, 3.0};
    int d[] = {0, 0, 0};
    LINEFmt(small, sizeof small, v, 3, 3, d);
    // Unlike a single number, a line is cut at the buffer end: "  1  2  3" keeps its first five
    // characters.
    EXPECT_STREQ(small, "  1  ");
}

}  // namespace
