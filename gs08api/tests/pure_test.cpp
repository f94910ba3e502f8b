// The library's functions that need no instrument: serial-number packing, the line fit and the
// meter code conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "gs08api.h"

namespace {

// Wraps the packed serial bytes in a struct so case tables can hold them by value and tests can
// compare them with memcmp over sizeof.
struct Packed {
    std::uint8_t b[GS08_PACKED_SERIAL_SIZE];
};

}  // namespace

// Each packed form is a prefix byte, a marker byte, then the number little-endian from byte 2:
// 0x39, 0x30 is 0x3039, which is 12345, printed with at least six digits after the marker. The
// number passes through a 20-bit mask, so 0x100000 (1048576) prints as 000000, and the bits of
// 0xF0 and 0xFF above the mask vanish.
TEST(SerialNumber, UnpackFormatsPrefixMarkerAndTwentyBits) {
    struct Case {
        Packed packed;
        const char* text;
    };
    // The marker 0x4E pairs with the N of each text; the last case, with another marker byte,
    // still returns 0 but writes an empty text.
    const Case cases[] = {
        {{{18, 0x4E, 0x39, 0x30, 0, 0}}, "18N012345"},
        {{{0, 0x4E, 0, 0, 0, 0}}, "0N000000"},
        {{{255, 0x4E, 0xFF, 0xFF, 0x0F, 0}}, "255N1048575"},
        {{{21, 0x4E, 0x00, 0x00, 0x10, 0x00}}, "21N000000"},  // 1048576: only 20 bits are kept
        {{{21, 0x4E, 0x01, 0x00, 0xF0, 0xFF}}, "21N000001"},  // high bytes ignored
        {{{18, 0x41, 0x39, 0x30, 0, 0}}, ""},                 // no marker: no serial
    };
    for (const Case& c : cases) {
        char text[GS08_SERIAL_TEXT_SIZE];
        // Filling with 'x' first proves the unpack writes its own terminator, including for the
        // empty text of the no-marker case.
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(GS08UnpackSerialNumber(c.packed.b, text), 0) << c.text;
        EXPECT_STREQ(text, c.text);
    }
}

// Packing reads a decimal prefix, the marker in either case and a decimal number: "18n12345" gives
// the same bytes as 18N012345, with the marker stored as 0x4E whatever case came in.
TEST(SerialNumber, PackAcceptsEitherMarkerCaseAndRefusesWhatCannotReadBack) {
    Packed p{};
    ASSERT_EQ(GS08PackSerialNumber("18n12345", p.b), 0);
    const Packed expected{{18, 0x4E, 0x39, 0x30, 0, 0}};
    EXPECT_EQ(std::memcmp(p.b, expected.b, sizeof p.b), 0);
    ASSERT_EQ(GS08PackSerialNumber("255N1048575", p.b), 0);
    const Packed top{{255, 0x4E, 0xFF, 0xFF, 0x0F, 0}};
    EXPECT_EQ(std::memcmp(p.b, top.b, sizeof p.b), 0);

    // Refused: a prefix above 255, numbers past 20 bits (16777216 and 1048576), a wrong or missing
    // marker, a missing prefix or missing digits, empty text and a minus sign. Each must return -1
    // and leave the output bytes as they were.
    const char* refused[] = {"300N1", "18N16777216", "18-5", "18N1048576", "N5", "18N",
                             "",      "256N1",       "18N-1"};
    for (const char* text : refused) {
        Packed untouched{{1, 2, 3, 4, 5, 6}};
        EXPECT_EQ(GS08PackSerialNumber(text, untouched.b), -1) << text;
        const Packed same{{1, 2, 3, 4, 5, 6}};
        EXPECT_EQ(std::memcmp(untouched.b, same.b, sizeof same.b), 0) << text;
    }
    EXPECT_EQ(GS08PackSerialNumber(nullptr, p.b), -1);
    EXPECT_EQ(GS08PackSerialNumber("1N1", nullptr), -1);
}

// Round trip: pack, unpack, then pack again must give identical bytes, covering the six-digit edge
// (999999), the first seven-digit number (1000000) and the 20-bit maximum (1048575).
TEST(SerialNumber, EveryPackedNumberUnpacksToTheSameNumber) {
    const unsigned long numbers[] = {0, 1, 999999, 1000000, 1048575};
    for (unsigned long n : numbers) {
        const std::string text = "63N" + std::to_string(n);
        Packed p{};
        ASSERT_EQ(GS08PackSerialNumber(text.c_str(), p.b), 0) << text;
        char back[GS08_SERIAL_TEXT_SIZE];
        // The return value is not checked here; a bad unpack shows up as a failing repack or a
        // byte mismatch.
        GS08UnpackSerialNumber(p.b, back);
        Packed again{};
        ASSERT_EQ(GS08PackSerialNumber(back, again.b), 0) << back;
        EXPECT_EQ(std::memcmp(p.b, again.b, sizeof p.b), 0) << text;
    }
}

