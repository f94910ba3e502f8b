/*
 * Derives the fixed imperfections of a module from its serial. unit hashes the serial, a salt for
 * each quantity, and the channel, range and reference into a number in [0, 1). The gain, offset
 * and reference functions stretch that number to a spread around their nominal values, so one
 * serial always gets the same errors. rawReadingMv and readingCode turn an input into a clamped
 * code. presetImage writes offset and scale codes for each record as 24-bit little-endian values,
 * followed by the reference and a CRC, and recordCodes reads those codes back.
 */
#include "qmb229_physics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "qmb229_protocol.h"

namespace qmbd::qmb229 {

namespace {

// Hashes the bytes of s by XORing each byte in and then multiplying. The seed parameter allows a
// hash to be continued from an earlier one.
uint64_t fnv1a(const std::string& s, uint64_t h = 1469598103934665603ull) {
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Three xor-shifts and two multiplies spread every input bit across the whole result, so
// neighbouring channels or ranges get unrelated numbers.
uint64_t mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return x;
}

// A number in [0, 1) fixed by the serial, what it is for (salt) and where it applies.
double unit(const std::string& serial, uint32_t salt, int channel, int range, int reference) {
    // The salt lands in the high 32 bits and the channel, range and reference in lower bits, so
    // each quantity and each place feeds different bits into the mix.
    uint64_t h = fnv1a(serial) ^ (static_cast<uint64_t>(salt) << 32);
    h = mix(h ^ (static_cast<uint64_t>(channel) << 16) ^ (static_cast<uint64_t>(range) << 8) ^
            static_cast<uint64_t>(reference));
    // Shifting right by 11 keeps 53 bits, and dividing by 2^53 maps them into [0, 1) at full
    // double precision.
    return static_cast<double>(h >> 11) / 9007199254740992.0;
}

void put24(std::vector<uint8_t>& img, int at, uint32_t v) {
    img[at] = static_cast<uint8_t>(v);
    img[at + 1] = static_cast<uint8_t>(v >> 8);
    img[at + 2] = static_cast<uint8_t>(v >> 16);
}

uint32_t get24(const std::vector<uint8_t>& img, int at) {
    return static_cast<uint32_t>(img[at]) | static_cast<uint32_t>(img[at + 1]) << 8 |
           static_cast<uint32_t>(img[at + 2]) << 16;
}

}  // namespace

double gainError(const std::string& serial, int channel, int range, int reference) {
    // For example, a unit value of 0.75 gives 1 + 0.004·(1.5 − 1) = 1.002.
    return 1.0 + GAIN_SPREAD * (2.0 * unit(serial, 1, channel, range, reference) - 1.0);
}

double offsetError(const std::string& serial, int channel, int range, int reference) {
    return OFFSET_SPREAD_MV * (2.0 * unit(serial, 2, channel, range, reference) - 1.0);
}

double referenceOutputMv(const std::string& serial, int reference) {
    // Reference 0 is nominally 2500 mV and any other value 5000 mV, each moved by at most
    // ±REF_SPREAD.
    const double nominal = reference ? 5000.0 : 2500.0;
    return nominal * (1.0 + REF_SPREAD * (2.0 * unit(serial, 3, 0, 0, reference) - 1.0));
}

uint32_t noiseSeed(const std::string& serial) { return static_cast<uint32_t>(fnv1a(serial)); }

double rawReadingMv(const std::string& serial, int channel, int range, int reference,
                    double inputMv) {
    const double raw = gainError(serial, channel, range, reference) * inputMv +
                       offsetError(serial, channel, range, reference);
    const double limit = 1.25 * qmb229_range_span_mv(range);
    return std::clamp(raw, -limit, limit);
}

int32_t readingCode(double mv, int range) {
    // std::nearbyint rounds in the current rounding mode, which by default is to nearest with ties
    // to even. The clamp keeps the double inside int32 range before the cast.
    const double code = std::nearbyint(mv * QMB229_CODE_MID / qmb229_full_scale_mv(range));
    return static_cast<int32_t>(std::clamp(code, -2147483647.0, 2147483647.0));
}

std::pair<uint32_t, uint32_t> recordCodes(const std::vector<uint8_t>& image, int set, int range,
                                          int channel) {
    const int at = qmb229_record_address(set, range, channel);
    return {get24(image, at), get24(image, at + 3)};
}

std::vector<uint8_t> presetImage(int type, const std::string& preset, const std::string& serial) {
    // Every byte starts at 0xFF. The blank preset returns the image as it is, with no records, no
    // reference and no CRC.
    std::vector<uint8_t> img(static_cast<size_t>(qmb229_eeprom_size(type)), 0xFF);
    if (preset == "blank") return img;
    const bool calibrated = preset == "calibrated";
    // An M3 has only set 1. The other types get set 1 first and then set 0, and each set's
    // reference index equals its set number.
    const int sets = type == QMB229_TYPE_M3 ? 1 : 2;
    for (int s = 0; s < sets; ++s) {
        const int set = s == 0 ? 1 : 0;
        const int reference = set;  // set 1 belongs to 5.0 V, set 0 to 2.5 V
        for (int r = 0; r < QMB229_RANGES; ++r) {
            for (int c = 0; c < QMB229_CHANNELS; ++c) {
                uint32_t offsetCode = QMB229_CODE_MID, scaleCode = QMB229_SCALE_UNIT;
                if (calibrated) {
                    // The exact inverse of the calibration's code formulas.
                    const double g = 1.0 / gainError(serial, c, r, reference);
                    const double o = offsetError(serial, c, r, reference);
                    const double fs = qmb229_full_scale_mv(r);
                    // The scale code is QMB229_SCALE_UNIT divided by the gain, rounded to nearest.
                    // A gain of 1.002 gives a little under SCALE_UNIT.
                    scaleCode = static_cast<uint32_t>(std::trunc(QMB229_SCALE_UNIT * g + 0.5));
                    // Ranges 0-3 and the upper ranges use different offset formulas. The upper
                    // ranges also multiply by g and halve the correction term.
                    const double t =
                        r < 4 ? QMB229_CODE_HALF * (QMB229_CODE_MID * o / fs) / QMB229_SCALE_UNIT +
                                    QMB229_CODE_MID
                              : QMB229_CODE_HALF * (QMB229_CODE_MID * o * g / fs) /
                                        QMB229_SCALE_UNIT / 2 +
                                    QMB229_CODE_MID;
                    offsetCode = static_cast<uint32_t>(std::llround(t)) & 0xFFFFFFu;
                    scaleCode &= 0xFFFFFFu;
                }
                const int at = qmb229_record_address(set, r, c);
                put24(img, at, offsetCode);
                put24(img, at + 3, scaleCode);
            }
        }
    }
    // The reference is stored as the raw bytes of a double at QMB229_EE_REF. Calibrated images
    // hold the 5 V output of this serial; the others hold the nominal 5000.0.
    const double ref = calibrated ? referenceOutputMv(serial, 1) : 5000.0;
    std::memcpy(&img[QMB229_EE_REF], &ref, sizeof ref);
    const int crcAt = qmb229_crc_address(type);
    // The CRC covers every byte before crcAt, records and reference included, and is stored low
    // byte first.
    const uint16_t crc = qmb229_crc16(img.data(), crcAt);
    img[crcAt] = static_cast<uint8_t>(crc);
    img[crcAt + 1] = static_cast<uint8_t>(crc >> 8);
    return img;
}

}  // namespace qmbd::qmb229
