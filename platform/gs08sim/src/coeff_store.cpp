// The coefficient store image: the 79 coefficients in store order, zeros, CRC-16/XMODEM.
#include "gs08sim/gs08sim.h"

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

double readDoubleLe(const std::uint8_t* p) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void writeDoubleLe(std::uint8_t* p, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

}  // namespace

std::uint16_t crc16Xmodem(const std::uint8_t* bytes, std::size_t count) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ (bytes[i] << 8));
        for (int b = 0; b < 8; ++b)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

std::vector<std::uint8_t> TrueCoefficients::storeImage() const {
    std::vector<std::uint8_t> image(COEFF_STORE_BYTES, 0);
    TrueCoefficients copy = *this;
    const std::vector<double*> fields = fieldsInStoreOrder(copy);
    for (std::size_t i = 0; i < fields.size(); ++i) writeDoubleLe(&image[8 * i], *fields[i]);
    const std::uint16_t crc = crc16Xmodem(image.data(), COEFF_STORE_BYTES - 2);
    image[COEFF_STORE_BYTES - 2] = static_cast<std::uint8_t>(crc);
    image[COEFF_STORE_BYTES - 1] = static_cast<std::uint8_t>(crc >> 8);
    return image;
}

std::optional<TrueCoefficients> TrueCoefficients::fromStoreImage(const std::vector<std::uint8_t>& image) {
    if (image.size() != COEFF_STORE_BYTES) return std::nullopt;
    const std::uint16_t stored = static_cast<std::uint16_t>(image[COEFF_STORE_BYTES - 2] | image[COEFF_STORE_BYTES - 1] << 8);
    if (crc16Xmodem(image.data(), COEFF_STORE_BYTES - 2) != stored) return std::nullopt;
    TrueCoefficients t;
    const std::vector<double*> fields = fieldsInStoreOrder(t);
    for (std::size_t i = 0; i < fields.size(); ++i) *fields[i] = readDoubleLe(&image[8 * i]);
    return t;
}

}  // namespace gs08sim
