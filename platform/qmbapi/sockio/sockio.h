// Whole-buffer transfers on a blocking stream socket, shared by the client library and qmbd so
// both ends read and write frames the same way.
#pragma once

#include <cstddef>

namespace qmbsock {

// Reads exactly `size` bytes; false on end of stream or error (the caller then drops the link).
bool readAll(int fd, void* data, size_t size);

// Writes all `size` bytes without raising SIGPIPE; false on error.
bool writeAll(int fd, const void* data, size_t size);

}  // namespace qmbsock
