// Words per second from a module channel of qmbd through qmbapi, against a plain loopback TCP
// copy of the same amount of data on this machine. The "ratio" counter is qmbd+qmbapi over plain.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qmbapi.h"
#include "qmbd/bench.h"
#include "qmbd/server.h"

namespace {

constexpr size_t CHUNK_WORDS = 64 * 1024;

// Plain copy: one thread writes `words` 32-bit words into a loopback TCP socket, this one reads.
double plainCopySeconds(size_t words) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(listener, 1);
    socklen_t len = sizeof sa;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(client, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    int server = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    auto t0 = std::chrono::steady_clock::now();
    std::thread writer([server, words] {
        std::vector<uint32_t> buf(CHUNK_WORDS);
        uint32_t counter = 0;
        size_t left = words;
        while (left > 0) {
            size_t n = std::min(left, CHUNK_WORDS);
            for (size_t i = 0; i < n; ++i) buf[i] = counter++;
            const auto* p = reinterpret_cast<const uint8_t*>(buf.data());
            size_t bytes = n * 4;
            while (bytes > 0) {
                ssize_t w = ::send(server, p, bytes, MSG_NOSIGNAL);
                if (w <= 0) return;
                p += w;
                bytes -= static_cast<size_t>(w);
            }
            left -= n;
        }
    });
    std::vector<uint32_t> in(CHUNK_WORDS);
    size_t bytes = words * 4;
    while (bytes > 0) {
        ssize_t r = ::recv(client, in.data(), std::min(bytes, in.size() * 4), 0);
        if (r <= 0) break;
        bytes -= static_cast<size_t>(r);
    }
    writer.join();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ::close(client);
    ::close(server);
    return s;
}

struct QmbdRig {
    std::string dir;
    std::unique_ptr<qmbd::Server> server;
    QMBHANDLE ctl{}, module{};
    QmbdRig() {
        char tmpl[] = "/tmp/qmbd-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        qmbd::ServerOptions o;
        o.port = 0;
        o.stateDir = dir;
        server = std::make_unique<qmbd::Server>(qmbd::defaultBench(), o);
        std::string error;
        server->start(&error);
        for (QMBHANDLE* h : {&ctl, &module}) {
            QMB_Init(h);
            h->serverPort = server->port();
        }
        std::strcpy(ctl.crateSerial, QMB_CONTROL_SERIAL);
        QMB_Open(&ctl);
        std::strcpy(module.crateSerial, "R3-0001");
        module.channel = 10;  // the QMB187 slot: the fastest model of the family
        QMB_Open(&module);
    }
    ~QmbdRig() {
        QMB_Close(&module);
        QMB_Close(&ctl);
        server.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Seconds to receive `words` pushed by the server, or < 0 on failure.
    double receiveSeconds(size_t words) {
        std::vector<uint32_t> buf(CHUNK_WORDS);
        std::string command = "flood R3-0001 10 " + std::to_string(words);
        auto t0 = std::chrono::steady_clock::now();
        if (QMB_AdminCommand(&ctl, command.c_str(), nullptr, 0) != 0) return -1;
        size_t got = 0;
        while (got < words) {
            int n = QMB_Recv(&module, buf.data(), nullptr,
                             static_cast<int>(std::min(words - got, CHUNK_WORDS)), 5000);
            if (n <= 0) return -1;
            got += static_cast<size_t>(n);
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
};

constexpr size_t WORDS = 32u * 1024u * 1024u;

void BM_PlainLoopbackCopy(benchmark::State& state) {
    for (auto _ : state) {
        double s = plainCopySeconds(WORDS);
        state.SetIterationTime(s);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * WORDS));
}
BENCHMARK(BM_PlainLoopbackCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_QmbdThroughQmbapi(benchmark::State& state) {
    QmbdRig rig;
    for (auto _ : state) {
        double s = rig.receiveSeconds(WORDS);
        if (s < 0) {
            state.SkipWithError("qmbd transfer failed");
            return;
        }
        state.SetIterationTime(s);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * WORDS));
}
BENCHMARK(BM_QmbdThroughQmbapi)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Both in one run, reported as words per second and their ratio.
void BM_QmbdOverPlainRatio(benchmark::State& state) {
    QmbdRig rig;
    double plain = 0, qmbd = 0;
    for (auto _ : state) {
        plain += plainCopySeconds(WORDS);
        double s = rig.receiveSeconds(WORDS);
        if (s < 0) {
            state.SkipWithError("qmbd transfer failed");
            return;
        }
        qmbd += s;
    }
    const double n = static_cast<double>(state.iterations()) * WORDS;
    state.counters["plain_words_per_s"] = n / plain;
    state.counters["qmbd_words_per_s"] = n / qmbd;
    state.counters["ratio"] = plain / qmbd;  // qmbd rate over plain rate
}
BENCHMARK(BM_QmbdOverPlainRatio)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
