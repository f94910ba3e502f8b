/*
 * Runs one client connection: a background reader thread parses every frame from the socket, while
 * caller threads write frames and wait under the shared mutex m_ and condition cv_. Requests enter
 * their sequence number in waiting_ before writing, and the reader files a reply into replies_
 * only for a waiting number. Pushed data words become chunks in chunks_, counted in buffered_,
 * which recvWords drains. When buffered_ reaches MAX_BUFFERED_WORDS the reader stops reading until
 * a receive or purge lowers it. die records the first error code and wakes all waiters; close
 * stops the reader, and only the destructor closes the descriptor.
 */
#include "connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "qmbapi.h"
#include "qmbwire.h"
#include "sockio.h"

namespace qmbapi {

using qmbsock::readAll;
using qmbsock::readAllGather;

namespace {

// Spare word buffers kept for the reader: enough for the frames in flight of a fast stream.
constexpr size_t MAX_SPARE_BUFFERS = 8;
// A frame's body is read in steps of at most this many bytes, each buffer grown only as far as
// the bytes that came, so a header that announces more than is sent costs no more than a step.
constexpr size_t READ_STEP_BYTES = 1024 * 1024;

// Grows `into` from `have` elements to `total`, reading each step from the socket.
template <typename T>
bool readRest(int fd, std::vector<T>* into, size_t have, size_t total) {
    // step is in elements: 262144 for uint32_t, 1048576 for uint8_t. For 3 MiB of bytes from have
    // = 0, the vector grows to 1, 2, then 3 MiB, one read per step, so a stream cut short leaves
    // it at most one step beyond the bytes that came.
    const size_t step = READ_STEP_BYTES / sizeof(T);
    while (have < total) {
        const size_t next = std::min(total, have + step);
        into->resize(next);
        if (!readAll(fd, into->data() + have, (next - have) * sizeof(T))) return false;
        have = next;
    }
    return true;
}

}  // namespace

Connection::~Connection() {
    close();
    if (fd_ >= 0)
        ::close(fd_);  // only here: other threads may still poll the descriptor until then
}

int Connection::connect(uint32_t address, uint16_t port, int timeoutMs,
                        std::shared_ptr<Connection>* out) {
    // One deadline covers the connect and the wait for its completion, so timeoutMs bounds the
    // whole call.
    const Deadline deadline = Deadline::afterMs(timeoutMs);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return QMB_E_CONNECT;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    if (rc < 0 && errno != EINPROGRESS) {
        ::close(fd);
        return QMB_E_CONNECT;
    }
    // A nonblocking connect in progress: wait for writability within what is left of the deadline,
    // retrying on EINTR with the time recomputed; poll returning 0 means the deadline passed.
    // SO_ERROR then tells whether the handshake itself succeeded.
    if (rc < 0) {
        for (;;) {
            pollfd p{fd, POLLOUT, 0};
            int n = ::poll(&p, 1, deadline.remainingMs());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(fd);
                return n == 0 ? QMB_E_TIMEOUT : QMB_E_CONNECT;
            }
            break;
        }
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0 || err != 0) {
            ::close(fd);
            return QMB_E_CONNECT;
        }
    }
    // Blocking from here on: the reader blocks in recv, writers poll before they write.
    int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int big = 4 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);

    *out = adopt(fd);
    return QMB_OK;
}

std::shared_ptr<Connection> Connection::adopt(int fd) {
    std::shared_ptr<Connection> c(new Connection());
    c->fd_ = fd;
    // The thread holds a raw pointer, so it does not keep the Connection alive; the destructor's
    // close stops it before the object goes.
    c->reader_ = std::thread([raw = c.get()] { raw->readerLoop(); });
    return c;
}

