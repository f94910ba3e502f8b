/*
 * Moves whole buffers through a blocking socket by repeating recv, recvmsg or sendmsg until every
 * byte is through. transferAll tracks how many bytes are done and hands each step the offset and
 * the count still left. The gather variants rebuild the untransferred tail of their buffer list
 * with remainingParts before every step, so a transfer that stopped inside a buffer resumes
 * mid-buffer. A step that returns zero (peer closed), or that fails with anything but EINTR, ends
 * the transfer with false, and bytes already moved are not taken back.
 */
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

// Repeats one partial gather transfer over what is left of `parts` until all bytes are through.
template <typename Step>
bool transferAllParts(const iovec* parts, int count, Step step) {
    constexpr int MAX_PARTS = 8;
    // rest below is a fixed array of MAX_PARTS entries, so a longer list is refused before any
    // byte moves.
    if (count > MAX_PARTS) return false;
    size_t size = 0;
    for (int i = 0; i < count; ++i) size += parts[i].iov_len;
    return transferAll(size, [&](size_t done, size_t) {
        iovec rest[MAX_PARTS];
        const int n = remainingParts(parts, count, done, rest);
        return step(rest, n);
    });
}

}  // namespace

// With parts of 16 and 100 bytes and done = 20, the first part is skipped (done becomes 4) and
// rest gets one buffer that starts 4 bytes into the second, 96 bytes long; the result is 1. Empty
// parts are always skipped, and once done reaches zero each later part is copied whole.
int remainingParts(const iovec* parts, int count, size_t done, iovec* rest) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        if (done >= parts[i].iov_len) {
            done -= parts[i].iov_len;
            continue;
        }
        rest[n].iov_base = static_cast<uint8_t*>(parts[i].iov_base) + done;
        rest[n].iov_len = parts[i].iov_len - done;
        done = 0;
        ++n;
    }
    return n;
}

bool writeAllGather(int fd, const iovec* parts, int count) {
    return transferAllParts(parts, count, [&](iovec* rest, int n) {
        msghdr msg{};
        msg.msg_iov = rest;
        msg.msg_iovlen = static_cast<size_t>(n);
        return ::sendmsg(fd, &msg, MSG_NOSIGNAL);
    });
}

bool readAllGather(int fd, const iovec* parts, int count) {
    return transferAllParts(parts, count, [&](iovec* rest, int n) {
        msghdr msg{};
        msg.msg_iov = rest;
        msg.msg_iovlen = static_cast<size_t>(n);
        return ::recvmsg(fd, &msg, 0);
    });
}

bool readAll(int fd, void* data, size_t size) {
    auto* p = static_cast<uint8_t*>(data);
    return transferAll(size,
                       [&](size_t done, size_t left) { return ::recv(fd, p + done, left, 0); });
}

}  // namespace qmbsock
