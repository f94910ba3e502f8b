#include "monitortesting/monitor_testing.h"

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "live_server.h"
#include "qmbapi.h"
#include "uirt/uirt.h"
#include "uirt/uirt_test.h"

namespace monitortesting {

namespace {

std::unique_ptr<qmbtest::LiveServer> Bench;
double BenchSpeed = 1.0;

}  // namespace

void StartBench(double speed) {
    BenchSpeed = speed;
    Bench = std::make_unique<qmbtest::LiveServer>(qmbd::defaultBench(), BenchSpeed);
    const std::string address = "127.0.0.1:" + std::to_string(Bench->port());
    ::setenv(QMB_ADDRESS_ENV, address.c_str(), 1);
}

void StopBench() { Bench.reset(); }

std::string BenchAdmin(const std::string& command, int* status) {
    std::string reply;
    const int rc = Bench ? Bench->admin(command, &reply) : QMB_E_CONNECT;
    if (status) *status = rc;
    return reply;
}

void ClearBenchFaults() {
    for (const char* reset : {"mute off", "refuse-open 0", "drop-answers 0", "fail-recv 0 error"})
        BenchAdmin(reset);
}

bool WaitFor(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return done();
        Delay(0.02);
    }
    return true;
}

void Screenshot(int panel, const char* dirVariable, const char* name) {
    const char* dir = std::getenv(dirVariable);
    if (!dir || !*dir) return;
    UirtTestFlush();
    SavePanelImage(panel, (std::string(dir) + "/" + name + ".png").c_str());
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int32_t Int32At(const std::vector<uint8_t>& b, std::size_t at) {
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                static_cast<uint32_t>(b[at + 3]) << 24);
}

}  // namespace monitortesting
