// The real qmbd against clients that send garbage, announce huge frames, stall inside a frame,
// come in too great numbers, never read what they asked for or vanish while holding a module: it
// drops or holds them back in time, stays small and keeps answering everyone else.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/deadline.h"
#include "base/testing/scratch_dir.h"
#include "qmb229_protocol.h"
#include "qmbapi.h"
#include "qmbd_process.h"
#include "qmbwire.h"

namespace {

using base::Deadline;
using Clock = std::chrono::steady_clock;

// The frame time-out of qmbd's clients (ServerOptions::frameTimeoutMs).
constexpr int STALL_MS = 5000;

long msSince(Clock::time_point t0) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

// A running qmbd on its own state directory, without the GS-08.
struct RunningQmbd {
    base::testing::ScratchDir dir;
    qmbtest::QmbdProcess process;
    uint16_t port = 0;
    explicit RunningQmbd(std::vector<std::string> options = {})
        : process([&] {
              std::vector<std::string> args{"--port", "0", "--state-dir", dir.path(), "--no-gs08"};
              args.insert(args.end(), options.begin(), options.end());
              return args;
          }()) {
        const std::string address = process.waitForLine("QMBD_ADDRESS=");
        EXPECT_FALSE(address.empty()) << process.stderrText(100);
        if (!address.empty())
            port = static_cast<uint16_t>(std::stoi(address.substr(address.find(':') + 1)));
    }
    ~RunningQmbd() { EXPECT_EQ(process.stop(SIGTERM), 0); }
};

// Under AddressSanitizer freed memory is held back in quarantine, and ThreadSanitizer keeps a
// shadow of all memory, so the server's resident size says little about what it keeps; the
// bounds on it are checked in the plain builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool RSS_MEANINGFUL = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool RSS_MEANINGFUL = false;
#else
constexpr bool RSS_MEANINGFUL = true;
#endif
#else
constexpr bool RSS_MEANINGFUL = true;
#endif

// A raw client connection, closed with the object. `kernelBuffers` > 0 keeps the kernel's buffers
// for it that small, so what a client leaves unread or cannot send piles up at the server, not in
// the kernel.
struct RawClient {
    int fd = -1;
    explicit RawClient(uint16_t port, int kernelBuffers = 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && kernelBuffers > 0) {
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kernelBuffers, sizeof kernelBuffers);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kernelBuffers, sizeof kernelBuffers);
        }
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~RawClient() {
        if (fd >= 0) ::close(fd);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    RawClient(RawClient&& other) noexcept : fd(other.fd) { other.fd = -1; }

    bool send(const std::string& bytes) const {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // Sends `bytes` over and over without reading until the server stops taking them (nothing
    // goes for `stuckMs`) or `limit` bytes went; the bytes sent.
    size_t sendUntilStuck(const std::string& bytes, size_t limit, int stuckMs) const {
        std::string batch;
        while (batch.size() < 64 * 1024) batch += bytes;
        size_t sent = 0;
        while (sent < limit) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, stuckMs) <= 0) break;
            const size_t at = sent % batch.size();  // the stream goes on where it was cut
            const ssize_t n =
                ::send(fd, batch.data() + at, batch.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EINTR) break;
            if (n > 0) sent += static_cast<size_t>(n);
        }
        return sent;
    }
    // Reads one whole frame within the deadline.
    bool readFrame(const Deadline& deadline, qmbwire::FrameHeader* h, std::string* body) const {
        return readExactly(deadline, h, sizeof *h) && qmbwire::headerValid(*h) &&
               (body->resize(h->length), readExactly(deadline, &(*body)[0], h->length));
    }
    bool readExactly(const Deadline& deadline, void* into, size_t size) const {
        auto* p = static_cast<char*>(into);
        for (size_t got = 0; got < size;) {
            pollfd w{fd, POLLIN, 0};
            if (::poll(&w, 1, deadline.remainingMs()) <= 0) return false;
            const ssize_t n = ::recv(fd, p + got, size - got, 0);
            if (n <= 0) return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }
    // Reads replies until `expected` arrived, each with status 0, or the deadline passes,
    // sending `tail` (the rest of a request cut short) as the server takes it; the count read.
    size_t readReplies(size_t expected, std::string tail, const Deadline& deadline) const {
        std::string buf;
        size_t replies = 0;
        while (replies < expected && !deadline.expired()) {
            pollfd p{fd, static_cast<short>(POLLIN | (tail.empty() ? 0 : POLLOUT)), 0};
            if (::poll(&p, 1, deadline.remainingMs()) <= 0) break;
            if ((p.revents & POLLOUT) && !tail.empty()) {
                const ssize_t n = ::send(fd, tail.data(), tail.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) tail.erase(0, static_cast<size_t>(n));
            }
            if (!(p.revents & POLLIN)) continue;
            char chunk[64 * 1024];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            buf.append(chunk, static_cast<size_t>(n));
            qmbwire::FrameHeader h;
            size_t at = 0;
            while (buf.size() - at >= sizeof h) {
                std::memcpy(&h, buf.data() + at, sizeof h);
                if (buf.size() - at < sizeof h + h.length) break;
                int32_t status = -1;
                if (h.length >= 4) std::memcpy(&status, buf.data() + at + sizeof h, 4);
                if (h.kind != qmbwire::KIND_REPLY || status != 0) return replies;
                ++replies;
                at += sizeof h + h.length;
            }
            buf.erase(0, at);
        }
        return replies;
    }
    // True when the server closes the connection before the deadline (replies are read past).
    bool closedBy(const Deadline& deadline) const {
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (deadline.expired() || ::poll(&p, 1, deadline.remainingMs()) <= 0) return false;
            char buf[256];
            if (::recv(fd, buf, sizeof buf, 0) <= 0) return true;
        }
    }
};

