#include "qmb136core/coef_file.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr double CLOCK_HZ = 15000000.0;
constexpr double PRESCALE = 1875.0;
}  // namespace

// Builds the coefficient file name from the divider's frame frequency and a module serial that may
// fill its field without a terminator. It also builds the file's 148-byte image as a little-endian
// stamp followed by three raw coefficient blocks.
std::string CoefFileName(int32_t divider, const char* serial, std::size_t serialSize) {
    if (divider < 1) return "";
    // strnlen stops at serialSize, so a serial with no terminator in its field is read only within
    // it.
    std::string sn(serial, strnlen(serial, serialSize));
    for (char& c : sn)
        if (c == '/' || c == '\\') c = '_';
    char name[96];
    std::snprintf(name, sizeof name, "Coef F=%7.2f SN=%s.ini", CLOCK_HZ / (PRESCALE * divider),
                  sn.c_str());
    return name;
}

std::vector<uint8_t> CoefFileImage(int64_t secondsSince1970, const QMB136HANDLE& module) {
    std::vector<uint8_t> image;
    image.reserve(QMB136_COEF_FILE_SIZE);
    // Only the low 32 bits of the time are kept. Each byte is then written low first, whatever the
    // host's byte order.
    const uint32_t stamp = static_cast<uint32_t>(secondsSince1970);
    for (int k = 0; k < 4; ++k) image.push_back(static_cast<uint8_t>(stamp >> (8 * k)));
    for (const QMB136COEFFS* block : {&module.factory, &module.self, &module.current}) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(block);
        // Each block is copied as its in-memory bytes.
        image.insert(image.end(), bytes, bytes + sizeof *block);
    }
    return image;
}
