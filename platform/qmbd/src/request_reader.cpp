#include "request_reader.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace qmbd {

namespace {

// The payload buffer runs at most this far ahead of the bytes received.
constexpr size_t GROWTH_STEP = 64 * 1024;

enum class Step { Got, Closed, Stalled };

// Receives up to `size` bytes, waiting until the deadline (none: no limit) for the first of them.
Step receiveSome(int fd, uint8_t* data, size_t size, const base::Deadline* deadline, size_t* got) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, deadline ? deadline->remainingMs() : -1);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return Step::Stalled;
        if (n < 0) return Step::Closed;
        const ssize_t r = ::recv(fd, data, size, MSG_DONTWAIT);
        if (r > 0) {
            *got = static_cast<size_t>(r);
            return Step::Got;
        }
        if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        return Step::Closed;
    }
}

}  // namespace

ReadResult readRequest(int fd, size_t maxPayload, const base::Deadline* wholeBy, int frameTimeoutMs,
                       qmbwire::FrameHeader* header, std::vector<uint8_t>* payload) {
    auto* headerBytes = reinterpret_cast<uint8_t*>(header);
    size_t got = 0;
    Step s = receiveSome(fd, headerBytes, sizeof *header, wholeBy, &got);
    if (s == Step::Stalled) return ReadResult::Stalled;
    if (s == Step::Closed) return ReadResult::Closed;
    // One deadline for the whole frame: a byte now and then does not keep it open.
    base::Deadline frameEnd = base::Deadline::afterMs(frameTimeoutMs);
    if (wholeBy && wholeBy->at() < frameEnd.at()) frameEnd = *wholeBy;
    size_t done = got;
    while (done < sizeof *header) {
        s = receiveSome(fd, headerBytes + done, sizeof *header - done, &frameEnd, &got);
        if (s == Step::Stalled) return ReadResult::Stalled;
        if (s == Step::Closed) return ReadResult::Closed;
        done += got;
    }
    if (!qmbwire::headerValid(*header) || header->kind != qmbwire::KIND_REQUEST)
        return ReadResult::Garbage;
    if (header->length > maxPayload) return ReadResult::TooLarge;
    const size_t length = header->length;
    payload->clear();
    while (payload->size() < length) {
        const size_t have = payload->size();
        payload->resize(std::min(length, have + GROWTH_STEP));
        s = receiveSome(fd, payload->data() + have, payload->size() - have, &frameEnd, &got);
        if (s != Step::Got) {
            payload->clear();
            return s == Step::Stalled ? ReadResult::Stalled : ReadResult::Closed;
        }
        payload->resize(have + got);
    }
    return ReadResult::Frame;
}

}  // namespace qmbd
