// Test helpers that talk to an Instrument through whole request frames, as a driver would.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "gs08sim/gs08sim.h"

namespace gs08sim::test {

// Packs the address as 3 bytes, low byte first, and drops bits above 23; for example 0x012345
// becomes 45 23 01.
inline std::vector<std::uint8_t> addr24(std::uint32_t a) {
    return {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(a >> 8),
            static_cast<std::uint8_t>(a >> 16)};
}

// Sends one request frame built from `payload` and returns the reply bytes.
inline std::vector<std::uint8_t> transact(Instrument& inst, int code,
                                          const std::vector<std::uint8_t>& payload = {}) {
    const std::vector<std::uint8_t> frame = buildRequest(code, payload.data(), payload.size());
    return inst.processFrame(frame.data(), frame.size()).bytes;
}

inline bool replyValid(const std::vector<std::uint8_t>& b) {
    // The last byte must equal checksum8 over every byte before it. Anything shorter than 2 status
    // bytes plus the checksum is rejected.
    return b.size() >= 3 && checksum8(b.data(), b.size() - 1) == b.back();
}

inline std::uint16_t replyStatus(const std::vector<std::uint8_t>& b) {
    // The status word is little-endian in the first two bytes; a reply too short to hold it gives
    // 0xFFFF.
    return b.size() >= 2 ? static_cast<std::uint16_t>(b[0] | b[1] << 8) : 0xFFFF;
}

inline std::vector<std::uint8_t> tokenPayload() {
    // The array's last byte is left out of the payload.
    return std::vector<std::uint8_t>(SERVICE_TOKEN, SERVICE_TOKEN + sizeof SERVICE_TOKEN - 1);
}

inline std::vector<std::uint8_t> blockWritePayload(std::uint32_t address,
                                                   const std::vector<std::uint16_t>& words) {
    std::vector<std::uint8_t> p = addr24(address);
    for (std::uint16_t w : words) {
        p.push_back(static_cast<std::uint8_t>(w));
        p.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    // Fixes the payload at 3 address bytes plus a full block. Words past BLOCK_WORDS are cut off
    // and missing ones are sent as zero.
    p.resize(3 + 2 * BLOCK_WORDS, 0);
    return p;
}

inline std::vector<std::uint8_t> copyPayload(std::uint32_t source, std::uint32_t destination,
                                             std::uint16_t count) {
    // The 8-byte layout is source (3 bytes), destination (3 bytes), then the count, little-endian.
    std::vector<std::uint8_t> p = addr24(source);
    const auto d = addr24(destination);
    p.insert(p.end(), d.begin(), d.end());
    p.push_back(static_cast<std::uint8_t>(count));
    p.push_back(static_cast<std::uint8_t>(count >> 8));
    return p;
}

// The 128 words of a block read, or an empty vector when the reply is not a good frame.
inline std::vector<std::uint16_t> readBlock(Instrument& inst, std::uint32_t address,
                                            std::uint16_t* status = nullptr) {
    // Request code 6 expects a reply of 2 status bytes, BLOCK_WORDS words and 1 checksum byte.
    const auto reply = transact(inst, 6, addr24(address));
    if (!replyValid(reply) || reply.size() != 3 + 2 * BLOCK_WORDS) return {};
    // `status` is written only for a well-formed reply; otherwise the caller's value stays as it
    // was.
    if (status) *status = replyStatus(reply);
    std::vector<std::uint16_t> words(BLOCK_WORDS);
    for (std::uint32_t k = 0; k < BLOCK_WORDS; ++k)
        words[k] = static_cast<std::uint16_t>(reply[2 + 2 * k] | reply[3 + 2 * k] << 8);
    return words;
}

struct DataRecord {
    std::uint32_t uCounter, uCode, iCounter, iCode;
};

inline DataRecord poll(Instrument& inst) {
    const auto r = transact(inst, 5);
    DataRecord d{};
    // A 19-byte reply holds 2 status bytes, the 16-byte record and the checksum. Any other length
    // leaves the record all zero.
    if (r.size() == 19) std::memcpy(&d, &r[2], sizeof d);  // four little-endian words on x86-64
    return d;
}

inline void writeConfig(Instrument& inst, const std::array<std::uint8_t, cfg::SIZE>& image,
                        std::uint16_t mask = 0) {
    // The payload is the 16-bit mask, low byte first, followed by the whole image; the reply to
    // request code 2 is not looked at.
    std::vector<std::uint8_t> p = {static_cast<std::uint8_t>(mask),
                                   static_cast<std::uint8_t>(mask >> 8)};
    p.insert(p.end(), image.begin(), image.end());
    transact(inst, 2, p);
}

inline void put16(std::array<std::uint8_t, cfg::SIZE>& image, int offset, std::uint16_t v) {
    // Writes the value low byte first; `offset` + 1 must still lie inside the image.
    image[offset] = static_cast<std::uint8_t>(v);
    image[offset + 1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace gs08sim::test
