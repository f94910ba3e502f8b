// Words per second from module channels of qmbd through qmbapi, against a plain loopback TCP copy
// of the same amount of data on this machine. BM_QmbdOverPlainRatio's "ratio" is the qmbd+qmbapi
// rate over the plain rate, plain and qmbd interleaved over many iterations so that the machine's
// load weighs on both alike; BM_QmbdClients reports the words per second each of 1, 4 and 8
// clients receives while all of them stream at once.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/scratch_dir.h"
#include "qmbapi.h"
#include "qmbd/bench.h"
#include "qmbd/server.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t CHUNK_WORDS = 64 * 1024;
constexpr size_t RATIO_WORDS = 8u * 1024u * 1024u;  // per iteration of the ratio
constexpr int RATIO_ITERATIONS = 12;
constexpr size_t CLIENT_WORDS = 4u * 1024u * 1024u;  // per client and iteration
// Module slots of the default bench's crate R3-0001, one channel per client.
constexpr int SLOTS[] = {10, 1, 3, 5, 6, 7, 8, 9};

double secondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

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
    const auto t0 = Clock::now();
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
    const double s = secondsSince(t0);
    ::close(client);
    ::close(server);
    return s;
}

// An in-process qmbd with `clients` module channels open, each on a handle of its own.
struct QmbdRig {
    base::testing::ScratchDir dir{"qmbd_throughput_bench"};
    std::unique_ptr<qmbd::Server> server;
    QMBHANDLE ctl{};
    std::vector<QMBHANDLE> modules;
    bool ready = false;

    explicit QmbdRig(int clients) : modules(static_cast<size_t>(clients)) {
        qmbd::ServerOptions o;
        o.port = 0;
        o.stateDir = dir.path();
        server = std::make_unique<qmbd::Server>(qmbd::defaultBench(), o);
        std::string error;
        if (!server->start(&error)) return;
        QMB_Init(&ctl);
        ctl.serverPort = server->port();
        std::strcpy(ctl.crateSerial, QMB_CONTROL_SERIAL);
        ready = QMB_Open(&ctl) == QMB_OK;
        for (size_t k = 0; k < modules.size(); ++k) {
            QMB_Init(&modules[k]);
            modules[k].serverPort = server->port();
            std::strcpy(modules[k].crateSerial, "R3-0001");
            modules[k].channel = static_cast<uint16_t>(SLOTS[k]);
            ready = ready && QMB_Open(&modules[k]) == QMB_OK;
        }
    }
    ~QmbdRig() {
        for (auto& m : modules) QMB_Close(&m);
        QMB_Close(&ctl);
        server.reset();
    }

    // Every client receives `words` pushed by the server at once; the seconds each took, or an
    // empty list on failure.
    std::vector<double> receiveSeconds(size_t words) {
        const auto t0 = Clock::now();
        for (size_t k = 0; k < modules.size(); ++k) {
            const std::string command =
                "flood R3-0001 " + std::to_string(SLOTS[k]) + " " + std::to_string(words);
            if (QMB_AdminCommand(&ctl, command.c_str(), nullptr, 0) != QMB_OK) return {};
        }
        std::vector<double> seconds(modules.size(), -1.0);
        std::vector<std::thread> readers;
        for (size_t k = 0; k < modules.size(); ++k) {
            readers.emplace_back([this, k, words, t0, &seconds] {
                std::vector<uint32_t> buf(CHUNK_WORDS);
                size_t got = 0;
                while (got < words) {
                    const int n =
                        QMB_Recv(&modules[k], buf.data(), nullptr,
                                 static_cast<int>(std::min(words - got, CHUNK_WORDS)), 5000);
                    if (n <= 0) return;
                    got += static_cast<size_t>(n);
                }
                seconds[k] = secondsSince(t0);
            });
        }
        for (auto& r : readers) r.join();
        for (double s : seconds)
            if (s < 0) return {};
        return seconds;
    }
};

// Both in one run, interleaved, reported as words per second and their ratio.
void BM_QmbdOverPlainRatio(benchmark::State& state) {
    QmbdRig rig(1);
    if (!rig.ready) {
        state.SkipWithError("qmbd did not start");
        return;
    }
    double plain = 0, qmbd = 0;
    for (auto _ : state) {
        plain += plainCopySeconds(RATIO_WORDS);
        const std::vector<double> s = rig.receiveSeconds(RATIO_WORDS);
        if (s.empty()) {
            state.SkipWithError("qmbd transfer failed");
            return;
        }
        qmbd += s[0];
    }
    const double n = static_cast<double>(state.iterations()) * RATIO_WORDS;
    state.counters["plain_words_per_s"] = n / plain;
    state.counters["qmbd_words_per_s"] = n / qmbd;
    state.counters["ratio"] = plain / qmbd;  // qmbd rate over plain rate
}
BENCHMARK(BM_QmbdOverPlainRatio)->Unit(benchmark::kMillisecond)->Iterations(RATIO_ITERATIONS);

// Clients streaming at once, each on a module channel of its own: the words per second each of
// them receives (the mean, and the slowest), and all of them together.
void BM_QmbdClients(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    QmbdRig rig(clients);
    if (!rig.ready) {
        state.SkipWithError("qmbd did not start");
        return;
    }
    double perClient = 0, slowest = 0, all = 0;
    for (auto _ : state) {
        const std::vector<double> s = rig.receiveSeconds(CLIENT_WORDS);
        if (s.empty()) {
            state.SkipWithError("qmbd transfer failed");
            return;
        }
        double sum = 0;
        for (double x : s) sum += CLIENT_WORDS / x;
        perClient += sum / clients;
        slowest += CLIENT_WORDS / *std::max_element(s.begin(), s.end());
        all += clients * CLIENT_WORDS / *std::max_element(s.begin(), s.end());
        state.SetIterationTime(*std::max_element(s.begin(), s.end()));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["per_client_words_per_s"] = perClient / n;
    state.counters["slowest_client_words_per_s"] = slowest / n;
    state.counters["all_clients_words_per_s"] = all / n;
}
BENCHMARK(BM_QmbdClients)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

}  // namespace

BENCHMARK_MAIN();
