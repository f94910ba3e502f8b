/*
 * Tests the little-endian pack and unpack helpers, both generic by byte count and fixed at 16, 24
 * and 32 bits. It also tests the CRC-16 XMODEM routine, against literal bytes and values.
 */
#include "base/crc16.h"
#include "base/little_endian.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct LeCase {
    std::vector<std::uint8_t> bytes;
    std::uint64_t value;
};

TEST(LittleEndian, UnpacksAndPacksLiteralBytes) {
    const LeCase cases[] = {
        {{0x34, 0x12}, 0x1234},
        {{0xFF, 0xFF}, 0xFFFF},
        {{0x56, 0x34, 0x12}, 0x123456},
        {{0x00, 0x00, 0x80}, 0x800000},
        {{0x78, 0x56, 0x34, 0x12}, 0x12345678},
        {{0x01, 0x00, 0x00, 0x80}, 0x80000001},
        {{0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0xF1}, 0xF102030405060708},
    };
    for (const LeCase& c : cases) {
        const int n = static_cast<int>(c.bytes.size());
        EXPECT_EQ(base::unpackLe(c.bytes.data(), n), c.value) << n << " bytes";
        // The buffer is prefilled with 0xAA, so any byte packLe skipped would show up in the
        // comparison.
        std::vector<std::uint8_t> packed(c.bytes.size(), 0xAA);
        base::packLe(packed.data(), c.value, n);
        EXPECT_EQ(packed, c.bytes) << std::hex << c.value;
        // The leading 0xEE checks that appendLe adds after existing content instead of overwriting
        // it.
        std::vector<std::uint8_t> appended = {0xEE};
        base::appendLe(appended, c.value, n);
        EXPECT_EQ(std::vector<std::uint8_t>(appended.begin() + 1, appended.end()), c.bytes);
    }
}

TEST(LittleEndian, FixedWidthsTouchOnlyTheirBytes) {
    std::uint8_t buf[10];
    std::memset(buf, 0xAA, sizeof buf);
    base::packLe16(buf + 1, 0xBEEF);
    base::packLe24(buf + 3, 0x123456);
    base::packLe32(buf + 6, 0xCAFEF00D);
    // Byte 0 is never packed and keeps 0xAA; each field sits lowest byte first, right after the
    // one before.
    const std::uint8_t expected[10] = {0xAA, 0xEF, 0xBE, 0x56, 0x34, 0x12, 0x0D, 0xF0, 0xFE, 0xCA};
    EXPECT_EQ(0, std::memcmp(buf, expected, sizeof buf));
    EXPECT_EQ(base::unpackLe16(buf + 1), 0xBEEF);
    EXPECT_EQ(base::unpackLe24(buf + 3), 0x123456u);
    EXPECT_EQ(base::unpackLe32(buf + 6), 0xCAFEF00Du);
    // The high byte of a 24-bit value never leaks into the next field.
    base::packLe24(buf, 0xFF000001);
    // Packing at buf writes bytes 0 to 2 only, so byte 3 keeps the 0x56 from the earlier 24-bit
    // field.
    EXPECT_EQ(buf[3], 0x56);
}

TEST(Crc16Xmodem, KnownCheckValues) {
    struct Case {
        const char* text;
        std::uint16_t crc;
    };
    const Case cases[] = {{"", 0x0000}, {"A", 0x58E5}, {"abc", 0x9DD6}, {"123456789", 0x31C3}};
    for (const Case& c : cases) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.text);
        EXPECT_EQ(base::crc16Xmodem(bytes, std::strlen(c.text)), c.crc) << c.text;
    }
}

TEST(Crc16Xmodem, UpdateContinuesARunningValue) {
    const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    std::uint16_t crc = base::crc16Xmodem(digits, 4);
    // Feeding the last five digits one at a time after a four-byte run must give the same value as
    // the whole nine-byte buffer in the test above.
    for (int i = 4; i < 9; ++i) crc = base::crc16XmodemUpdate(crc, digits[i]);
    EXPECT_EQ(crc, 0x31C3);
}

}  // namespace
