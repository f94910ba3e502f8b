// Known answers of the simulated QMB229's physics: errors within their spreads and fixed by the
// serial, the presets, and codes that correct the errors exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "qmb229_physics.h"
#include "qmb229_protocol.h"

using namespace qmbd::qmb229;

namespace {

// Each serial, including a one-character one, is checked for its reference output against the
// nominal value times REF_SPREAD, and for every range and channel's gain and offset against their
// spreads.
TEST(Qmb229Physics, ErrorsStayWithinTheirSpreadsAndBelongToTheSerial) {
    for (const char* serial : {"229M1-0001", "229M3-0003", "X"}) {
        for (int reference : {0, 1}) {
            // Reference 0 is nominal 2500 mV and reference 1 is nominal 5000 mV, as `nominal`
            // below encodes.
            const double ref = referenceOutputMv(serial, reference);
            const double nominal = reference ? 5000.0 : 2500.0;
            EXPECT_LE(std::fabs(ref - nominal), nominal * REF_SPREAD) << serial;
            for (int range = 0; range < QMB229_RANGES; ++range) {
                for (int channel = 0; channel < QMB229_CHANNELS; ++channel) {
                    const double gain = gainError(serial, channel, range, reference);
                    const double offset = offsetError(serial, channel, range, reference);
                    EXPECT_LE(std::fabs(gain - 1.0), GAIN_SPREAD) << serial << " range " << range;
                    EXPECT_LE(std::fabs(offset), OFFSET_SPREAD_MV) << serial;
                    // The comparison is exact, so a second call with the same arguments must
                    // return the bit-identical double: the errors depend on the arguments alone.
                    EXPECT_EQ(gain,
                              gainError(serial, channel, range, reference));  // the same every time
                }
            }
        }
    }
    // Two modules differ, and so do the channels of one module.
    EXPECT_NE(gainError("A", 0, 0, 1), gainError("B", 0, 0, 1));
    // Only one pair is sampled for each claim: serials "A" and "B" on channel 0, and channels 0
    // and 1 of serial "A".
    EXPECT_NE(offsetError("A", 0, 0, 1), offsetError("A", 1, 0, 1));
}

TEST(Qmb229Physics, RawReadingsCarryTheErrorsAndSaturate) {
    const std::string serial = "229M1-0001";
    struct Case {
        int channel, range, reference;
        double inputMv;
    } cases[] = {{0, 0, 1, 0.0}, {3, 1, 1, 15.0}, {7, 3, 0, -70.0}, {2, 6, 1, 35.0}};
    for (const auto& c : cases) {
        // The expected value is built from the same error functions, so this pins the formula gain
        // * input + offset rather than any particular number.
        const double expected = gainError(serial, c.channel, c.range, c.reference) * c.inputMv +
                                offsetError(serial, c.channel, c.range, c.reference);
        EXPECT_DOUBLE_EQ(rawReadingMv(serial, c.channel, c.range, c.reference, c.inputMv),
                         expected);
    }
    // Readings clip at 1.25 times the range's span, symmetrically: inputs of +1e6 and -1e6 mV give
    // +limit and -limit.
    const double limit = 1.25 * qmb229_range_span_mv(0);
    EXPECT_DOUBLE_EQ(rawReadingMv(serial, 0, 0, 1, 1e6), limit);
    EXPECT_DOUBLE_EQ(rawReadingMv(serial, 0, 0, 1, -1e6), -limit);
}

// Full scale maps to QMB229_CODE_MID and half of full scale to QMB229_CODE_HALF; far out-of-range
// inputs clamp to +2147483647 and -2147483647, so the negative end is not INT32_MIN.
TEST(Qmb229Physics, ReadingCodes) {
    struct Case {
        double mv;
        int range;
        int32_t code;
    } cases[] = {
        {0.0, 0, 0},
        {static_cast<double>(qmb229_full_scale_mv(0)), 0, QMB229_CODE_MID},
        {-static_cast<double>(qmb229_full_scale_mv(5)), 5, -QMB229_CODE_MID},
        {static_cast<double>(qmb229_full_scale_mv(2)) / 2, 2, QMB229_CODE_HALF},
        {1e12, 0, 2147483647},
        {-1e12, 0, -2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readingCode(c.mv, c.range), c.code) << c.mv << " mV, range " << c.range;
}

TEST(Qmb229Physics, PresetImages) {
    struct Case {
        int type;
        const char* preset;
        size_t size;
    } cases[] = {
        {QMB229_TYPE_M1, "uncalibrated", QMB229_EEPROM_LARGE},
        {QMB229_TYPE_M3, "uncalibrated", QMB229_EEPROM_SMALL},
        {QMB229_TYPE_M2, "calibrated", QMB229_EEPROM_LARGE},
        {QMB229_TYPE_M3, "calibrated", QMB229_EEPROM_SMALL},
        {QMB229_TYPE_M1, "blank", QMB229_EEPROM_LARGE},
    };
    const std::string serial = "229M2-0101";
    for (const auto& c : cases) {
        const auto image = presetImage(c.type, c.preset, serial);
        ASSERT_EQ(image.size(), c.size) << c.preset;
        // A blank image is all 0xFF of the type's size and carries no CRC or reference, so the
        // remaining checks are skipped for it.
        if (std::string(c.preset) == "blank") {
            EXPECT_EQ(image, std::vector<uint8_t>(c.size, 0xFF));
            continue;
        }
        const int crcAt = qmb229_crc_address(c.type);
        // The CRC is stored low byte first at the type's CRC address and covers every byte before
        // that address.
        EXPECT_EQ(image[crcAt] | image[crcAt + 1] << 8, qmb229_crc16(image.data(), crcAt))
            << c.preset;
        double ref;
        // The reference is stored as the raw bytes of a double: the calibrated preset holds the
        // serial's real reference-1 output, the others the nominal 5000 mV.
        std::memcpy(&ref, &image[QMB229_EE_REF], sizeof ref);
        const bool calibrated = std::string(c.preset) == "calibrated";
        EXPECT_DOUBLE_EQ(ref, calibrated ? referenceOutputMv(serial, 1) : 5000.0);
        if (!calibrated) {
            // The uncalibrated record for set 1, range 7, channel 7 holds the identity codes:
            // offset QMB229_CODE_MID and scale QMB229_SCALE_UNIT.
            const auto codes = recordCodes(image, 1, 7, 7);
            EXPECT_EQ(codes.first, static_cast<uint32_t>(QMB229_CODE_MID));
            EXPECT_EQ(codes.second, static_cast<uint32_t>(QMB229_SCALE_UNIT));
        }
    }
}

// The calibrated preset holds the codes that take each channel's raw reading back to its input.
TEST(Qmb229Physics, CalibratedCodesCorrectTheErrorsToAMicrovolt) {
    const std::string serial = "229M1-0001";
    const auto image = presetImage(QMB229_TYPE_M1, "calibrated", serial);
    const auto identity = presetImage(QMB229_TYPE_M1, "uncalibrated", serial);
    for (int reference : {0, 1}) {
        // The coefficient set index is the reference index, so set 0 holds the codes for the 2.5 V
        // reference.
        const int set = reference;
        for (int range = 0; range < QMB229_RANGES; ++range) {
            const double span = qmb229_range_span_mv(range);
            // The third input is -0.9 of the span for ranges below 4 and +0.9 of the span from
            // range 4 up.
            const double inputs[] = {0.0, 0.5 * span, range < 4 ? -0.9 * span : 0.9 * span};
            for (int channel = 0; channel < QMB229_CHANNELS; ++channel) {
                const auto codes = recordCodes(image, set, range, channel);
                const auto none = recordCodes(identity, set, range, channel);
                for (double input : inputs) {
                    const double raw = rawReadingMv(serial, channel, range, reference, input);
                    // With the calibrated codes the corrected raw reading must land within 1e-3 mV
                    // of the true input; with the identity codes it must stay within 1e-9 mV of
                    // the raw reading.
                    EXPECT_NEAR(qmb229_apply_codes(raw, range, codes.first, codes.second), input,
                                1e-3)
                        << "range " << range << " channel " << channel << " input " << input;
                    EXPECT_NEAR(qmb229_apply_codes(raw, range, none.first, none.second), raw, 1e-9);
                }
            }
        }
    }
}

}  // namespace
