// qmbd: the crate server stand-in. One process holds the whole bench: crates and modules from a
// bench file (or the built-in default), and the simulated GS-08 on a pseudo-terminal.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "ctl.h"
#include "gs08_link.h"
#include "gs08sim/gs08sim.h"
#include "options.h"
#include "qmbd/bench.h"
#include "qmbd/gs08_wiring.h"
#include "qmbd/server.h"

namespace {

// Set by the handler on whichever thread the signal lands (a stream thread, often), read by main:
// a lock-free atomic, which a handler may touch and which no thread reads torn or stale.
std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set in a signal handler");
void onSignal(int) { g_stop = true; }

}  // namespace

int main(int argc, char** argv) {
    // Before anything starts: a stop request that arrives during start-up still ends cleanly.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGHUP, onSignal);  // its terminal closed: still remove the link on the way out
    std::signal(SIGPIPE, SIG_IGN);

    if (argc >= 2 && std::strcmp(argv[1], "ctl") == 0) return qmbd::runCtl(argc - 2, argv + 2);

    qmbd::CommandLine cl;
    std::string error;
    if (!qmbd::parseCommandLine(argc, argv, &cl, &error)) {
        std::fprintf(stderr, "qmbd: %s\n%s", error.c_str(), qmbd::usageText().c_str());
        return 2;
    }
    if (cl.help) {
        std::printf("%s", qmbd::usageText().c_str());
        return 0;
    }

    qmbd::BenchSpec bench = qmbd::defaultBench();
    if (!cl.benchFile.empty()) {
        if (!qmbd::loadBenchFile(cl.benchFile, &bench, &error)) {
            std::fprintf(stderr, "qmbd: %s\n", error.c_str());
            return 1;
        }
    }

    // A stop asked for while starting ends the start between its steps (each of which is
    // bounded), before anything is announced.
    if (g_stop) return 0;
    qmbd::Server server(bench, cl.server);
    if (!server.start(&error)) {
        std::fprintf(stderr, "qmbd: %s\n", error.c_str());
        return 1;
    }
    if (g_stop) return 0;
    std::printf("qmbd listening on 127.0.0.1:%u\n", static_cast<unsigned>(server.port()));
    std::printf("QMBD_ADDRESS=127.0.0.1:%u\n", static_cast<unsigned>(server.port()));

    qmbd::Gs08Link link;  // made after the terminal, removed before it goes
    std::unique_ptr<gs08sim::PtyHost> gs08;
    if (cl.withGs08) {
        gs08 = std::make_unique<gs08sim::PtyHost>();
        if (!gs08->start(&error)) {
            std::fprintf(stderr, "qmbd: GS-08 simulator: %s\n", error.c_str());
            return 1;
        }
        // The bench's calibrator is a real one: it has errors, and its coefficient store holds what
        // its own calibrations find for them (the simulator's fresh instrument).
        qmbd::attachGs08(server, gs08->instrumentPtr());
        std::printf("GS-08 on %s\n", gs08->slavePath().c_str());
        if (!cl.gs08Link.empty()) {
            if (!link.create(cl.gs08Link, gs08->slavePath(), &error)) {
                std::fprintf(stderr, "qmbd: GS-08 link: %s\n", error.c_str());
                return 1;
            }
            std::printf("GS-08 link %s\n", cl.gs08Link.c_str());
        }
    }
    std::fflush(stdout);

    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));

    if (gs08) {
        link.remove();
        qmbd::detachGs08(server, gs08->instrument());
        gs08->stop();
    }
    server.stop();
    return 0;
}
