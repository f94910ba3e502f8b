// The coefficient store image: the 79 coefficients in store order, zeros, CRC-16/XMODEM.
#include "gs08sim/gs08sim.h"

#include "base/crc16.h"
#include "base/little_endian.h"

#include <cstring>

namespace gs08sim {

namespace {

// The store's field order: divider, voltmeter, ammeter, slow DAC per output, fast DAC per set.
std::vector<double*> fieldsInStoreOrder(TrueCoefficients& t) {
    std::vector<double*> f;
    f.push_back(&t.dividerRatio);
    auto add = [&f](auto& array) {
        for (double& v : array) f.push_back(&v);
    };
    add(t.uadcGain);
    add(t.uadcOffset);
    add(t.iadcGain);
    add(t.iadcOffset);
    for (int o = 0; o < 2; ++o) {
        add(t.sdacGain[o]);
        add(t.sdacOffset[o]);
    }
    for (int s = 0; s < 2; ++s) {
        add(t.fdacGain[s]);
        add(t.fdacOffset[s]);
    }
    return f;
}

// Rebuilds the double from its little-endian bit pattern through memcpy, which copies the bits
// without type punning.
double readDoubleLe(const std::uint8_t* p) {
    const std::uint64_t bits = base::unpackLe64(p);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void writeDoubleLe(std::uint8_t* p, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    base::packLe64(p, bits);
}

}  // namespace

// Works on a copy because fieldsInStoreOrder needs non-const references, so the const object
// itself is never touched. Bytes past the last field stay zero up to the final two, and the CRC
// covers every byte before them.
std::vector<std::uint8_t> TrueCoefficients::storeImage() const {
    std::vector<std::uint8_t> image(COEFF_STORE_BYTES, 0);
    TrueCoefficients copy = *this;
    // Both directions walk the same pointer list, so field i always sits at byte offset 8 * i. The
    // pointers point into copy and are valid only while it lives.
    const std::vector<double*> fields = fieldsInStoreOrder(copy);
    for (std::size_t i = 0; i < fields.size(); ++i) writeDoubleLe(&image[8 * i], *fields[i]);
    base::packLe16(&image[COEFF_STORE_BYTES - 2],
                   base::crc16Xmodem(image.data(), COEFF_STORE_BYTES - 2));
    return image;
}

std::optional<TrueCoefficients> TrueCoefficients::fromStoreImage(
    const std::vector<std::uint8_t>& image) {
    // The length is checked before the CRC is read, so index COEFF_STORE_BYTES - 2 is in range. A
    // wrong length or a CRC mismatch gives nullopt and decodes no field.
    if (image.size() != COEFF_STORE_BYTES) return std::nullopt;
    const std::uint16_t stored = base::unpackLe16(&image[COEFF_STORE_BYTES - 2]);
    if (base::crc16Xmodem(image.data(), COEFF_STORE_BYTES - 2) != stored) return std::nullopt;
    TrueCoefficients t;
    const std::vector<double*> fields = fieldsInStoreOrder(t);
    for (std::size_t i = 0; i < fields.size(); ++i) *fields[i] = readDoubleLe(&image[8 * i]);
    return t;
}

}  // namespace gs08sim
