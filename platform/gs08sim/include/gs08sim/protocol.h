// The GS-08 wire format as the instrument side uses it: the frames and checks of the shared
// protocol library, and an accumulator that cuts the host's byte stream into requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gs08protocol/gs08_protocol.h"

namespace gs08sim {

using gs08proto::buildReply;
using gs08proto::buildRequest;
using gs08proto::checksum8;
using gs08proto::CHECKSUM_SEED;
using gs08proto::COMMAND_COUNT;
using gs08proto::commandByte;
using gs08proto::CommandRow;
using gs08proto::commandRow;
using gs08proto::decodeCommandByte;
using gs08proto::parseRequest;
using gs08proto::Request;
using gs08proto::REQUEST_START;

// Accumulates a byte stream from the host and cuts it into requests. It resynchronises on
// garbage: a byte that cannot start a frame is dropped, and a frame whose checksum is wrong
// is dropped by its first byte only, so a real frame hidden behind it is still found.
class RequestParser {
public:
    void feed(const std::uint8_t* bytes, std::size_t count);
    // Pops the next complete request; false when none is complete yet.
    bool next(Request* out);
    // Drops a partial frame (the host calls this after a silence inside a frame).
    void reset();
    std::size_t pendingBytes() const { return buffer_.size(); }
    std::uint64_t droppedBytes() const { return dropped_; }
    std::uint64_t badChecksums() const { return badChecksums_; }

private:
    std::vector<std::uint8_t> buffer_;
    std::uint64_t dropped_ = 0;
    std::uint64_t badChecksums_ = 0;
};

}  // namespace gs08sim
