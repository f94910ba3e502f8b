// libFuzzer target: arbitrary bytes as what a crate server sends, fed through a socket pair to
// the client library's own connection while a request waits for its reply and receives drain the
// pushed words. Whatever the bytes, every wait ends once the stream does; the request gets the
// status of a reply that carries its sequence number, or the connection's failure; the words
// received are those of the whole data pushes before the stream ended or went wrong, in order
// (through a filter: those that pass it), save that a receive that reaches a receive-error mark
// fails and the words it had gathered go with it; a push of lost words sets the overflow flag; a
// notice that the server is full ends the stream as the client sees it.
//
// Input: one control byte (bit 0: receive through a filter on the low four bits, whose value is
// bits 4-7; bits 1-2: words per receive 1, 3, 64 or 4096), then the server's bytes.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "base/deadline.h"
#include "connection.h"
#include "qmbapi.h"
#include "qmbwire.h"

namespace {

using base::Deadline;

// Far above any wait the client needs here: reaching it means the client hangs.
constexpr int WAIT_MS = 10000;
constexpr int WORDS_PER_RECEIVE[4] = {1, 3, 64, 4096};
constexpr uint32_t FILTER_MASK = 0xF;

struct Expected {
    // The words of the whole data pushes, in order, cut at the receive-error marks.
    std::vector<std::vector<uint32_t>> segments{1};
    std::set<int32_t> statuses;  // of the whole replies to the request (sequence 1)
    bool overflow = false;
};

// What the client must make of the stream: every frame up to the first one it must refuse, or
// the first one the end of the input cuts short.
Expected expected(const uint8_t* data, size_t size) {
    Expected e;
    size_t at = 0;
    while (size - at >= sizeof(qmbwire::FrameHeader)) {
        qmbwire::FrameHeader h;
        std::memcpy(&h, data + at, sizeof h);
        if (!qmbwire::serverHeaderValid(h)) break;
        at += sizeof h;
        if (h.length > size - at) break;
        const uint8_t* body = data + at;
        at += h.length;
        if (h.kind == qmbwire::KIND_PUSH && h.op == qmbwire::PUSH_DATA) {
            for (size_t k = 4; k < h.length; k += 4) {
                uint32_t w;
                std::memcpy(&w, body + k, 4);
                e.segments.back().push_back(w);
            }
        } else if (h.kind == qmbwire::KIND_PUSH && h.op == qmbwire::PUSH_OVERFLOW) {
            e.overflow = true;
        } else if (h.kind == qmbwire::KIND_PUSH && h.op == qmbwire::PUSH_RECV_ERROR) {
            e.segments.emplace_back();
        } else if (h.kind == qmbwire::KIND_PUSH && h.op == qmbwire::PUSH_SERVER_FULL) {
            break;
        } else if (h.kind == qmbwire::KIND_REPLY && h.seq == 1) {
            int32_t status = QMB_E_PROTOCOL;  // a reply without a status is not one
            if (h.length >= 4) std::memcpy(&status, body, 4);
            e.statuses.insert(status);
        }
    }
    return e;
}

bool readWithin(int fd, void* into, size_t size) {
    auto* p = static_cast<uint8_t*>(into);
    const Deadline deadline = Deadline::afterMs(WAIT_MS);
    for (size_t got = 0; got < size;) {
        pollfd w{fd, POLLIN, 0};
        if (::poll(&w, 1, deadline.remainingMs()) <= 0) return false;
        const ssize_t n = ::recv(fd, p + got, size - got, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
        if (n > 0) got += static_cast<size_t>(n);
    }
    return true;
}

// Writes as much of the stream as the client reads: all of it, unless the client gives up on
// the connection first.
void writeStream(int fd, const uint8_t* data, size_t size) {
    const Deadline deadline = Deadline::afterMs(WAIT_MS);
    for (size_t sent = 0; sent < size;) {
        pollfd w{fd, POLLOUT, 0};
        if (::poll(&w, 1, deadline.remainingMs()) <= 0) std::abort();  // the client stopped reading
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return;  // the client hung up
        if (n > 0) sent += static_cast<size_t>(n);
    }
}

bool isFailure(int code) {
    return code == QMB_E_DISCONNECTED || code == QMB_E_PROTOCOL || code == QMB_E_SERVER_FULL;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t control = data[0];
    const bool filter = (control & 1) != 0;
    const uint32_t filterValue = control >> 4;
    const int perReceive = WORDS_PER_RECEIVE[(control >> 1) & 3];
    const uint8_t* stream = data + 1;
    const size_t streamSize = size - 1;
    Expected e = expected(stream, streamSize);

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
    const int server = pair[1];
    std::shared_ptr<qmbapi::Connection> conn = qmbapi::Connection::adopt(pair[0]);

    int requestResult = INT_MIN;
    std::thread requester([&] {
        std::vector<uint8_t> reply;
        requestResult = conn->request(qmbwire::OP_PING, {}, &reply, Deadline::afterMs(WAIT_MS));
    });
    // The request is out, and waits for its reply, before the server says anything.
    qmbwire::FrameHeader request;
    if (!readWithin(server, &request, sizeof request) || request.seq != 1) std::abort();
    writeStream(server, stream, streamSize);
    ::shutdown(server, SHUT_WR);

    std::vector<std::vector<uint32_t>> received(1);  // cut where receives failed
    std::vector<uint32_t> words(static_cast<size_t>(perReceive));
    const Deadline end = Deadline::afterMs(WAIT_MS);
    for (;;) {
        if (end.expired()) std::abort();  // the stream has ended, the receive has not
        const int n = conn->recvWords(words.data(), nullptr, perReceive, end, filter, FILTER_MASK,
                                      filterValue);
        if (n == QMB_E_SERVER) {  // a receive-error mark: the receives go on after it
            received.emplace_back();
            continue;
        }
        if (n < 0) {
            if (!isFailure(n)) std::abort();
            break;
        }
        if (n > perReceive) std::abort();
        received.back().insert(received.back().end(), words.begin(), words.begin() + n);
    }
    requester.join();

    if (received.size() != e.segments.size()) std::abort();
    for (size_t k = 0; k < received.size(); ++k) {
        std::vector<uint32_t> due;
        for (uint32_t w : e.segments[k])
            if (!filter || (w & FILTER_MASK) == filterValue) due.push_back(w);
        // Before a mark the failed receive may have taken the last words; after the last, none
        // is missing.
        const bool last = k + 1 == received.size();
        if (received[k].size() > due.size() || (last && received[k].size() != due.size()) ||
            !std::equal(received[k].begin(), received[k].end(), due.begin()))
            std::abort();
    }
    if (conn->takeOverflow() != e.overflow) std::abort();
    if (e.statuses.empty() ? !isFailure(requestResult) : e.statuses.count(requestResult) == 0)
        std::abort();

    conn->close();
    conn.reset();
    ::close(server);
    return 0;
}
