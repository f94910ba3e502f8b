#include "qmb229metrology/crate_firmware.h"

#include <cctype>

namespace {
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

int CheckQmbW7Version(const char* text, uint32_t* packed) {
    if (!text) return 0;
    const char* p = text;
    while (IsBlank(*p)) ++p;
    uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (*p != '.') return 0;
            ++p;
        }
        if (!IsDigit(*p)) return 0;
        unsigned n = 0;
        // A component above 255 would silently wrap into another version.
        while (IsDigit(*p)) {
            n = n * 10 + unsigned(*p - '0');
            if (n > 255) return 0;
            ++p;
        }
        value = value << 8 | n;
    }
    // Whatever follows the four numbers ("1.0.4.0-rc2", a build note) is no part of them.
    if (value == 0) return 0;
    *packed = value;
    return 1;
}
