// QMB187_metr's measuring path against the simulated QMB187 of a qmbd in a child process, frames
// as fast as the client takes them (unpaced): each frame received through QMB187API, then
// processed as the measurement thread does it (conversion to volts, de-interleave, the numkit
// chain per channel, the two channels in parallel). Counters:
//   proc_rt    processing time of a frame / the frame's time at 10 MHz   (goals: at most 0.25 for
//              20 ms frames, at most 0.5 at the frame cap)
//   recv_rt    receive time of a frame / the frame's time (the simulator's speed; information)
//   peak_MiB   this process's peak resident memory after the run (the server is another process)
//   held_MiB   frame buffers, receive words and numkit's window cache held at the end
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "QMB187API.h"
#include "base/testing/scratch_dir.h"
#include "numkit.h"
#include "qmb187core/frame_processing.h"
#include "qmbd/bench.h"
#include "qmbd/server.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kSampleRateHz = 10e6;
constexpr const char *kCrate = "R3-PATH";
constexpr int kSlot = 2;
constexpr int kFrameWaitMs = 20000;

uint16_t g_port = 0;

double secondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double peakResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

// The server of the benchmark, in a child that ends with its parent; its port goes up a pipe.
// The parent owns the server's state directory and removes it at exit: the child is ended by a
// signal and cleans up nothing.
bool startServerChild() {
    static const base::testing::ScratchDir stateDir("qmb187-bench");
    if (stateDir.path().empty()) return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(fds[0]);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(0);
        qmbd::BenchSpec bench;
        std::string error;
        const std::string text = std::string("crate ") + kCrate +
                                 " type 10\n  slot 2 QMB187 serial 187-PATH fpga loaded "
                                 "dc1 0.25 amp1 1.5 freq1 1234567 noise1 0.001 "
                                 "dc2 -0.1 amp2 0.5 freq2 50000 noise2 0.001\n";
        if (!qmbd::parseBench(text, &bench, &error)) _exit(1);
        qmbd::ServerOptions options;
        options.port = 0;
        options.stateDir = stateDir.path();
        qmbd::Server server(bench, options);
        if (!server.start(&error)) _exit(1);
        bool ok = false;
        server.admin(std::string("pace ") + kCrate + " 2 unpaced", &ok);
        const uint16_t port = server.port();
        if (write(fds[1], &port, sizeof port) != sizeof port) _exit(1);
        for (;;) pause();
    }
    close(fds[1]);
    const bool got = read(fds[0], &g_port, sizeof g_port) == sizeof g_port;
    close(fds[0]);
    return got;
}

TQMB187_CONFIG twoChannels(uint32_t frameSize) {
    TQMB187_CONFIG c;
    std::memset(&c, 0, sizeof c);
    c.channel[0].enabled = c.channel[1].enabled = 1;
    c.frameSize = frameSize;
    c.startMode = QMB187_START_SOF;
    c.dataFormat = QMB187_CFG_DATA_FORMAT;
    c.divider = QMB187_DIVIDER_10MHZ;
    c.burstLog2 = QMB187_CFG_WORD90;
    c.frameBuffers = QMB187_CFG_WORD94;
    return c;
}

// One whole frame into `words`: its start, then its samples; false on anything short.
bool receiveFrame(QMB187HANDLE &m, std::vector<uint32_t> &words) {
    uint32_t event = 0;
    while (event != QMB187_EVENT_SOF)
        if (QMB187_WaitEvent(&m, &event, 0, kFrameWaitMs) != 0 || event == 0) return false;
    size_t got = 0;
    while (got < words.size()) {
        const int n = QMB187_Recv(&m, words.data() + got, nullptr,
                                  static_cast<int>(words.size() - got), kFrameWaitMs);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

void BM_Qmb187Path(benchmark::State &state) {
    const uint32_t frameSize = static_cast<uint32_t>(state.range(0));
    QMB187HANDLE m;
    std::memset(&m, 0, sizeof m);
    QMB187_Init(&m);
    if (QMB187_Open(&m, 0x7F000001u, g_port, kCrate, kSlot) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    m.config = twoChannels(frameSize);
    if (QMB187_SetADC(&m) != 0 || QMB187_Start(&m) != 0) {
        state.SkipWithError("configuration or start failed");
        QMB187_Close(&m);
        return;
    }
    qmb187::FrameProcessor frame;
    frame.configure(frameSize, {true, true});
    std::vector<uint32_t> words(m.frameWords);
    std::array<qmb187::ChannelValues, 2> values{};
    double procSeconds = 0, recvSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (!receiveFrame(m, words)) {
            state.SkipWithError("frame not received");
            break;
        }
        recvSeconds += secondsSince(t0);
        t0 = Clock::now();
        int count = static_cast<int>(words.size());
        TQMB187_FRAME_STATUS status;
        const int converted = QMB187_ProcessData(
            &m, words.data(), frame.raw(), &count,
            QMB187_PROC_VOLTS | QMB187_PROC_ZERO | QMB187_PROC_CHECK, &status, 0);
        const int processed = frame.process(m.frequency, values);
        const double s = secondsSince(t0);
        procSeconds += s;
        state.SetIterationTime(s);
        if (converted != 0 || status.status != 0 || processed != 0) {
            state.SkipWithError("frame processing failed");
            break;
        }
        benchmark::DoNotOptimize(values);
    }
    QMB187_Close(&m);
    const double frames = static_cast<double>(state.iterations());
    const double frameSeconds = frameSize / kSampleRateHz;
    state.counters["proc_rt"] = procSeconds / frames / frameSeconds;
    state.counters["recv_rt"] = recvSeconds / frames / frameSeconds;
    state.counters["peak_MiB"] = peakResidentMiB();
    state.counters["held_MiB"] =
        (frame.bufferBytes() + words.capacity() * sizeof(uint32_t) + numkit_window_cache_bytes()) /
        1048576.0;
    state.counters["samples"] = frameSize;
}

// 20 ms frames, then the frame cap of two channels (838.8 ms).
BENCHMARK(BM_Qmb187Path)
    ->Arg(200000)
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Qmb187Path)
    ->Arg(QMB187_FRAME_CAP / 2)
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    if (!startServerChild()) {
        std::fprintf(stderr, "qmb187_path_bench: the simulated bench did not start\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