int Connection::writeFrame(uint16_t kind, uint16_t op, uint32_t seq, const void* payload,
                           size_t size, const Deadline& deadline) {
    // The socket lock is held only while one frame goes out; wait for it within the deadline.
    std::unique_lock<base::TimedMutex> lock(writeMutex_, std::defer_lock);
    // A writer queued behind another frame gives up at the deadline with nothing written.
    if (!lock.try_lock_until(deadline.at())) return QMB_E_TIMEOUT;
    qmbwire::FrameHeader h =
        qmbwire::makeHeader(static_cast<qmbwire::Kind>(kind), op, seq, static_cast<uint32_t>(size));
    iovec parts[2] = {{&h, sizeof h}, {const_cast<void*>(payload), size}};
    size_t total = sizeof h + size, done = 0;
    while (done < total) {
        // Checked each round, so a connection that died meanwhile returns its recorded code
        // instead of being written to.
        if (!alive()) return deadCode_ ? deadCode_ : QMB_E_DISCONNECTED;
        pollfd p{fd_, POLLOUT, 0};
        // The socket is blocking, so each send first waits for POLLOUT within the deadline and
        // then uses MSG_DONTWAIT; a full send buffer gives EAGAIN and loops back to poll instead
        // of blocking past the deadline. After a partial send, remainingParts resumes the header
        // and payload from byte done.
        int n = ::poll(&p, 1, deadline.remainingMs());
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
            // A frame cut in the middle would desynchronise the stream: the connection is lost.
            if (done > 0) die(QMB_E_TIMEOUT);
            return QMB_E_TIMEOUT;
        }
        if (n < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            die(QMB_E_DISCONNECTED);
            return QMB_E_DISCONNECTED;
        }
        iovec rest[2];
        msghdr msg{};
        msg.msg_iov = rest;
        msg.msg_iovlen = static_cast<size_t>(qmbsock::remainingParts(parts, 2, done, rest));
        ssize_t w = ::sendmsg(fd_, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            die(QMB_E_DISCONNECTED);
            return QMB_E_DISCONNECTED;
        }
        done += static_cast<size_t>(w);
    }
    return QMB_OK;
}

int Connection::request(uint16_t op, const std::vector<uint8_t>& payload,
                        std::vector<uint8_t>* reply, int timeoutMs) {
    return request(op, payload, reply, Deadline::afterMs(timeoutMs));
}

int Connection::request(uint16_t op, const std::vector<uint8_t>& payload,
                        std::vector<uint8_t>* reply, const Deadline& deadline) {
    // The number is entered in waiting_ before the frame goes out, so a reply that arrives before
    // this thread starts waiting is still kept by the reader.
    uint32_t seq;
    {
        std::lock_guard<std::mutex> g(m_);
        if (dead_) return deadCode_;
        seq = nextSeq_++;
        waiting_.insert(seq);
    }
    int rc = writeFrame(qmbwire::KIND_REQUEST, op, seq, payload.data(), payload.size(), deadline);
    std::unique_lock<std::mutex> lock(m_);
    // On a failed write the number is withdrawn, and any reply for it is then dropped by the
    // reader.
    if (rc != QMB_OK) {
        waiting_.erase(seq);
        return rc;
    }
    // replies_ is looked up whatever got says, so a stored reply is always used; got true with no
    // reply means the connection died and deadCode_ is returned, got false means the deadline
    // passed.
    bool got =
        cv_.wait_until(lock, deadline.at(), [&] { return dead_ || replies_.count(seq) != 0; });
    waiting_.erase(seq);
    auto it = replies_.find(seq);
    if (it == replies_.end()) return got ? deadCode_ : QMB_E_TIMEOUT;
    std::vector<uint8_t> body = std::move(it->second);
    replies_.erase(it);
    lock.unlock();
    int32_t status;
    if (!qmbwire::splitReply(body, &status, reply)) return QMB_E_PROTOCOL;
    return status;
}

int Connection::sendWords(const uint32_t* words, int count, const Deadline& deadline) {
    int sent = 0;
    while (sent < count) {
        // With a per-frame limit L and count 2L+1, three frames go out carrying L, L and 1 words.
        int n = std::min(count - sent, MAX_SEND_WORDS_PER_FRAME);
        int rc = writeFrame(qmbwire::KIND_REQUEST, qmbwire::OP_SEND, 0, words + sent,
                            static_cast<size_t>(n) * 4u, deadline);
        // Once a frame went out, the count already sent wins over the error, so the caller learns
        // how far it got.
        if (rc != QMB_OK) return sent > 0 ? sent : rc;
        sent += n;
    }
    return sent;
}

