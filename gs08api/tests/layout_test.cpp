// The context is a byte contract with callers: check it at run time through raw bytes too.
#include <gtest/gtest.h>

#include <cstring>

#include "gs08api.h"

namespace {

double doubleAt(const GS08Context& ctx, std::size_t offset) {
    double d;
    std::memcpy(&d, reinterpret_cast<const std::uint8_t*>(&ctx) + offset, sizeof d);
    return d;
}

}  // namespace

TEST(ContextLayout, InitLeavesZerosButHandleDividerAndGains) {
    GS08Context ctx;
    std::memset(&ctx, 0xA5, sizeof ctx);
    ASSERT_EQ(GS08Init(&ctx), 0);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&ctx);

    std::vector<bool> expectedNonZero(sizeof ctx, false);
    for (std::size_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(raw[i], 0xFF) << "handle byte " << i;  // -1, little-endian at offset 1
        expectedNonZero[i] = true;
    }
    EXPECT_EQ(doubleAt(ctx, 0x054), 10.0);
    for (std::size_t k = 0; k < 8; ++k) expectedNonZero[0x054 + k] = true;
    // Gain runs: voltmeter 5, ammeter 8, slow DAC 4 + 4, fast DAC 9 + 9.
    const struct {
        std::size_t offset;
        int count;
    } gains[] = {{0x05C, 5}, {0x0AC, 8}, {0x12C, 4}, {0x16C, 4}, {0x1AC, 9}, {0x23C, 9}};
    for (const auto& g : gains)
        for (int k = 0; k < g.count; ++k) {
            EXPECT_EQ(doubleAt(ctx, g.offset + 8 * k), 1.0) << std::hex << g.offset + 8 * k;
            for (std::size_t b = 0; b < 8; ++b) expectedNonZero[g.offset + 8 * k + b] = true;
        }
    // The context holds 39 gains, each a double 1.0 after Init, and no other 1.0 anywhere.
    const double one = 1.0;
    int onesInBytes = 0;
    for (std::size_t i = 0; i + sizeof one <= sizeof ctx; ++i)
        onesInBytes += std::memcmp(raw + i, &one, sizeof one) == 0;
    EXPECT_EQ(onesInBytes, 39);
    for (std::size_t i = 0; i < sizeof ctx; ++i)
        if (!expectedNonZero[i]) {
            ASSERT_EQ(raw[i], 0) << "byte " << std::hex << i;
        }
}

TEST(ContextLayout, FieldsLandOnTheirByteOffsetsLittleEndian) {
    GS08Context ctx;
    GS08Init(&ctx);
    ctx.config.sdacCode = 0x1234;
    ctx.config.uadcRate = 0xBEEF;
    ctx.data.iCode = 0x00ABCDEF;
    ctx.calibFlags = 0x0F01;
    ctx.coeffs.fdac[1].offset[8] = -2.5;
    ctx.aImage[511] = 0x77;
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&ctx);
    EXPECT_EQ(raw[0x027], 0x34);
    EXPECT_EQ(raw[0x028], 0x12);
    EXPECT_EQ(raw[0x02A], 0xEF);
    EXPECT_EQ(raw[0x02B], 0xBE);
    EXPECT_EQ(raw[0x04E], 0xEF);
    EXPECT_EQ(raw[0x050], 0xAB);
    EXPECT_EQ(raw[0x052], 0x01);
    EXPECT_EQ(raw[0x053], 0x0F);
    EXPECT_EQ(doubleAt(ctx, 0x2C4), -2.5);  // the coefficient block's last double
    ctx.mImage[0] = 0x66;
    EXPECT_EQ(raw[0x2CC], 0x66);  // the M image begins right after it
    EXPECT_EQ(raw[1611], 0x77);   // the A image's last byte is the context's last
}

TEST(ContextLayout, InitRefusesNull) {
    EXPECT_EQ(GS08Init(nullptr), -1);
    EXPECT_STREQ(GS08GetAPIMessage(), "Ошибка входных параметров");
}

extern "C" int gs08_c_header_check(void);

TEST(ContextLayout, HeaderWorksFromC) { EXPECT_EQ(gs08_c_header_check(), 0); }
