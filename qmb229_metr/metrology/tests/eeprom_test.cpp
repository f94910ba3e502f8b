/*
 * Tests the EEPROM image layout of each module type: field placement and the byte order of 3-byte
 * codes, doubles and the CRC word. It also round-trips whole coefficient sets and the reference
 * voltage through an image. StoreEepromCrc has to run after the last write to the image, and
 * EepromCrcValid then detects any single changed byte covered by the CRC.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "qmb229metrology/coeff_codes.h"
#include "qmb229metrology/eeprom_layout.h"

namespace {

TEST(EepromLayout, FieldsPerModuleType) {
    struct Case {
        int type;
        int size;
        int crc;
        int set2v5;
    } cases[] = {{0, 512, 510, -1}, {1, 4096, 4094, 600}, {2, 4096, 4094, 600}};
    for (const Case& c : cases) {
        const EepromLayout& layout = EepromLayoutFor(c.type);
        EXPECT_EQ(layout.imageSize, c.size) << c.type;
        EXPECT_EQ(layout.crcAddress, c.crc) << c.type;
        EXPECT_EQ(CoeffSetAddress(c.type, COEFF_SET_5V0), 100) << c.type;
        EXPECT_EQ(CoeffSetAddress(c.type, COEFF_SET_2V5), c.set2v5) << c.type;
        ASSERT_NE(FindEepromField(c.type, EEPROM_REF_VOLTAGE), nullptr);
        EXPECT_EQ(FindEepromField(c.type, EEPROM_REF_VOLTAGE)->offset, 496);
        // No field overlaps another or the CRC, and all lie inside the image.
        for (int i = 0; i < layout.fieldCount; ++i) {
            const EepromField& a = layout.fields[i];
            EXPECT_LE(a.offset + a.size, layout.imageSize) << a.name;
            for (int j = i + 1; j < layout.fieldCount; ++j) {
                const EepromField& b = layout.fields[j];
                // Two fields are disjoint when one ends at or before the start of the other.
                EXPECT_TRUE(a.offset + a.size <= b.offset || b.offset + b.size <= a.offset)
                    << a.name << " / " << b.name;
            }
        }
    }
}

TEST(EepromLayout, ThreeByteCodesAreLittleEndian) {
    uint8_t b[3];
    pack3byte(0x123456u, b);
    EXPECT_EQ(b[0], 0x56);
    EXPECT_EQ(b[1], 0x34);
    EXPECT_EQ(b[2], 0x12);
    EXPECT_EQ(unpack3byte(b), 0x123456u);
    // Bits above 24 are dropped, so 0x01FFFFFF reads back as 0xFFFFFF.
    pack3byte(0x01FFFFFFu, b);  // only 24 bits are kept
    EXPECT_EQ(unpack3byte(b), 0xFFFFFFu);
}

TEST(EepromLayout, RecordOfRangeAndChannelSitsAtItsOffset) {
    CoeffSet set;
    SetIdentityCoeffs(&set);
    SetCoeffCodes(&set.rec[1][2], 1, 0x0A0B0C, 0x010203);  // scale, offset
    uint8_t bytes[COEFF_SET_BYTES];
    PackCoeffSet(set, bytes);
    // Each range takes 48 bytes, eight channels of 6 bytes each, so range 1, channel 2 starts at
    // 60.
    const uint8_t* rec = bytes + 1 * 48 + 2 * 6;
    const uint8_t expected[6] = {0x03, 0x02, 0x01, 0x0C, 0x0B, 0x0A};  // offset then scale
    EXPECT_EQ(std::memcmp(rec, expected, 6), 0);
    // The last record, range 7 channel 7, starts at 378.
    EXPECT_EQ(CoeffRecordOffset(7, 7), 7 * 48 + 7 * 6);
}

// Gives every range, channel and seed different codes, so a swapped or misplaced record shows up
// as a mismatch.
CoeffSet PatternSet(int seed) {
    CoeffSet set;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            SetCoeffCodes(&set.rec[r][c], r, 5800000 + seed * 1000 + r * 8 + c,
                          8388000 + seed * 100 + r * 8 + c);
    return set;
}

// Compares the stored codes and also the values derived from them.
void ExpectSameCodes(const CoeffSet& a, const CoeffSet& b) {
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            EXPECT_EQ(a.rec[r][c].scaleCode, b.rec[r][c].scaleCode) << r << "," << c;
            EXPECT_EQ(a.rec[r][c].offsetCode, b.rec[r][c].offsetCode) << r << "," << c;
            EXPECT_DOUBLE_EQ(a.rec[r][c].scale, b.rec[r][c].scale);
            EXPECT_DOUBLE_EQ(a.rec[r][c].offset, b.rec[r][c].offset);
        }
}

TEST(EepromImage, RoundTripWithCrcForEveryModuleType) {
    for (int type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        // The image starts erased to 0xFF, so bytes that are never written stay distinguishable
        // from zero.
        std::vector<uint8_t> image(size_t(EepromLayoutFor(type).imageSize), 0xFF);
        CoeffSet set5 = PatternSet(1), set25 = PatternSet(2);
        ASSERT_EQ(PackSetIntoImage(image.data(), type, COEFF_SET_5V0, set5), 0);
        int r25 = PackSetIntoImage(image.data(), type, COEFF_SET_2V5, set25);
        // Type 0 refuses the 2.5 V set with -1.
        EXPECT_EQ(r25, type == 0 ? -1 : 0);
        ASSERT_EQ(PackRefIntoImage(image.data(), type, 2490.125), 0);
        StoreEepromCrc(image.data(), type);
        EXPECT_TRUE(EepromCrcValid(image.data(), type));

        int crcAt = EepromLayoutFor(type).crcAddress;
        uint16_t crc = EepromImageCrc(image.data(), type);
        // The CRC is stored low byte first.
        EXPECT_EQ(image[size_t(crcAt)], crc & 0xFF);  // low byte first
        EXPECT_EQ(image[size_t(crcAt + 1)], crc >> 8);

        CoeffSet back5{}, back25{};
        ASSERT_EQ(UnpackSetFromImage(image.data(), type, COEFF_SET_5V0, &back5), 0);
        ExpectSameCodes(set5, back5);
        if (type != 0) {
            ASSERT_EQ(UnpackSetFromImage(image.data(), type, COEFF_SET_2V5, &back25), 0);
            ExpectSameCodes(set25, back25);
        } else {
            EXPECT_EQ(UnpackSetFromImage(image.data(), type, COEFF_SET_2V5, &back25), -1);
        }
        EXPECT_EQ(UnpackRefFromImage(image.data(), type), 2490.125);

        // Byte 300 lies before the CRC in every image type.
        image[300] ^= 0x01;  // any change under the CRC is detected
        EXPECT_FALSE(EepromCrcValid(image.data(), type));
    }
}

TEST(EepromImage, UnusableReferenceIsNeverWritten) {
    std::vector<uint8_t> image(512, 0);
    const double bad[] = {0.0, -2500.0, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()};
    for (double v : bad) {
        // Zero, negative, NaN and infinite references are refused with -1, and the zeroed image
        // still reads back as 0.0.
        EXPECT_EQ(PackRefIntoImage(image.data(), 0, v), -1) << v;
        EXPECT_EQ(UnpackRefFromImage(image.data(), 0), 0.0);
    }
}

TEST(EepromImage, ReferenceBytesAreLittleEndianDouble) {
    uint8_t b[8];
    // The reference is stored as an IEEE-754 double in little-endian byte order.
    ASSERT_EQ(PackRefVoltage(1.0, b), 0);  // 0x3FF0000000000000
    const uint8_t expected[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    EXPECT_EQ(std::memcmp(b, expected, 8), 0);
    EXPECT_EQ(UnpackRefVoltage(b), 1.0);

    // A refused value leaves the destination bytes as they were.
    EXPECT_EQ(PackRefVoltage(-1.0, b), -1);
    EXPECT_EQ(std::memcmp(b, expected, 8), 0);  // untouched

    uint8_t crc[2];
    // The CRC word is packed low byte first as well.
    PackCrcWord(0x9DD6, crc);
    EXPECT_EQ(crc[0], 0xD6);
    EXPECT_EQ(crc[1], 0x9D);
}

}  // namespace