std::string frameHeader(uint16_t op, uint32_t length, uint32_t magic = qmbwire::FRAME_MAGIC,
                        uint32_t seq = 1) {
    qmbwire::FrameHeader h = qmbwire::makeHeader(qmbwire::KIND_REQUEST, op, seq, length);
    h.magic = magic;
    return std::string(reinterpret_cast<const char*>(&h), sizeof h);
}

std::string openRequest(const char* serial, uint16_t channel) {
    std::string payload(QMB_SERIAL_SIZE, '\0');
    std::memcpy(&payload[0], serial, std::strlen(serial));
    payload.append(reinterpret_cast<const char*>(&channel), sizeof channel);
    return frameHeader(qmbwire::OP_OPEN, static_cast<uint32_t>(payload.size())) + payload;
}

std::string adminRequest(const std::string& command) {
    return frameHeader(qmbwire::OP_ADMIN, static_cast<uint32_t>(command.size())) + command;
}

std::string wordsRequest(const std::vector<uint32_t>& words) {
    std::string bytes(reinterpret_cast<const char*>(words.data()), words.size() * 4);
    return frameHeader(qmbwire::OP_SEND, static_cast<uint32_t>(bytes.size())) + bytes;
}

// A number field of /proc/PID/status ("VmRSS", "Threads"), or -1.
long statusField(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return -1;
}

// A well-behaved client: a control connection that asks the server version.
bool serverAnswers(uint16_t port) {
    QMBHANDLE h;
    if (QMB_Init(&h) != 0) return false;
    h.serverPort = port;
    std::strcpy(h.crateSerial, QMB_CONTROL_SERIAL);
    uint32_t version = 0;
    const bool ok = QMB_Open(&h) == 0 && QMB_GetServerVersion(&h, &version) == 0;
    QMB_Close(&h);
    return ok;
}

// The server's status text, or "" when it does not answer.
std::string serverStatus(uint16_t port) {
    QMBHANDLE h;
    if (QMB_Init(&h) != 0) return "";
    h.serverPort = port;
    std::strcpy(h.crateSerial, QMB_CONTROL_SERIAL);
    char text[4096] = {};
    const bool ok = QMB_Open(&h) == 0 && QMB_AdminCommand(&h, "status", text, sizeof text) == 0;
    QMB_Close(&h);
    return ok ? text : "";
}

// The words a module channel has lost, as the status tells it; -1 when it does not list it.
long lostOnChannel(const std::string& status, const std::string& channel) {
    const std::string line = "channel " + channel + ": ";
    const size_t at = status.find(line);
    if (at == std::string::npos) return -1;
    const size_t comma = status.find(", ", at);
    return comma == std::string::npos ? -1 : std::strtol(status.c_str() + comma + 2, nullptr, 10);
}

