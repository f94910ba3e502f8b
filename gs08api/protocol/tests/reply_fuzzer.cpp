// libFuzzer target: arbitrary bytes as a reply frame to the frame check, and as a request to the
// frame builder and back through the request check. The reply check must accept exactly the
// frames whose last byte is the seeded sum of the rest; every built request must parse again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gs08protocol/gs08_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 300) size = 300;
    std::uint8_t sum = 0x55;
    for (std::size_t i = 0; i + 1 < size; ++i) sum = static_cast<std::uint8_t>(sum + data[i]);
    const bool expected = size >= 3 && sum == data[size - 1];
    if (gs08proto::replyValid(data, size) != expected) std::abort();

    if (size >= 1) {
        const int code = data[0] & 0x0F;
        std::uint8_t frame[gs08proto::MAX_FRAME_BYTES];
        const std::size_t n = gs08proto::buildRequest(code, data + 1, size - 1, frame);
        if (n > sizeof frame || n != gs08proto::commandRow(code).tx) std::abort();
        gs08proto::Request request;
        if (n > 0 && (!gs08proto::parseRequest(frame, n, &request) || request.code != code))
            std::abort();
    }
    return 0;
}
