// libFuzzer target: arbitrary bytes as what one client sends an in-process qmbd on its socket,
// read and answered by the server's own connection code (frames, opens, queries, words to the
// modules, admin commands). The server survives every input and answers the next client; the
// fault switches an input turned on are turned off again, so that each input starts alike.
// A frame whose header announces more than the input holds is completed by repeating the bytes
// of it that are there, so that a small input reaches a SEND of megabytes of words.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "base/deadline.h"
#include "base/testing/scratch_dir.h"
#include "qmbd/bench.h"
#include "qmbd/server.h"
#include "qmbwire.h"

namespace {

// Switches an input may have set, as the commands that set them back.
const char* const RESETS[] = {
    "mute off",          "refuse-open 0",  "fail-crate-list 0",   "empty-crate-list 0",
    "corrupt-parity 0",  "drop-answers 0", "fail-eeprom-write 0", "generation 2",
    "speed 1",           "source 0",       "probe off",           "refuse-module-list 0",
    "delay-answers 0 0",
};

// What the client reads before it hangs up: far more than the server may keep unread for it, so
// an input whose words ask for gigabytes of answers ends with a client gone in the middle. Answers
// the server holds back on purpose (delay-answers, each piece of them up to 10 s) may keep it
// reading for a long time at a few pieces a delay: it hangs up after a while as well.
constexpr size_t MAX_READ_BYTES = 16u * 1024u * 1024u;
constexpr long MAX_READ_MS = 5000;
// A server that neither sends nor closes for this long has lost the connection: longer than it
// holds answers back on purpose.
constexpr int MAX_SILENCE_MS = 15000;

// The input as sent: up to its last whole frame as it is; a frame after that whose payload is
// cut short (by at most the largest SEND the server takes) gets its payload's bytes repeated up
// to the length its header announces.
std::string expanded(const std::uint8_t* data, std::size_t size) {
    std::string out;
    std::size_t at = 0;
    qmbwire::FrameHeader h;
    while (size - at >= sizeof h) {
        std::memcpy(&h, data + at, sizeof h);
        const std::size_t have = size - at - sizeof h;
        if (h.length <= have) {
            out.append(reinterpret_cast<const char*>(data + at), sizeof h + h.length);
            at += sizeof h + h.length;
            continue;
        }
        if (h.magic != qmbwire::FRAME_MAGIC || have == 0 || h.length > qmbwire::MAX_SEND_PAYLOAD)
            break;
        out.append(reinterpret_cast<const char*>(data + at), sizeof h);
        const char* payload = reinterpret_cast<const char*>(data + at + sizeof h);
        out.reserve(out.size() + h.length);
        for (std::size_t k = 0; k < h.length; ++k) out += payload[k % have];
        return out;
    }
    out.append(reinterpret_cast<const char*>(data + at), size - at);
    return out;
}

qmbd::Server& server() {
    static std::unique_ptr<qmbd::Server> instance = [] {
        static base::testing::ScratchDir dir("qmbd_server_requests_fuzzer");
        if (dir.path().empty()) std::abort();
        qmbd::ServerOptions options;
        options.stateDir = dir.path();
        options.frameTimeoutMs = 200;  // an input is sent whole: nothing stalls
        auto s = std::make_unique<qmbd::Server>(qmbd::defaultBench(), options);
        std::string error;
        if (!s->start(&error)) std::abort();
        return s;
    }();
    return *instance;
}

int connectTo(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) std::abort();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qmbd::Server& s = server();
    const int fd = connectTo(s.port());
    const std::string bytes = expanded(data, size);
    // Sent whole, then the end of the stream: the server reads to it and closes its side. What
    // it answers meanwhile is read on a thread of its own, so neither side waits on the other.
    std::thread reader([fd] {
        char sink[64 * 1024];
        const base::Deadline readFor = base::Deadline::afterMs(MAX_READ_MS);
        for (size_t read = 0; read < MAX_READ_BYTES && !readFor.expired();) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, MAX_SILENCE_MS) != 1) std::abort();  // the server never closed it
            const ssize_t n = ::recv(fd, sink, sizeof sink, 0);
            if (n <= 0) break;
            read += static_cast<size_t>(n);
        }
        ::shutdown(fd, SHUT_RDWR);  // hung up, or the server closed its side
    });
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server dropped the client on a bad frame, or it hung up
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    reader.join();
    ::close(fd);
    bool ok = false;
    for (const char* reset : RESETS) {
        s.admin(reset, &ok);
        if (!ok) std::abort();
    }
    return 0;
}
