#include "sockio.h"

#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>

namespace qmbsock {

namespace {

// Repeats one partial transfer until all bytes are through; an interrupted call is retried,
// anything else that moves no bytes ends it.
template <typename Step>
bool transferAll(size_t size, Step step) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = step(done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

bool readAll(int fd, void* data, size_t size) {
    auto* p = static_cast<uint8_t*>(data);
    return transferAll(size,
                       [&](size_t done, size_t left) { return ::recv(fd, p + done, left, 0); });
}

bool writeAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    return transferAll(
        size, [&](size_t done, size_t left) { return ::send(fd, p + done, left, MSG_NOSIGNAL); });
}

}  // namespace qmbsock
