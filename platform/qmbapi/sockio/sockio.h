// Whole-buffer transfers on a blocking stream socket, shared by the client library and qmbd so
// both ends read and write frames the same way.
#pragma once

#include <sys/uio.h>

#include <cstddef>

namespace qmbsock {

// Reads exactly `size` bytes; false on end of stream or error (the caller then drops the link).
bool readAll(int fd, void* data, size_t size);

// The buffers `parts` in order, as one gather transfer where the socket takes it whole: a frame's
// header and payload go out (or come in) without being copied into one buffer first. Writes
// raise no SIGPIPE. False on end of stream or error.
bool writeAllGather(int fd, const iovec* parts, int count);
bool readAllGather(int fd, const iovec* parts, int count);

// What is left of `parts` once their first `done` bytes are through, as at most `count` buffers
// in `rest`; returns how many.
int remainingParts(const iovec* parts, int count, size_t done, iovec* rest);

}  // namespace qmbsock
