// The coefficient store in the system area: image layout, CRC, presets, and a store written
// block by block over the byte stream.
#include <gtest/gtest.h>

#include <cstring>

#include "base/crc16.h"
#include "gs08sim/gs08sim.h"
#include "wire_helpers.h"

using namespace gs08sim;
using namespace gs08sim::test;

namespace {

// Index counts doubles, so the byte offset is 8 x index; memcpy avoids an unaligned double read.
double doubleAt(const std::vector<std::uint8_t>& image, std::size_t index) {
    double v;
    std::memcpy(&v, &image[8 * index], sizeof v);  // little-endian doubles on x86-64
    return v;
}

// Reads the whole system area block by block over the byte stream and flattens each 16-bit word
// low byte first, giving the image as a driver sees it.
std::vector<std::uint8_t> storeOverTheWire(Instrument& inst) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t b = 0; b < SYSTEM_AREA_WORDS; b += BLOCK_WORDS)
        for (std::uint16_t w : readBlock(inst, SYSTEM_AREA_BASE + b)) {
            bytes.push_back(static_cast<std::uint8_t>(w));
            bytes.push_back(static_cast<std::uint8_t>(w >> 8));
        }
    return bytes;
}

void expectSameCoefficients(const TrueCoefficients& a, const TrueCoefficients& b) {
    // Exact equality holds because the image carries the doubles' own bytes, so a round trip keeps
    // every bit.
    EXPECT_EQ(a.dividerRatio, b.dividerRatio);
    EXPECT_EQ(a.uadcGain, b.uadcGain);
    EXPECT_EQ(a.uadcOffset, b.uadcOffset);
    EXPECT_EQ(a.iadcGain, b.iadcGain);
    EXPECT_EQ(a.iadcOffset, b.iadcOffset);
    EXPECT_EQ(a.sdacGain, b.sdacGain);
    EXPECT_EQ(a.sdacOffset, b.sdacOffset);
    EXPECT_EQ(a.fdacGain, b.fdacGain);
    EXPECT_EQ(a.fdacOffset, b.fdacOffset);
}

}  // namespace

// The 79 doubles run: divider at 0, uadc gains 1-5 and offsets 6-10, iadc gains 11-18 and offsets
// 19-26, sdac gains and offsets per output index at 27-42, fdac gains and offsets per set at
// 43-78.
TEST(CoeffStore, ImageHoldsTheCoefficientsInContextOrder) {
    const TrueCoefficients t = TrueCoefficients::typical();
    const auto image = t.storeImage();
    ASSERT_EQ(image.size(), COEFF_STORE_BYTES);
    // Index of the first double of each field in the 79.
    const struct {
        const char* name;
        std::size_t index;
        double value;
    } fields[] = {
        {"divider", 0, t.dividerRatio},
        {"uadcGain[0]", 1, t.uadcGain[0]},
        {"uadcOffset[4]", 10, t.uadcOffset[4]},
        {"iadcGain[0]", 11, t.iadcGain[0]},
        {"iadcOffset[7]", 26, t.iadcOffset[7]},
        {"sdacGain[0]", 27, t.sdacGain[0][0]},
        {"sdacOffset[3]", 34, t.sdacOffset[0][3]},
        {"sdacGain2[0]", 35, t.sdacGain[1][0]},
        {"sdacOffset2[3]", 42, t.sdacOffset[1][3]},
        {"fdacGain set 0 [0]", 43, t.fdacGain[0][0]},
        {"fdacOffset set 0 [8]", 60, t.fdacOffset[0][8]},
        {"fdacGain set 1 [0]", 61, t.fdacGain[1][0]},
        {"fdacOffset set 1 [8]", 78, t.fdacOffset[1][8]},
    };
    for (const auto& f : fields) EXPECT_EQ(doubleAt(image, f.index), f.value) << f.name;
    // Everything from byte 632, the end of the 79 doubles, up to the CRC must be zero.
    for (std::size_t i = COEFF_STORE_DOUBLES * 8; i < COEFF_STORE_BYTES - 2; ++i)
        ASSERT_EQ(image[i], 0) << i;
    // The last two bytes hold the CRC-16/XMODEM of bytes 0-2045, low byte first.
    EXPECT_EQ(image[2046] | image[2047] << 8, base::crc16Xmodem(image.data(), 2046));

    const auto decoded = TrueCoefficients::fromStoreImage(image);
    ASSERT_TRUE(decoded);
    expectSameCoefficients(*decoded, t);
}

// Bit 4 is flipped in the divider's first byte, in the last byte of the last double (631), in the
// padding and in the CRC's high byte; each must fail, and so must an image one byte short.
TEST(CoeffStore, DecodingRefusesABadCrcOrSize) {
    auto image = TrueCoefficients::typical().storeImage();
    for (std::size_t at :
         {std::size_t{0}, std::size_t{631}, std::size_t{1000}, std::size_t{2047}}) {
        auto bad = image;
        bad[at] ^= 0x10;
        EXPECT_FALSE(TrueCoefficients::fromStoreImage(bad)) << at;
    }
    image.pop_back();
    EXPECT_FALSE(TrueCoefficients::fromStoreImage(image));
}