int Connection::recvWords(uint32_t* words, uint32_t* marks, int count, const Deadline& deadline,
                          bool filter, uint32_t mask, uint32_t value) {
    std::unique_lock<std::mutex> lock(m_);
    int got = 0;
    // wasFull records whether the reader may be held by back-pressure; it is woken once draining
    // brings buffered_ below the limit.
    bool wasFull = buffered_ >= MAX_BUFFERED_WORDS;
    for (;;) {
        while (got < count && !chunks_.empty()) {
            Chunk& c = chunks_.front();
            // A mark ends the receive even when fewer than count words were collected, and it is
            // popped so the next call goes past it. PUSH_RECV_ERROR returns QMB_E_SERVER even when
            // words were already copied out.
            if (c.marker != 0) {
                int marker = c.marker;
                chunks_.pop_front();
                if (marker == qmbwire::PUSH_RECV_ERROR) return QMB_E_SERVER;
                if (wasFull) cv_.notify_all();
                return got;  // a short receive: what was collected before the mark
            }
            if (filter) {
                // Rejected words are consumed and leave buffered_ too, so later receives never see
                // them. E.g. mask 0xFF00, value 0x1200: 0x1234 is returned, 0x1334 dropped.
                while (got < count && c.pos < c.words.size()) {
                    uint32_t w = c.words[c.pos++];
                    --buffered_;
                    if ((w & mask) != value) continue;
                    if (marks) marks[got] = c.mark;
                    words[got++] = w;
                }
            } else {
                size_t n = std::min(static_cast<size_t>(count - got), c.words.size() - c.pos);
                std::memcpy(words + got, c.words.data() + c.pos, n * 4u);
                if (marks) std::fill(marks + got, marks + got + n, c.mark);
                c.pos += n;
                got += static_cast<int>(n);
                buffered_ -= n;
            }
            // A spent chunk's buffer goes back to the reader through spare_; a chunk with words
            // left stays at the front with pos advanced.
            if (c.pos == c.words.size()) {
                recycle(std::move(c.words));
                chunks_.pop_front();
            }
        }
        if (wasFull && buffered_ < MAX_BUFFERED_WORDS) {
            cv_.notify_all();  // the reader may go on
            wasFull = false;
        }
        if (got == count) return got;
        // Buffered words are drained above before this check, so a dead connection gives its code
        // only when nothing was collected.
        if (dead_) return got > 0 ? got : deadCode_;
        if (deadline.expired()) return got;
        cv_.wait_until(lock, deadline.at());
    }
}

void Connection::recycle(std::vector<uint32_t>&& words) {
    // At most MAX_SPARE_BUFFERS are kept and extra ones are freed; clear keeps the capacity that
    // makes reuse worthwhile.
    if (spare_.size() >= MAX_SPARE_BUFFERS) return;
    words.clear();
    spare_.push_back(std::move(words));
}

int Connection::purge() {
    std::lock_guard<std::mutex> g(m_);
    // Clamped to the int range of the return; marks are dropped with the words, and the notify
    // frees a reader held by the limit.
    int dropped = static_cast<int>(std::min<size_t>(buffered_, 0x7FFFFFFF));
    chunks_.clear();
    buffered_ = 0;
    cv_.notify_all();
    return dropped;
}

int Connection::available() {
    std::lock_guard<std::mutex> g(m_);
    // Words still buffered are reported after the connection died; only an empty dead connection
    // gives its error code.
    if (dead_ && buffered_ == 0) return deadCode_;
    return static_cast<int>(std::min<size_t>(buffered_, 0x7FFFFFFF));
}

bool Connection::takeOverflow() {
    std::lock_guard<std::mutex> g(m_);
    bool o = overflow_;
    overflow_ = false;
    return o;
}

bool Connection::alive() {
    std::lock_guard<std::mutex> g(m_);
    return !dead_;
}

void Connection::die(int code) {
    std::lock_guard<std::mutex> g(m_);
    // Only the first cause is kept; later calls just wake the waiters again.
    if (!dead_) {
        dead_ = true;
        deadCode_ = code;
    }
    cv_.notify_all();
}