TEST(HostileClients, BadFramesAreDroppedAtOnceAndStalledOnesAfterTheTimeOut) {
    RunningQmbd qmbd;
    ASSERT_NE(qmbd.port, 0);
    struct Case {
        const char* what;
        std::string bytes;
        bool stalls;  // closed only after the stall time-out
    } cases[] = {
        {"wrong magic", frameHeader(qmbwire::OP_PING, 0, 0x12345678u), false},
        {"a control frame above its bound",
         frameHeader(qmbwire::OP_ADMIN, qmbwire::MAX_CONTROL_PAYLOAD + 1), false},
        {"words before a module is open", frameHeader(qmbwire::OP_SEND, 1024 * 1024), false},
        {"a header of 64 MiB", frameHeader(qmbwire::OP_SEND, qmbwire::MAX_PAYLOAD), false},
        {"half a header", frameHeader(qmbwire::OP_PING, 0).substr(0, 8), true},
        {"a payload cut short", frameHeader(qmbwire::OP_ADMIN, 100) + "status", true},
    };
    // All at once, so the stalled ones share one wait.
    std::vector<RawClient> clients;
    const auto t0 = Clock::now();
    for (const auto& c : cases) {
        clients.emplace_back(qmbd.port);
        ASSERT_TRUE(clients.back().send(c.bytes)) << c.what;
    }
    RawClient quiet(qmbd.port);  // a whole frame, then nothing: an idle client is no stalled one
    ASSERT_TRUE(quiet.send(frameHeader(qmbwire::OP_PING, 0)));
    for (size_t i = 0; i < clients.size(); ++i) {
        if (cases[i].stalls) continue;
        EXPECT_TRUE(clients[i].closedBy(Deadline::afterMs(STALL_MS / 2))) << cases[i].what;
    }
    EXPECT_TRUE(serverAnswers(qmbd.port));
    for (size_t i = 0; i < clients.size(); ++i) {
        if (!cases[i].stalls) continue;
        EXPECT_FALSE(clients[i].closedBy(Deadline::afterMs(STALL_MS - 1000 - msSince(t0))))
            << cases[i].what << " was dropped before the time-out";
        EXPECT_TRUE(clients[i].closedBy(Deadline::afterMs(STALL_MS + 3000 - msSince(t0))))
            << cases[i].what;
    }
    EXPECT_FALSE(quiet.closedBy(Deadline::afterMs(100)));
    EXPECT_TRUE(serverAnswers(qmbd.port));
}

// 30 clients that announce 64 MiB and hang, and 30 that hang in the middle of a frame the bound
// allows: qmbd stays small and answers a well-behaved client.
TEST(HostileClients, HangingClientsLeaveTheServerSmallAndAnswering) {
    RunningQmbd qmbd;
    ASSERT_NE(qmbd.port, 0);
    const std::string huge = frameHeader(qmbwire::OP_SEND, qmbwire::MAX_PAYLOAD);
    const std::string partial =
        frameHeader(qmbwire::OP_ADMIN, qmbwire::MAX_CONTROL_PAYLOAD) + std::string(60000, 'x');
    std::vector<RawClient> clients;
    for (int k = 0; k < 60; ++k) {
        clients.emplace_back(qmbd.port);
        ASSERT_GE(clients.back().fd, 0);
        ASSERT_TRUE(clients.back().send(k % 2 ? huge : partial));
    }
    EXPECT_TRUE(serverAnswers(qmbd.port));
    if (RSS_MEANINGFUL) {
        const long kb = statusField(qmbd.process.pid(), "VmRSS");
        EXPECT_GT(kb, 0);
        EXPECT_LT(kb, 100 * 1024) << "qmbd holds " << kb << " kB";
    }
}

