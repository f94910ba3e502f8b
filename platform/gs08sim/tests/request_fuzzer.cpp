// libFuzzer target: arbitrary bytes from the host side through the request parser and the
// instrument model. Every reply must be a well-formed frame of its command's length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gs08sim/gs08sim.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static gs08sim::Instrument instrument;
    gs08sim::RequestParser parser;
    // Feed in two pieces so frames split across reads are exercised too.
    const std::size_t half = size / 2;
    parser.feed(data, half);
    gs08sim::Request request;
    while (parser.next(&request)) (void)instrument.process(request);
    parser.feed(data + half, size - half);
    while (parser.next(&request)) {
        const auto reply = instrument.process(request);
        const auto row = gs08sim::commandRow(request.code);
        if (!reply.hangUp && !reply.bytes.empty() && reply.bytes.size() != row.rx &&
            reply.bytes.size() != row.rx - 1u && reply.bytes.size() != row.rx + 5u)
            std::abort();
    }
    instrument.clearFaults();
    return 0;
}