void Connection::readerLoop() {
    for (;;) {
        qmbwire::FrameHeader h;
        if (!readAll(fd_, &h, sizeof h)) break;
        // A header the server would not send leaves the framing unknown: the connection dies with
        // QMB_E_PROTOCOL and shutdown ends the socket for writers too.
        if (!qmbwire::serverHeaderValid(h)) {
            die(QMB_E_PROTOCOL);
            ::shutdown(fd_, SHUT_RDWR);
            return;
        }
        if (h.kind == qmbwire::KIND_PUSH && h.op == qmbwire::PUSH_DATA) {
            Chunk c;
            {
                std::lock_guard<std::mutex> g(m_);
                if (!spare_.empty()) {
                    c.words = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
            // length counts the 4-byte mark plus the words: length 4100 gives 1024 words. first is
            // at most one read step of 262144 words; readRest reads the remainder.
            const size_t total = (h.length - 4) / 4;
            const size_t first = std::min(total, READ_STEP_BYTES / 4);
            c.words.resize(first);
            const iovec parts[2] = {{&c.mark, 4}, {c.words.data(), first * 4u}};
            // The mark and the first step arrive in one gather read; with no words, only the mark
            // is read.
            if (!readAllGather(fd_, parts, first == 0 ? 1 : 2) ||
                !readRest(fd_, &c.words, first, total))
                break;
            std::unique_lock<std::mutex> lock(m_);
            // Back-pressure: stop reading while the caller is behind; TCP then holds the server
            // back.
            cv_.wait(lock, [&] { return closing_ || buffered_ < MAX_BUFFERED_WORDS; });
            // close sets closing_, so a reader held by back-pressure leaves without queuing its
            // chunk.
            if (closing_) break;
            // buffered_ may pass the limit by up to one chunk, since the wait only requires it
            // below the limit before adding; an empty data frame adds no chunk.
            buffered_ += c.words.size();
            if (!c.words.empty()) chunks_.push_back(std::move(c));
            cv_.notify_all();
            continue;
        }
        std::vector<uint8_t> body;
        if (!readRest(fd_, &body, 0, h.length)) break;
        std::lock_guard<std::mutex> g(m_);
        if (h.kind == qmbwire::KIND_REPLY) {
            if (waiting_.count(h.seq))
                replies_[h.seq] = std::move(body);  // late replies are dropped
        } else if (h.kind == qmbwire::KIND_PUSH) {
            if (h.op == qmbwire::PUSH_OVERFLOW) {
                overflow_ = true;
            } else if (h.op == qmbwire::PUSH_RECV_SHORT || h.op == qmbwire::PUSH_RECV_ERROR) {
                Chunk mark;
                mark.marker = h.op;
                // A mark sits in chunks_ after the data that came before it, so recvWords stops
                // exactly there.
                chunks_.push_back(std::move(mark));
            } else if (h.op == qmbwire::PUSH_SERVER_FULL) {
                // Nothing else comes: every call says why, and the server may close at once.
                if (!dead_) {
                    dead_ = true;
                    deadCode_ = QMB_E_SERVER_FULL;
                }
                cv_.notify_all();
                ::shutdown(fd_, SHUT_RDWR);
                break;
            }
        }
        cv_.notify_all();
    }
    // Reached on end of stream, a read error, closing or a full server; die keeps any code set
    // earlier, such as QMB_E_SERVER_FULL.
    die(QMB_E_DISCONNECTED);
}

void Connection::close() {
    {
        std::lock_guard<std::mutex> g(m_);
        // closing_ and the notify free a reader waiting on back-pressure; the shutdown below makes
        // its blocking recv return.
        closing_ = true;
        cv_.notify_all();
    }
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    if (reader_.joinable()) {
        // Joining its own thread would deadlock, so when close runs on the reader thread it is
        // detached instead.
        if (reader_.get_id() == std::this_thread::get_id())
            reader_.detach();
        else
            reader_.join();
    }
    // Marks the connection dead for all waiters; a code the reader already recorded stays.
    die(QMB_E_DISCONNECTED);
}

}  // namespace qmbapi
