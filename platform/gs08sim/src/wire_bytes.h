// Little-endian field access shared by the instrument's files.
#pragma once

#include <cstdint>

namespace gs08sim {

// Low byte first; both bytes promote to int before the shift.
inline std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
// The third byte is widened to 32 bits before its 16-bit shift.
inline std::uint32_t get24(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | static_cast<std::uint32_t>(p[2]) << 16;
}
inline void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
// Writes v low byte first into four bytes.
inline void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace gs08sim
