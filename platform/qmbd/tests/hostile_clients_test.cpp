// The real qmbd against clients that send garbage, announce huge frames, stall inside a frame,
// come in too great numbers or vanish while holding a module: it drops them in time, stays small
// and keeps answering everyone else.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/deadline.h"
#include "base/testing/scratch_dir.h"
#include "qmbapi.h"
#include "qmbd_process.h"
#include "qmbwire.h"

namespace {

using base::Deadline;
using Clock = std::chrono::steady_clock;

// The stall time-out of qmbd's clients (ServerOptions).
constexpr int STALL_MS = 5000;

long msSince(Clock::time_point t0) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

// A running qmbd on its own state directory, without the GS-08.
struct RunningQmbd {
    base::testing::ScratchDir dir;
    qmbtest::QmbdProcess process{{"--port", "0", "--state-dir", dir.path(), "--no-gs08"}};
    uint16_t port = 0;
    RunningQmbd() {
        const std::string address = process.waitForLine("QMBD_ADDRESS=");
        EXPECT_FALSE(address.empty()) << process.stderrText(100);
        if (!address.empty())
            port = static_cast<uint16_t>(std::stoi(address.substr(address.find(':') + 1)));
    }
    ~RunningQmbd() { EXPECT_EQ(process.stop(SIGTERM), 0); }
};

// A raw client connection, closed with the object.
struct RawClient {
    int fd = -1;
    explicit RawClient(uint16_t port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

std::string frameHeader(uint16_t op, uint32_t length, uint32_t magic = qmbwire::FRAME_MAGIC) {
    qmbwire::FrameHeader h = qmbwire::makeHeader(qmbwire::KIND_REQUEST, op, 1, length);
    h.magic = magic;
    return std::string(reinterpret_cast<const char*>(&h), sizeof h);
}

std::string openRequest(const char* serial, uint16_t channel) {
    std::string payload(QMB_SERIAL_SIZE, '\0');
    std::memcpy(&payload[0], serial, std::strlen(serial));
    payload.append(reinterpret_cast<const char*>(&channel), sizeof channel);
    return frameHeader(qmbwire::OP_OPEN, static_cast<uint32_t>(payload.size())) + payload;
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
    const long kb = statusField(qmbd.process.pid(), "VmRSS");
    EXPECT_GT(kb, 0);
    EXPECT_LT(kb, 100 * 1024) << "qmbd holds " << kb << " kB";
}

TEST(HostileClients, ConnectionsAboveTheLimitAreRefusedAtOnce) {
    constexpr int LIMIT = 128;  // ServerOptions::maxConnections
    RunningQmbd qmbd;
    ASSERT_NE(qmbd.port, 0);
    std::vector<RawClient> clients;
    for (int k = 0; k < LIMIT; ++k) {
        clients.emplace_back(qmbd.port);
        ASSERT_GE(clients.back().fd, 0);
    }
    // Each open, answered, so all of them have been accepted.
    for (auto& c : clients) ASSERT_TRUE(c.send(frameHeader(qmbwire::OP_PING, 0)));
    for (auto& c : clients) {
        pollfd p{c.fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        char reply[64];
        ASSERT_GT(::recv(c.fd, reply, sizeof reply, 0), 0);
    }
    RawClient surplus(qmbd.port);
    EXPECT_TRUE(surplus.closedBy(Deadline::afterMs(2000)));
    EXPECT_FALSE(clients.front().closedBy(Deadline::afterMs(100)));
    // A place freed is a place for the next client.
    clients.pop_back();
    bool answered = false;
    for (const Deadline d = Deadline::afterMs(5000); !answered && !d.expired();)
        answered = serverAnswers(qmbd.port);
    EXPECT_TRUE(answered);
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