// Clients that pipeline requests and never read the replies: the server stops taking their
// requests once their replies wait unread, instead of queueing replies without end; it serves a
// good client meanwhile, and answers every request held back once the replies are read.
TEST(HostileClients, ClientsThatNeverReadTheirRepliesAreHeldBackAndLoseNothing) {
    RunningQmbd qmbd;
    ASSERT_NE(qmbd.port, 0);
    struct Case {
        const char* what;
        std::string opening;  // sent (and answered) first
        std::string request;
        // Well above what the kernel's buffers of the connection take (a few hundred kB), well
        // below what would strain the machine if the server read on.
        size_t limit;
    } cases[] = {
        {"crate lists", openRequest("", 0), frameHeader(qmbwire::OP_GET_CRATES, 0), 8u << 20},
        {"admin help", "", adminRequest("help"), 2u << 20},
    };
    struct Flooder {
        const Case* c;
        RawClient client;
        size_t sent = 0;
    };
    std::vector<Flooder> flooders;
    for (const auto& c : cases) {
        for (int k = 0; k < 2; ++k) {
            flooders.push_back({&c, RawClient(qmbd.port, 4096)});
            ASSERT_GE(flooders.back().client.fd, 0);
            ASSERT_TRUE(c.opening.empty() || flooders.back().client.send(c.opening)) << c.what;
        }
    }
    {
        std::vector<std::thread> senders;
        for (auto& f : flooders)
            senders.emplace_back(
                [&f] { f.sent = f.client.sendUntilStuck(f.c->request, f.c->limit, 1500); });
        for (auto& t : senders) t.join();
    }
    for (const auto& f : flooders)
        EXPECT_LT(f.sent, f.c->limit) << f.c->what << ": the server took every request unread";
    EXPECT_TRUE(serverAnswers(qmbd.port));
    if (RSS_MEANINGFUL) {
        const long kb = statusField(qmbd.process.pid(), "VmHWM");
        EXPECT_LT(kb, 100 * 1024) << "qmbd grew to " << kb << " kB";
    }
    for (auto& f : flooders) {
        const size_t size = f.c->request.size();
        const size_t cut = f.sent % size;
        const size_t expected = f.sent / size + (cut ? 1 : 0) + (f.c->opening.empty() ? 0 : 1);
        EXPECT_EQ(f.client.readReplies(expected, cut ? f.c->request.substr(cut) : "",
                                       Deadline::afterMs(60000)),
                  expected)
            << f.c->what;
    }
}

// Interface-test streams of the QMB229 modules that their clients never read: each connection
// holds a few megabytes of words, drops the rest and tells the client so.
TEST(HostileClients, UnreadStreamsAreDroppedBeyondTheirBoundAndTheClientIsTold) {
    RunningQmbd qmbd;
    ASSERT_NE(qmbd.port, 0);
    const struct {
        std::string crate;
        int slot;
    } modules[] = {{"R3-0001", 1}, {"R3-0001", 3}, {"W7-0001", 1}};
    std::vector<RawClient> streams;
    for (const auto& m : modules) {
        streams.emplace_back(qmbd.port, 4096);
        const RawClient& c = streams.back();
        ASSERT_TRUE(c.send(openRequest(m.crate.c_str(), static_cast<uint16_t>(m.slot))));
        qmbwire::FrameHeader h;
        std::string body;
        ASSERT_TRUE(c.readFrame(Deadline::afterMs(5000), &h, &body));
        ASSERT_EQ(body, std::string(4, '\0')) << m.crate << " " << m.slot;
        const std::vector<uint32_t> words = {
            qmb229_command(QMB229_CMD_CONFIG, m.slot, 1u << QMB229_CFG_COUNT_SHIFT),
            qmb229_command(QMB229_CMD_CONFIG_CHANNEL, m.slot, qmb229_config_channel(0, 0, 0)),
            qmb229_command(QMB229_CMD_CONFIG_APPLY, m.slot, 0),
            qmb229_command(QMB229_CMD_TEST_START, m.slot, 60000),  // 60 million words a second
        };
        ASSERT_TRUE(c.send(wordsRequest(words)));
    }
    // Until each stream has filled what the server keeps for it and lost words: the server
    // says so for each channel.
    for (const auto& m : modules) {
        const std::string channel = m.crate + (" " + std::to_string(m.slot));
        long lost = -1;
        for (const Deadline d = Deadline::afterMs(30000); lost <= 0 && !d.expired();) {
            lost = lostOnChannel(serverStatus(qmbd.port), channel);
            if (lost <= 0) ::usleep(100 * 1000);
        }
        ASSERT_GT(lost, 0) << channel << ": " << serverStatus(qmbd.port);
    }
    EXPECT_TRUE(serverAnswers(qmbd.port));
    if (RSS_MEANINGFUL) {
        const long kb = statusField(qmbd.process.pid(), "VmHWM");
        EXPECT_LT(kb, 100 * 1024) << "qmbd grew to " << kb << " kB";
    }
    // What the server kept (and the kernel's buffers) arrives first, then the notice of the loss.
    constexpr size_t KEPT_AT_MOST = 8u * 1024u * 1024u;  // words
    for (size_t i = 0; i < streams.size(); ++i) {
        size_t words = 0;
        bool told = false;
        qmbwire::FrameHeader h;
        std::string body;
        for (const Deadline d = Deadline::afterMs(30000); !told && words <= KEPT_AT_MOST;) {
            if (!streams[i].readFrame(d, &h, &body)) break;
            if (h.kind == qmbwire::KIND_PUSH && h.op == qmbwire::PUSH_DATA)
                words += (body.size() - 4) / 4;
            told = h.kind == qmbwire::KIND_PUSH && h.op == qmbwire::PUSH_OVERFLOW;
        }
        EXPECT_TRUE(told) << "stream " << i << ": no loss reported after " << words << " words";
        EXPECT_LE(words, KEPT_AT_MOST) << "stream " << i;
    }
}

