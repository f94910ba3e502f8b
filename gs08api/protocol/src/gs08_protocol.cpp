/*
 * Implements the GS-08 framing as stateless functions. buildRequest and parseRequest both take
 * each request's exact length from the command table, so builder and parser agree byte for byte.
 * commandByte and decodeCommandByte make the code byte self-checking. Replies carry no length, so
 * buildReply appends whatever payload it gets and replyValid tests only the trailing checksum.
 * Every checksum is checksum8, a byte sum seeded with CHECKSUM_SEED that wraps modulo 256.
 */
#include "gs08protocol/gs08_protocol.h"

#include <algorithm>

#include "base/little_endian.h"

namespace gs08proto {

CommandRow commandRow(int code) {
    // A negative or too-large code yields the zero row, whose tx of 0 the callers below read as
    // "no such command".
    if (code < 0 || code >= COMMAND_COUNT) return {0, 0, 0};
    return COMMANDS[code];
}

std::uint8_t checksum8(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t sum = CHECKSUM_SEED;
    // The cast keeps the sum modulo 256: 0x55 + 0xAA = 0xFF, and adding 0x96 gives 0x195, kept as
    // 0x95.
    for (std::size_t i = 0; i < count; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
    return sum;
}

void sealModuleImage(std::uint8_t* image, std::size_t words) {
    image[31] = checksum8(image, 31);
    if (words == A_MODULE_WORDS) {
        image[33] = checksum8(image + 32, 1);
        image[511] = checksum8(image + 34, 221);
    }
}

std::uint8_t commandByte(int code) {
    // Only four bits of ~code are kept, so code 6 puts 0x9 above 0x6 and gives 0x96, and code 15
    // gives 0x0F.
    return static_cast<std::uint8_t>(((~code & 0x0F) << 4) | (code & 0x0F));
}

bool decodeCommandByte(std::uint8_t byte, int* code) {
    const int low = byte & 0x0F;
    const int high = byte >> 4;
    // Complementary nibbles XOR to 0x0F, so 0x96 passes and 0xAA (0xA ^ 0xA = 0) fails. Codes 9 to
    // 14 still decode here; only the table lookup rejects them.
    if ((high ^ low) != 0x0F) return false;
    if (code) *code = low;
    return true;
}

std::size_t buildRequest(int code, const std::uint8_t* payload, std::size_t payloadSize,
                         std::uint8_t* frame) {
    const CommandRow row = commandRow(code);
    if (row.tx < 2) return 0;
    frame[0] = REQUEST_START;
    frame[1] = commandByte(code);
    if (row.tx > 2) {
        // The payload sits between the two header bytes and the final checksum byte, so `frame`
        // must hold row.tx bytes.
        const std::size_t room = row.tx - 3u;
        const std::size_t copied = payload ? std::min(room, payloadSize) : 0;
        std::copy_n(payload, copied, frame + 2);
        std::fill(frame + 2 + copied, frame + 2 + room, 0);
        frame[row.tx - 1] = checksum8(frame, row.tx - 1u);
    }
    return row.tx;
}

std::vector<std::uint8_t> buildRequest(int code, const std::uint8_t* payload,
                                       std::size_t payloadSize) {
    std::uint8_t frame[MAX_FRAME_BYTES];
    const std::size_t size = buildRequest(code, payload, payloadSize, frame);
    return std::vector<std::uint8_t>(frame, frame + size);
}

std::vector<std::uint8_t> buildReply(std::uint16_t status, const std::uint8_t* payload,
                                     std::size_t payloadSize) {
    std::vector<std::uint8_t> frame;
    frame.reserve(payloadSize + REPLY_OVERHEAD);
    base::appendLe16(frame, status);
    if (payload) frame.insert(frame.end(), payload, payload + payloadSize);
    frame.push_back(checksum8(frame.data(), frame.size()));
    return frame;
}

bool parseRequest(const std::uint8_t* frame, std::size_t size, Request* out) {
    if (!frame || size < 2 || frame[0] != REQUEST_START) return false;
    int code = -1;
    if (!decodeCommandByte(frame[1], &code)) return false;
    const CommandRow row = commandRow(code);
    // The size must equal tx exactly, so a frame one byte short or one byte long is rejected.
    if (row.tx < 2 || size != row.tx) return false;
    if (row.tx > 2 && checksum8(frame, row.tx - 1u) != frame[row.tx - 1]) return false;
    if (out) {
        out->code = code;
        if (row.tx > 2)
            out->payload.assign(frame + 2, frame + row.tx - 1);
        else
            out->payload.clear();
    }
    return true;
}

bool replyValid(const std::uint8_t* frame, std::size_t size) {
    return frame && size >= REPLY_OVERHEAD && checksum8(frame, size - 1) == frame[size - 1];
}

std::uint16_t replyStatus(const std::uint8_t* frame) { return base::unpackLe16(frame); }

}  // namespace gs08proto
