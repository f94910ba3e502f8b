// Little-endian packing of unsigned integers into byte buffers, the order of every wire format
// and stored image of the bench (GS-08 frames, module EEPROMs, workbook containers).
#pragma once

#include <cstddef>
#include <cstdint>

namespace base {

// Reads `bytes` bytes (1 to 8) at `p`, lowest byte first.
inline std::uint64_t unpackLe(const std::uint8_t* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}
inline std::uint16_t unpackLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(unpackLe(p, 2));
}
inline std::uint32_t unpackLe24(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(unpackLe(p, 3));
}
inline std::uint32_t unpackLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(unpackLe(p, 4));
}
inline std::uint64_t unpackLe64(const std::uint8_t* p) { return unpackLe(p, 8); }

// Writes the low `bytes` bytes (1 to 8) of `value` at `p`, lowest byte first.
inline void packLe(std::uint8_t* p, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline void packLe16(std::uint8_t* p, std::uint16_t value) { packLe(p, value, 2); }
inline void packLe24(std::uint8_t* p, std::uint32_t value) { packLe(p, value, 3); }
inline void packLe32(std::uint8_t* p, std::uint32_t value) { packLe(p, value, 4); }
inline void packLe64(std::uint8_t* p, std::uint64_t value) { packLe(p, value, 8); }

// Appends the low `bytes` bytes of `value` to `out` (a byte vector or a std::string), lowest
// byte first.
template <class Bytes>
void appendLe(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<typename Bytes::value_type>(value >> (8 * i)));
}
template <class Bytes>
void appendLe16(Bytes& out, std::uint16_t value) {
    appendLe(out, value, 2);
}
template <class Bytes>
void appendLe24(Bytes& out, std::uint32_t value) {
    appendLe(out, value, 3);
}
template <class Bytes>
void appendLe32(Bytes& out, std::uint32_t value) {
    appendLe(out, value, 4);
}

}  // namespace base