// Sends `requests` and reads `replies` replies, each with status 0.
bool answered(const RawClient& c, const std::string& requests, size_t replies) {
    return c.send(requests) && c.readReplies(replies, "", Deadline::afterMs(5000)) == replies;
}

std::string pingRequest() { return frameHeader(qmbwire::OP_PING, 0); }

// One request whose words ask for gigabytes of answers: 1 MiB of EEPROM reads, each pair of
// words 8 bytes sent and 4097 words answered. The server answers it piece by piece as the client
// reads, stays small and serves everyone else meanwhile; a client that leaves in the middle
// frees its module channel for the next open.
TEST(HostileClients, ARequestForGigabytesOfAnswersIsAnsweredAsTheClientReads) {
    RunningQmbd qmbd;
    ASSERT_NE(qmbd.port, 0);
    constexpr int SLOT = 1;  // R3-0001's QMB229 of type M1, with the large EEPROM
    constexpr size_t PERIOD = 1 + QMB229_EEPROM_LARGE;  // the address's echo, then every byte
    {
        RawClient reader(qmbd.port, 4096);
        ASSERT_TRUE(answered(reader, openRequest("R3-0001", SLOT), 1));
        std::vector<uint32_t> words;
        while (words.size() * 4 < 1024 * 1024) {
            words.push_back(qmb229_command(QMB229_CMD_EE_ADDRESS, SLOT, 0));
            words.push_back(qmb229_command(QMB229_CMD_EE_READ, SLOT, QMB229_EEPROM_LARGE));
        }
        ASSERT_TRUE(reader.send(wordsRequest(words)));
        // Many pieces' worth, each period of answers alike; the server goes on as they are read.
        std::vector<uint32_t> answers;
        qmbwire::FrameHeader h;
        std::string body;
        for (const Deadline d = Deadline::afterMs(60000); answers.size() < 64 * PERIOD;) {
            ASSERT_TRUE(reader.readFrame(d, &h, &body)) << answers.size() << " answers came";
            ASSERT_EQ(h.kind, qmbwire::KIND_PUSH);
            ASSERT_EQ(h.op, qmbwire::PUSH_DATA);
            const size_t n = (body.size() - 4) / 4;
            answers.resize(answers.size() + n);
            std::memcpy(&answers[answers.size() - n], body.data() + 4, n * 4);
        }
        ASSERT_EQ(qmb229_word_code(answers[0]), QMB229_CMD_EE_ADDRESS);
        for (size_t k = PERIOD; k < answers.size(); ++k)
            ASSERT_EQ(answers[k], answers[k % PERIOD]) << "answer " << k;
        // Meanwhile, with most of the request still to answer.
        EXPECT_TRUE(serverAnswers(qmbd.port));
        RawClient other(qmbd.port);
        EXPECT_TRUE(answered(other, openRequest("W7-0001", 1) + pingRequest(), 2));
    }
    bool reopened = false;
    for (const Deadline d = Deadline::afterMs(10000); !reopened && !d.expired();) {
        QMBHANDLE h;
        ASSERT_EQ(QMB_Init(&h), 0);
        h.serverPort = qmbd.port;
        std::strcpy(h.crateSerial, "R3-0001");
        h.channel = SLOT;
        reopened = QMB_Open(&h) == 0;
        QMB_Close(&h);
        if (!reopened) ::usleep(20000);
    }
    EXPECT_TRUE(reopened);
    if (RSS_MEANINGFUL) {
        const long kb = statusField(qmbd.process.pid(), "VmHWM");
        EXPECT_LT(kb, 100 * 1024) << "qmbd grew to " << kb << " kB";
    }
}