TEST(SerialNumber, ContextSettersAndGettersUseBytesZeroToFive) {
    GS08Context ctx;
    GS08Init(&ctx);
    // Each of the four module images takes a packed serial in bytes 0 to 5; for m = 0 the text is
    // "20N000770", so byte 0 is 20 and byte 1 the marker.
    std::uint8_t* images[] = {ctx.mImage, ctx.uImage, ctx.iImage, ctx.aImage};
    int (*setters[])(GS08Context*, const char*) = {
        GS08SetMModuleSerialNumber, GS08SetUModuleSerialNumber, GS08SetIModuleSerialNumber,
        GS08SetAModuleSerialNumber};
    int (*getters[])(GS08Context*, char*) = {GS08GetMModuleSerialNumber, GS08GetUModuleSerialNumber,
                                             GS08GetIModuleSerialNumber,
                                             GS08GetAModuleSerialNumber};
    for (int m = 0; m < 4; ++m) {
        const std::string text = std::to_string(20 + m) + "N00077" + std::to_string(m);
        ASSERT_EQ(setters[m](&ctx, text.c_str()), 0);
        EXPECT_EQ(images[m][0], 20 + m);
        EXPECT_EQ(images[m][1], 0x4E);
        // Byte 6 stays zero as GS08Init left it, so a setter writes no more than the six packed
        // bytes.
        EXPECT_EQ(images[m][6], 0);  // nothing beyond the packed serial
        char back[GS08_SERIAL_TEXT_SIZE];
        ASSERT_EQ(getters[m](&ctx, back), 0);
        EXPECT_EQ(text, back);
        // The prefix 999 is over 255, so the setter refuses it.
        EXPECT_EQ(setters[m](&ctx, "999N1"), -1);
        ASSERT_EQ(getters[m](&ctx, back), 0);
        EXPECT_EQ(text, back);  // a refused text leaves the image alone
        EXPECT_EQ(getters[m](nullptr, back), -1);
        EXPECT_EQ(setters[m](&ctx, nullptr), -1);
    }
}