TEST(CoeffStore, PresetsAsADriverReadsThem) {
    struct Case {
        const char* name;
        CoeffStorePreset preset;
        bool crcGood;
    };
    const Case cases[] = {
        {"valid", CoeffStorePreset::Valid, true},
        {"empty", CoeffStorePreset::Empty, false},
        {"bad CRC", CoeffStorePreset::BadCrc, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instrument inst;
        inst.presetCoefficientStore(c.preset);
        // The byte-stream view must match the instrument's own copy of the store.
        const auto bytes = storeOverTheWire(inst);
        ASSERT_EQ(bytes.size(), COEFF_STORE_BYTES);
        EXPECT_EQ(bytes, inst.coefficientStoreBytes());
        const bool crcGood =
            base::crc16Xmodem(bytes.data(), 2046) == (bytes[2046] | bytes[2047] << 8);
        EXPECT_EQ(crcGood, c.crcGood);
        // Stored coefficients are offered only when the CRC holds, so the empty and bad-CRC
        // presets give none.
        EXPECT_EQ(inst.storedCoefficients().has_value(), c.crcGood);
        if (c.preset == CoeffStorePreset::Valid)
            expectSameCoefficients(*inst.storedCoefficients(), inst.trueCoefficients());
        if (c.preset == CoeffStorePreset::Empty) {
            for (std::uint8_t b : bytes) ASSERT_EQ(b, 0xFF);
        }
        if (c.preset == CoeffStorePreset::BadCrc) {
            // Off by one bit only: a driver that ignores the CRC would take nearly right numbers.
            auto fixed = bytes;
            // Byte 8 is the lowest byte of uadcGain[0], so the corrupt value differs only in its
            // last mantissa bit.
            fixed[8] ^= 0x01;
            EXPECT_EQ(fixed, inst.trueCoefficients().storeImage());
        }
    }
}

TEST(CoeffStore, StoreWrittenBlockByBlockWithTheTokenReadsBack) {
    Instrument inst;
    TrueCoefficients calibrated = TrueCoefficients::ideal();
    calibrated.uadcGain[2] = 1.000123;
    calibrated.fdacOffset[1][7] = -3.25;
    const auto image = calibrated.storeImage();
    // Eight blocks of 128 words cover the 2048-byte store; each needs its own token because a
    // token arms one write only.
    for (std::uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(replyStatus(transact(inst, 15, tokenPayload())), 0);
        std::vector<std::uint16_t> words(BLOCK_WORDS);
        // Copying bytes into 16-bit words matches the wire's low-byte-first order only on a
        // little-endian host.
        std::memcpy(words.data(), &image[256 * i], 256);
        EXPECT_EQ(
            replyStatus(transact(inst, 7, blockWritePayload(SYSTEM_AREA_BASE + 128 * i, words))),
            0);
    }
    const auto stored = inst.storedCoefficients();
    ASSERT_TRUE(stored);
    expectSameCoefficients(*stored, calibrated);
    // One accepted token per block.
    EXPECT_EQ(inst.writeEnableCount(), 8u);

    // Without the token nothing of a new store lands, so the old one stays valid.
    const auto other = TrueCoefficients::typical().storeImage();
    std::vector<std::uint16_t> words(BLOCK_WORDS);
    std::memcpy(words.data(), &other[0], 256);
    transact(inst, 7, blockWritePayload(SYSTEM_AREA_BASE, words));
    ASSERT_TRUE(inst.storedCoefficients());
    expectSameCoefficients(*inst.storedCoefficients(), calibrated);
}

TEST(CoeffStore, PresetWithGivenCoefficientsAndRawFullScale) {
    Instrument inst;
    TrueCoefficients t = TrueCoefficients::ideal();
    t.dividerRatio = 9.5;
    inst.presetCoefficientStore(t);
    ASSERT_TRUE(inst.storedCoefficients());
    EXPECT_EQ(inst.storedCoefficients()->dividerRatio, 9.5);
    EXPECT_NE(inst.trueCoefficients().dividerRatio, 9.5);  // the truth is not touched

    // An exact meter reads full code at full scale; one with gain g and offset o at the voltage
    // of ideal code g x 16777215 + o.
    EXPECT_DOUBLE_EQ(t.rawFullScaleMv(1), 6100.0);
    // With gain 1.001 and offset -200 the ideal code is 16793792.215, which maps to about 6112.05
    // mV.
    t.uadcGain[1] = 1.001;
    t.uadcOffset[1] = -200.0;
    const double ideal = 1.001 * 16777215.0 - 200.0;
    EXPECT_NEAR(t.rawFullScaleMv(1), (ideal / 8388607.5 - 1.0) * 6100.0, 1e-9);
    // Range 5 is past the voltmeter's table, so the result is 0.
    EXPECT_EQ(t.rawFullScaleMv(5), 0.0);
}
