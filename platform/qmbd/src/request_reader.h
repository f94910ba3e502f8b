// Reads one request frame from a client socket so that no client can make the server hold
// memory it did not send, or wait forever in the middle of a frame: the payload buffer grows
// only as bytes arrive, a payload above the caller's bound ends the connection before anything
// is allocated, and a frame that is not whole within the frame time-out is given up, however
// its bytes trickle in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/deadline.h"
#include "qmbwire.h"

namespace qmbd {

enum class ReadResult {
    Frame,     // *header and *payload hold the next request
    Closed,    // the client closed the connection (or it failed)
    Stalled,   // the frame was not whole in time
    TooLarge,  // the header announced more than maxPayload bytes
    Garbage,   // not a request header
};

// Waits as long as it takes for a frame to begin (with `wholeBy`, only until then); from its
// first byte the whole frame must arrive within frameTimeoutMs (and by `wholeBy`). `payload`
// keeps its capacity from one call to the next.
ReadResult readRequest(int fd, size_t maxPayload, const base::Deadline* wholeBy, int frameTimeoutMs,
                       qmbwire::FrameHeader* header, std::vector<uint8_t>* payload);

}  // namespace qmbd
