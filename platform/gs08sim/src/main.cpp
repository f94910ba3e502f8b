// gs08sim: a simulated GS-08 calibrator on a pseudo-terminal, for manual runs.
//   gs08sim [--link PATH]
// Prints the terminal's path on the first line of standard output and serves until SIGINT or
// SIGTERM. Point the driver at it with GS08_PORT<n>=<path> (or the link).
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "gs08sim/gs08sim.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

int usage(const char* argv0) {
    std::fprintf(stderr, "usage: %s [--link PATH]\n", argv0);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string link;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--link") == 0 && i + 1 < argc) {
            link = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage(argv[0]);
            return 0;
        } else {
            return usage(argv[0]);
        }
    }

    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    gs08sim::PtyHost host;
    std::string error;
    if (!host.start(&error)) {
        std::fprintf(stderr, "gs08sim: %s\n", error.c_str());
        return 1;
    }
    if (!link.empty() && !host.linkAt(link, &error)) {
        std::fprintf(stderr, "gs08sim: %s\n", error.c_str());
        host.stop();
        return 1;
    }
    std::printf("%s\n", host.slavePath().c_str());
    if (!link.empty()) std::printf("linked at %s\n", link.c_str());
    std::fflush(stdout);

    while (!g_stop && host.running()) ::usleep(100 * 1000);
    host.stop();
    return 0;
}
