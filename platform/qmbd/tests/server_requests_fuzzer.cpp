// libFuzzer target: arbitrary bytes as what one client sends an in-process qmbd on its socket,
// read and answered by the server's own connection code (frames, opens, queries, words to the
// modules, admin commands). The server survives every input and answers the next client; the
// fault switches an input turned on are turned off again, so that each input starts alike.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/testing/scratch_dir.h"
#include "qmbd/bench.h"
#include "qmbd/server.h"

namespace {

// Switches an input may have set, as the commands that set them back.
const char* const RESETS[] = {
    "mute off",          "refuse-open 0",  "fail-crate-list 0",   "empty-crate-list 0",
    "corrupt-parity 0",  "drop-answers 0", "fail-eeprom-write 0", "generation 2",
    "speed 1",           "source 0",       "probe off",           "refuse-module-list 0",
    "delay-answers 0 0",
};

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
    // Sent whole, then the end of the stream: the server reads to it and closes its side.
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server dropped the client on a bad frame
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    char sink[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1) std::abort();  // the server never closed the connection
        if (::recv(fd, sink, sizeof sink, 0) <= 0) break;
    }
    ::close(fd);
    bool ok = false;
    for (const char* reset : RESETS) {
        s.admin(reset, &ok);
        if (!ok) std::abort();
    }
    return 0;
}