// `qmbd ctl status` is served by the server on `port`.
void expectCtlStatusServed(uint16_t port) {
    ::setenv("QMBD_ADDRESS", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
    qmbtest::QmbdProcess ctl({"ctl", "status"});
    ::unsetenv("QMBD_ADDRESS");
    EXPECT_EQ(ctl.waitExit(), 0) << ctl.stderrText(100);
}

// Connections that each sent a valid request and then sit idle, as many as there are places:
// the reserved places stay for the holders of a module channel and for new clients, and a full
// table lets a new client push out the connection idle the longest that holds no channel; no
// holder of a module channel is pushed out.
TEST(HostileClients, ConnectionsIdleAfterARequestKeepNoClientOut) {
    constexpr int LIMIT = 128;  // ServerOptions::maxConnections
    struct Case {
        const char* what;
        int idle;    // each sent an OPEN (of the control channel or a crate) and a PING
        int silent;  // then these connected and sent nothing
    } cases[] = {
        {"proven idle connections in every place", LIMIT, 0},
        {"proven idle and silent ones filling the table", 64, LIMIT - 4 - 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunningQmbd qmbd;
        ASSERT_NE(qmbd.port, 0);
        std::vector<RawClient> holders;  // of a module channel (QMB46, QMB58, QMB63, QMB136)
        for (int slot : {5, 6, 7, 9}) {
            holders.emplace_back(qmbd.port);
            ASSERT_TRUE(answered(holders.back(), openRequest("R3-0001", slot) + pingRequest(), 2));
        }
        std::vector<RawClient> idle, silent;
        for (int k = 0; k < c.idle; ++k) {
            idle.emplace_back(qmbd.port);
            const char* serial = k % 2 ? QMB_CONTROL_SERIAL : "R3-0001";
            ASSERT_TRUE(answered(idle.back(), openRequest(serial, 0) + pingRequest(), 2)) << k;
        }
        for (int k = 0; k < c.silent; ++k) {
            silent.emplace_back(qmbd.port);
            ASSERT_GE(silent.back().fd, 0);
        }
        for (int k = 0; k < 3; ++k) expectCtlStatusServed(qmbd.port);
        EXPECT_TRUE(serverAnswers(qmbd.port));
        for (const auto& h : holders) EXPECT_TRUE(answered(h, pingRequest(), 1));
        // The one idle the longest made way; the one idle the shortest is still served.
        EXPECT_TRUE(idle.front().closedBy(Deadline::afterMs(2000)));
        EXPECT_TRUE(answered(idle.back(), pingRequest(), 1));
    }
}

// Only when every place holds a module channel is a new connection refused: it is told at once
// that the server is full, and the crate API and `qmbd ctl` say so.
TEST(HostileClients, ConnectionsAboveTheLimitAreRefusedWhenEveryPlaceHoldsAChannel) {
    constexpr int LIMIT = 128;  // ServerOptions::maxConnections
    base::testing::ScratchDir benchDir;
    std::string bench;
    for (int crate = 1; crate <= LIMIT / 16; ++crate) {
        bench += "crate C" + std::to_string(crate) + "\n";
        for (int slot = 1; slot <= 16; ++slot)
            bench += "  slot " + std::to_string(slot) + " ID 0x1234\n";
    }
    base::testing::writeFileText(benchDir.file("full.bench"), bench);
    RunningQmbd qmbd({"--bench", benchDir.file("full.bench")});
    ASSERT_NE(qmbd.port, 0);
    std::vector<RawClient> holders;
    for (int k = 0; k < LIMIT; ++k) {
        holders.emplace_back(qmbd.port);
        const std::string crate = "C" + std::to_string(k / 16 + 1);
        ASSERT_TRUE(answered(holders.back(),
                             openRequest(crate.c_str(), static_cast<uint16_t>(k % 16 + 1)), 1))
            << k;
    }
    {
        RawClient surplus(qmbd.port);
        ASSERT_TRUE(surplus.send(pingRequest()));  // unread by the server, yet no reset
        qmbwire::FrameHeader h;
        std::string body;
        ASSERT_TRUE(surplus.readFrame(Deadline::afterMs(5000), &h, &body));
        EXPECT_EQ(h.kind, qmbwire::KIND_PUSH);
        EXPECT_EQ(h.op, qmbwire::PUSH_SERVER_FULL);
        EXPECT_TRUE(surplus.closedBy(Deadline::afterMs(5000)));
    }
    QMBHANDLE client;
    ASSERT_EQ(QMB_Init(&client), 0);
    client.serverPort = qmbd.port;
    std::strcpy(client.crateSerial, QMB_CONTROL_SERIAL);
    EXPECT_EQ(QMB_Open(&client), QMB_E_SERVER_FULL);
    EXPECT_STREQ(QMB_GetErrorString(QMB_E_SERVER_FULL),
                 "crate server full: each of its connections holds a module");
    EXPECT_NE(QMB_IsOpened(&client), 0);
    QMB_Close(&client);
    {
        ::setenv("QMBD_ADDRESS", ("127.0.0.1:" + std::to_string(qmbd.port)).c_str(), 1);
        qmbtest::QmbdProcess ctl({"ctl", "status"});
        ::unsetenv("QMBD_ADDRESS");
        EXPECT_EQ(ctl.waitExit(), 3);
        EXPECT_EQ(ctl.stderrText(), "qmbd ctl: qmbd at 127.0.0.1:" + std::to_string(qmbd.port) +
                                        " is full: each of its connections holds a module; "
                                        "close one and try again\n");
    }
    EXPECT_TRUE(answered(holders.front(), pingRequest(), 1));
    // A place freed is a place for the next client.
    holders.pop_back();
    bool served = false;
    for (const Deadline d = Deadline::afterMs(5000); !served && !d.expired();)
        served = serverAnswers(qmbd.port);
    EXPECT_TRUE(served);
}

// A client whose first request does not come, or whose frame comes a byte now and then, is
// dropped at its deadline; a trickle of bytes does not keep a frame open.
TEST(HostileClients, IdleAndTricklingClientsAreDroppedAtTheirDeadlines) {
    constexpr int TIMEOUT_MS = 1500;
    const std::string timeout = std::to_string(TIMEOUT_MS);
    RunningQmbd qmbd({"--first-request-timeout", timeout, "--frame-timeout", timeout});
    ASSERT_NE(qmbd.port, 0);
    const std::string admin = adminRequest("status" + std::string(200, ' '));
    const std::string ping = frameHeader(qmbwire::OP_PING, 0);
    struct Case {
        const char* what;
        std::string first;    // sent at once
        std::string trickle;  // then a byte every 100 ms
    } cases[] = {
        {"silent", "", ""},
        {"a first request a byte at a time", "", admin},
        {"a request a byte at a time after a first one", ping, admin},
    };
    struct Client {
        const Case* c;
        RawClient raw;
        size_t trickled = 0;
        long closedAfterMs = -1;
    };
    std::vector<Client> clients;
    const auto t0 = Clock::now();
    for (const auto& c : cases) {
        clients.push_back({&c, RawClient(qmbd.port)});
        ASSERT_TRUE(c.first.empty() || clients.back().raw.send(c.first)) << c.what;
    }
    RawClient working(qmbd.port);  // a first request in time, then quiet: kept
    ASSERT_TRUE(working.send(ping));
    // Far longer than the deadlines, so a late drop on a loaded machine is still seen.
    for (const Deadline end = Deadline::afterMs(TIMEOUT_MS + 8000); !end.expired();) {
        bool open = false;
        for (auto& k : clients) {
            if (k.closedAfterMs >= 0) continue;
            char buf[256];
            const ssize_t n = ::recv(k.raw.fd, buf, sizeof buf, MSG_DONTWAIT);
            const bool gone = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ||
                              (k.trickled < k.c->trickle.size() &&
                               !k.raw.send(k.c->trickle.substr(k.trickled++, 1)));
            if (gone) k.closedAfterMs = msSince(t0);
            open = open || !gone;
        }
        if (!open) break;
        ::usleep(100 * 1000);
    }
    for (const auto& k : clients) {
        EXPECT_GE(k.closedAfterMs, 0) << k.c->what << " was never dropped";
        // The first trickled request started with the connection, the second one a little after.
        EXPECT_GE(k.closedAfterMs, TIMEOUT_MS - 200) << k.c->what << " was dropped early";
        EXPECT_LT(k.trickled, k.c->trickle.size() + (k.c->trickle.empty() ? 1 : 0))
            << k.c->what << " was sent whole";
    }
    EXPECT_FALSE(working.closedBy(Deadline::afterMs(100)));
    EXPECT_TRUE(serverAnswers(qmbd.port));
}

// Connections that never send a byte, more than there are places: they cannot keep a new
// client out (`qmbd ctl` included), nor push out the clients already working.
TEST(HostileClients, AnIdleCrowdKeepsNoClientOut) {
    constexpr int LIMIT = 128;  // ServerOptions::maxConnections
    RunningQmbd qmbd;
    ASSERT_NE(qmbd.port, 0);
    std::vector<RawClient> working;
    for (int k = 0; k < 4; ++k) {
        working.emplace_back(qmbd.port);
        ASSERT_TRUE(working.back().send(frameHeader(qmbwire::OP_PING, 0)));
        qmbwire::FrameHeader h;
        std::string body;
        ASSERT_TRUE(working.back().readFrame(Deadline::afterMs(5000), &h, &body));
    }
    std::vector<RawClient> idle;
    for (int k = 0; k < LIMIT + 20; ++k) {
        idle.emplace_back(qmbd.port);
        ASSERT_GE(idle.back().fd, 0);
    }
    EXPECT_TRUE(serverAnswers(qmbd.port));
    expectCtlStatusServed(qmbd.port);
    for (auto& w : working) {
        ASSERT_TRUE(w.send(frameHeader(qmbwire::OP_PING, 0)));
        qmbwire::FrameHeader h;
        std::string body;
        EXPECT_TRUE(w.readFrame(Deadline::afterMs(5000), &h, &body));
    }
    // The idle ones that made way are closed, the oldest first.
    EXPECT_TRUE(idle.front().closedBy(Deadline::afterMs(2000)));
}

// A client that holds a module channel and vanishes: the next open of that channel, sent right
// after, finds it free.
TEST(HostileClients, AVanishedClientsModuleIsFreeForTheNextOpen) {
    RunningQmbd qmbd;
    ASSERT_NE(qmbd.port, 0);
    for (int round = 0; round < 50; ++round) {
        {
            RawClient gone(qmbd.port);
            ASSERT_TRUE(gone.send(openRequest("R3-0001", 5)));
            char reply[64];
            pollfd p{gone.fd, POLLIN, 0};
            ASSERT_EQ(::poll(&p, 1, 5000), 1);
            ASSERT_EQ(::recv(gone.fd, reply, sizeof reply, 0), 20);
            int32_t status = -1;
            std::memcpy(&status, reply + sizeof(qmbwire::FrameHeader), 4);
            ASSERT_EQ(status, 0) << "round " << round;
        }
        QMBHANDLE h;
        ASSERT_EQ(QMB_Init(&h), 0);
        h.serverPort = qmbd.port;
        std::strcpy(h.crateSerial, "R3-0001");
        h.channel = 5;
        ASSERT_EQ(QMB_Open(&h), 0) << "round " << round;
        QMB_Close(&h);
    }
}

// Each flood runs on a thread of its own, joined once it has ended: a hundred floods leave no
// threads behind.
TEST(HostileClients, EndedFloodThreadsAreJoined) {
    RunningQmbd qmbd;
    ASSERT_NE(qmbd.port, 0);
    QMBHANDLE ctl, module;
    ASSERT_EQ(QMB_Init(&ctl), 0);
    ASSERT_EQ(QMB_Init(&module), 0);
    ctl.serverPort = module.serverPort = qmbd.port;
    std::strcpy(ctl.crateSerial, QMB_CONTROL_SERIAL);
    std::strcpy(module.crateSerial, "R3-0001");
    module.channel = 10;
    ASSERT_EQ(QMB_Open(&ctl), 0);
    ASSERT_EQ(QMB_Open(&module), 0);
    const long before = statusField(qmbd.process.pid(), "Threads");
    ASSERT_GT(before, 0);
    std::vector<uint32_t> words(1000);
    for (int k = 0; k < 100; ++k) {
        ASSERT_EQ(QMB_AdminCommand(&ctl, "flood R3-0001 10 1000", nullptr, 0), 0);
        ASSERT_EQ(QMB_Recv(&module, words.data(), nullptr, 1000, 5000), 1000) << k;
    }
    long now = -1;
    for (const Deadline d = Deadline::afterMs(3000); !d.expired();) {
        now = statusField(qmbd.process.pid(), "Threads");
        if (now <= before) break;
        ::usleep(20000);
    }
    EXPECT_EQ(now, before);
    QMB_Close(&module);
    QMB_Close(&ctl);
}

}  // namespace
