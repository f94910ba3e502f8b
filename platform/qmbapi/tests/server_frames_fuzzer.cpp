// libFuzzer target: arbitrary bytes as the stream of frames a crate server sends the client,
// cut the way the client's reader cuts it: a header, then its body. Every header the client
// accepts has a length within the limit, data pushes carry whole words after their time mark,
// and a reply splits into its status and the rest or is refused when it has none.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qmbwire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    while (size - at >= sizeof(qmbwire::FrameHeader)) {
        qmbwire::FrameHeader h;
        std::memcpy(&h, data + at, sizeof h);
        at += sizeof h;
        if (!qmbwire::serverHeaderValid(h)) return 0;  // the client drops the connection here
        if (h.length > qmbwire::MAX_PAYLOAD) std::abort();
        const bool dataPush = h.kind == qmbwire::KIND_PUSH && h.op == qmbwire::PUSH_DATA;
        if (dataPush && (h.length < 4 || h.length % 4 != 0)) std::abort();
        const std::size_t bodySize = std::min<std::size_t>(h.length, size - at);
        const std::vector<std::uint8_t> body(data + at, data + at + bodySize);
        at += bodySize;
        if (h.kind == qmbwire::KIND_REPLY) {
            std::int32_t status = 0;
            std::vector<std::uint8_t> payload;
            const bool split = qmbwire::splitReply(body, &status, &payload);
            if (split != (body.size() >= 4) || (split && payload.size() != body.size() - 4))
                std::abort();
        }
    }
    return 0;
}