TEST(LinFit, ExactLineAndResidualVariance) {
    const double x[] = {0, 1, 2};
    double y[] = {1, 3, 5};
    double slope = 0, intercept = 0, variance = -1;
    // Passing y as the fitted output overwrites it in place with the fitted values; because the
    // points lie on y = 2x + 1 the values don't change, as y[2] checks.
    ASSERT_EQ(GS08LinFit(x, y, 3, y, &slope, &intercept, &variance), 0);  // fitted over y itself
    EXPECT_DOUBLE_EQ(slope, 2.0);
    EXPECT_DOUBLE_EQ(intercept, 1.0);
    EXPECT_NEAR(variance, 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(y[2], 5.0);

    // A noisy line: variance is the mean squared residual.
    const double xs[] = {0, 1, 2, 3};
    const double ys[] = {0, 2, 2, 4};
    double fitted[4];
    // Worked numbers: the means are 1.5 and 2, the sum of (x-1.5)(y-2) is 6 and that of (x-1.5)^2
    // is 5, so the slope is 6/5 = 1.2 and the intercept 2 - 1.2*1.5 = 0.2. Residuals -0.2, 0.6,
    // -0.6 and 0.2 square-sum to 0.8, and the variance divides by n = 4 to give 0.2.
    ASSERT_EQ(GS08LinFit(xs, ys, 4, fitted, &slope, &intercept, &variance), 0);
    EXPECT_NEAR(slope, 1.2, 1e-12);
    EXPECT_NEAR(intercept, 0.2, 1e-12);
    double mse = 0;
    for (int k = 0; k < 4; ++k) mse += (ys[k] - fitted[k]) * (ys[k] - fitted[k]) / 4;
    EXPECT_NEAR(variance, mse, 1e-12);
}

TEST(LinFit, RefusedInputLeavesOutputsAlone) {
    const double x[] = {0, 1, 2};
    const double y[] = {1, 3, 5};
    const double same[] = {0.1, 0.1, 0.1};  // all abscissae equal: no line
    // Squares of 1e300 overflow a double, so the sums become infinite and the fit is refused.
    const double huge[] = {1e300, -1e300, 1e300};
    struct Case {
        const char* name;
        const double* x;
        const double* y;
        int n;
        bool nullSlope;
    };
    const Case cases[] = {
        {"n = 1", x, y, 1, false},        {"n = 0", x, y, 0, false},
        {"x NULL", nullptr, y, 3, false}, {"y NULL", x, nullptr, 3, false},
        {"slope NULL", x, y, 3, true},    {"equal x", same, y, 3, false},
        {"overflow", huge, y, 3, false},
    };
    for (const Case& c : cases) {
        // Sentinel values: each refused case returns -1 and must leave every output, the fitted
        // array included, at these numbers.
        double slope = 42, intercept = 43, variance = 44;
        double fitted[3] = {7, 7, 7};
        EXPECT_EQ(GS08LinFit(c.x, c.y, c.n, fitted, c.nullSlope ? nullptr : &slope, &intercept,
                             &variance),
                  -1)
            << c.name;
        EXPECT_EQ(slope, 42) << c.name;
        EXPECT_EQ(intercept, 43) << c.name;
        EXPECT_EQ(variance, 44) << c.name;
        EXPECT_EQ(fitted[0], 7) << c.name;
    }
    double slope = 0, intercept = 0;
    // The fitted array and the variance are optional: passing nullptr for them still fits.
    EXPECT_EQ(GS08LinFit(x, y, 3, nullptr, &slope, &intercept, nullptr), 0);  // optional outputs
}

TEST(MeterConversion, VoltmeterCodesToMillivolts) {
    GS08Context ctx;
    GS08Init(&ctx);
    ctx.config.uadcRange = 1;
    // Codes are 24-bit with zero at 8388607.5, half of 16777215, so 16777215 and 0 map to plus and
    // minus the full scale of the range, 6100 mV on range 1.
    EXPECT_DOUBLE_EQ(GS08UModuleValue(&ctx, 8388607.5, 1), 0.0);
    EXPECT_DOUBLE_EQ(GS08UModuleValue(&ctx, 16777215, 1), 6100.0);
    EXPECT_DOUBLE_EQ(GS08UModuleValue(&ctx, 0, 1), -6100.0);
    // A last argument of 0 returns the code without conversion to millivolts.
    EXPECT_DOUBLE_EQ(GS08UModuleValue(&ctx, 1234.5, 0), 1234.5);  // codes pass through
    ctx.config.uadcInput = 1;                                     // behind the divider
    // Input 1 multiplies the converted result by ten.
    EXPECT_DOUBLE_EQ(GS08UModuleValue(&ctx, 16777215, 1), 61000.0);
    ctx.config.uadcInput = 0;

    struct Alias {
        int code, range;
    };
    // Range codes above 4 reuse the full-scale values of lower table entries, as these pairs
    // record; code 11 has no entry and gives NaN, as does a null context.
    for (const Alias a : {Alias{5, 0}, Alias{6, 0}, Alias{7, 1}, Alias{10, 4}, Alias{3, 3}}) {
        ctx.config.uadcRange = static_cast<std::uint8_t>(a.code);
        EXPECT_DOUBLE_EQ(GS08UModuleValue(&ctx, 16777215, 1), _UADC_RANGE_FULL[a.range]) << a.code;
    }
    ctx.config.uadcRange = 11;
    EXPECT_TRUE(std::isnan(GS08UModuleValue(&ctx, 0, 1)));
    EXPECT_TRUE(std::isnan(GS08UModuleValue(nullptr, 0, 1)));

    // With bit 0 the code is corrected once more, whatever it is.
    ctx.config.uadcRange = 2;
    // Bit 0 of calibFlags turns on code*gain + offset for the voltmeter's range: 8388607.5*2 -
    // 8388607.5 = 8388607.5, which converts to 0 mV. GS08GetUModuleValue reads data.uCode:
    // 8388608*2 - 8388607.5 = 8388608.5.
    ctx.calibFlags = 0x01;
    ctx.coeffs.uadcGain[2] = 2.0;
    ctx.coeffs.uadcOffset[2] = -8388607.5;
    EXPECT_DOUBLE_EQ(GS08UModuleValue(&ctx, 8388607.5, 0), 8388607.5);
    EXPECT_DOUBLE_EQ(GS08UModuleValue(&ctx, 8388607.5, 1), 0.0);
    ctx.data.uCode = 8388608;
    EXPECT_DOUBLE_EQ(GS08GetUModuleValue(&ctx, 0), 8388608.5);
}

TEST(MeterConversion, AmmeterCodesUseItsRangeAndNoDivider) {
    GS08Context ctx;
    GS08Init(&ctx);
    ctx.config.iadcRange = 7;
    // The voltmeter's input setting must not touch the ammeter: the full scale of range 7 stays
    // 625.
    ctx.config.uadcInput = 1;
    EXPECT_DOUBLE_EQ(GS08IModuleValue(&ctx, 16777215, 1), 625.0);
    EXPECT_DOUBLE_EQ(GS08IModuleValue(&ctx, 8388607.5, 1), 0.0);
    // Bit 1 turns on the ammeter correction: 100*0.5 + 10 = 60, and 200 from data.iCode gives 110.
    // Range 8 lies past the table and gives NaN.
    ctx.calibFlags = 0x02;
    ctx.coeffs.iadcGain[7] = 0.5;
    ctx.coeffs.iadcOffset[7] = 10.0;
    EXPECT_DOUBLE_EQ(GS08IModuleValue(&ctx, 100.0, 0), 60.0);
    ctx.data.iCode = 200;
    EXPECT_DOUBLE_EQ(GS08GetIModuleValue(&ctx, 0), 110.0);
    ctx.config.iadcRange = 8;
    EXPECT_TRUE(std::isnan(GS08IModuleValue(&ctx, 0, 1)));
    EXPECT_TRUE(std::isnan(GS08GetIModuleValue(nullptr, 1)));
}
