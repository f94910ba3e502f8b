// Cell references, XML numbers and package part names.
#include <gtest/gtest.h>

#include "cell_reference.h"
#include "number_text.h"
#include "workbook/workbook.h"
#include "xlsx_package.h"

namespace workbook {
namespace {

TEST(CellReference, NamesAndParsesBothWays) {
    struct Case {
        int row, col;
        const char *name;
    };
    // Column letters work as bijective base 26: Z is 25, AA is 26 and BA is 52. XFD1048576 is the
    // last cell of a 16384 × 1048576 sheet.
    const Case cases[] = {
        {0, 0, "A1"},
        {16, 9, "J17"},
        {0, 25, "Z1"},
        {0, 26, "AA1"},
        {1, 51, "AZ2"},
        {0, 52, "BA1"},
        {1048575, 16383, "XFD1048576"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cellName(c.row, c.col), c.name);
        int row = -1;
        int col = -1;
        // Row and column start at -1, so a parse that reports success without writing them fails
        // the test.
        ASSERT_TRUE(parseCellReference(c.name, row, col));
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(col, c.col);
    }
}

TEST(CellReference, RefusesWhatIsNoPlainReference) {
    // Each of these must be refused: an empty string, a lone letter or digit, row 0, lower case, $
    // anchors, a range, one past the last column (XFE) or row (1048577), a sign, and letters after
    // digits.
    for (const char *text :
         {"", "A", "1", "A0", "a1", "$A$1", "A1:B2", "XFE1", "A1048577", "A-1", "1A"}) {
        SCOPED_TRACE(text);
        int row = 0;
        int col = 0;
        EXPECT_FALSE(parseCellReference(text, row, col));
    }
}

TEST(NumberText, ParsesXmlNumbersWithADecimalPointOnly) {
    struct Case {
        const char *text;
        double value;
    };
    const Case good[] = {
        {"1.5", 1.5},
        {"-2", -2},
        {"1.2E-3", 1.2e-3},
        {"3e+38", 3e38},
        {" 16777215\n", 16777215},
        {"+4", 4},
        {"0.10000000149011612", 0.10000000149011612},
    };
    for (const Case &c : good) {
        SCOPED_TRACE(c.text);
        double value = 0;
        // Surrounding whitespace, a plus sign and either exponent form are accepted. The 17-digit
        // decimal must give exactly the same double as the literal.
        ASSERT_TRUE(parseNumber(c.text, value));
        EXPECT_EQ(value, c.value);
    }
    // A comma decimal, trailing junk, inf, nan, 1e999 (beyond double), hex, a doubled sign and
    // inner spaces are refused. The output must keep its 7 on failure.
    for (const char *text : {"", " ", "1,5", "1.5x", "inf", "nan", "1e999", "0x10", "--1", "1 2"}) {
        SCOPED_TRACE(text);
        double value = 7;
        EXPECT_FALSE(parseNumber(text, value));
        EXPECT_EQ(value, 7);
    }
}

TEST(NumberText, FormatsShortestWithADecimalPoint) {
    // Whole numbers print without a fractional part or exponent, and fractions keep a decimal
    // point.
    EXPECT_EQ(formatNumber(1.5), "1.5");
    EXPECT_EQ(formatNumber(16777216), "16777216");
    EXPECT_EQ(formatNumber(-0.25), "-0.25");
}

TEST(PackagePartNames, ResolveRelativeToTheSourcePart) {
    struct Case {
        const char *source, *target, *part;
    };
    // A leading slash makes the target absolute, and . and .. apply to the source part's folder.
    // Climbing above the root stops at the root, and an empty source leaves the target as it is.
    const Case cases[] = {
        {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "/xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "../other/sheet.xml", "other/sheet.xml"},
        {"xl/workbook.xml", "./sharedStrings.xml", "xl/sharedStrings.xml"},
        {"", "xl/workbook.xml", "xl/workbook.xml"},
        {"xl/workbook.xml", "../../../escape.xml", "escape.xml"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(resolvePartName(c.source, c.target), c.part);
    }
}

}  // namespace
}  // namespace workbook
