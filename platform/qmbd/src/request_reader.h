// Reads one request frame from a client socket so that no client can make the server hold
// memory it did not send, or wait forever in the middle of a frame: the payload buffer grows
// only as bytes arrive, a payload above the caller's bound ends the connection before anything
// is allocated, and a frame that stalls for longer than the stall time-out is given up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qmbwire.h"

namespace qmbd {

enum class ReadResult {
    Frame,     // *header and *payload hold the next request
    Closed,    // the client closed the connection (or it failed)
    Stalled,   // no byte for the stall time-out inside a frame
    TooLarge,  // the header announced more than maxPayload bytes
    Garbage,   // not a request header
};

// Waits as long as it takes for a frame to begin; inside the frame each wait for more bytes is
// bounded by stallTimeoutMs. `payload` keeps its capacity from one call to the next.
ReadResult readRequest(int fd, size_t maxPayload, int stallTimeoutMs, qmbwire::FrameHeader* header,
                       std::vector<uint8_t>* payload);

}  // namespace qmbd
