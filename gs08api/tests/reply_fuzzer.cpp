// libFuzzer target: arbitrary bytes as a reply frame to the library's frame check, and as a
// request to the frame builder. The check must accept exactly the frames whose last byte is
// the checksum of the rest.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../src/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 300) size = 300;
    const bool valid = gs08::replyValid(data, size);
    const bool expected = size >= 3 && gs08::Checksum8(data, static_cast<std::uint16_t>(size - 1)) == data[size - 1];
    if (valid != expected) std::abort();

    if (size >= 1) {
        const int code = data[0] & 0x0F;
        std::uint8_t payload[gs08::FRAME_BUFFER_SIZE] = {};
        std::memcpy(payload, data + 1, std::min<std::size_t>(size - 1, sizeof payload));
        std::uint8_t frame[gs08::FRAME_BUFFER_SIZE];
        const std::size_t n = gs08::buildRequest(code, payload, frame);
        if (n > sizeof frame) std::abort();
        if (n > 2 && frame[n - 1] != gs08::Checksum8(frame, static_cast<std::uint16_t>(n - 1))) std::abort();
    }
    return 0;
}
