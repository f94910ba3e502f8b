// qmbd: the crate server stand-in. One process holds the whole bench: crates and modules from a
// bench file (or the built-in default), and the simulated GS-08 on a pseudo-terminal.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "file_util.h"
#include "qmbd/bench.h"
#include "qmbd/server.h"
#ifdef QMBD_WITH_GS08
#include "gs08sim/gs08sim.h"
#include "qmbd/gs08_wiring.h"
#endif

namespace {

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

void usage(FILE* out) {
  std::fprintf(out,
               "usage: qmbd [--port N] [--bench FILE] [--state-dir DIR] [--gs08-link PATH] [--no-gs08]\n"
               "            [--speed FACTOR] [--generation N]\n"
               "  --port N          TCP port on 127.0.0.1 (default %d; 0 = any free port)\n"
               "  --bench FILE      bench file (default: the built-in bench)\n"
               "  --state-dir DIR   where module EEPROMs are kept (default %s)\n"
               "  --gs08-link PATH  symbolic link to the GS-08 pseudo-terminal\n"
               "  --no-gs08         no GS-08 simulator; inputs at the bench's 'source' value\n"
               "  --speed FACTOR    acquisition rate factor (default 1)\n"
               "  --generation N    server generation reported to clients (default 2)\n",
               7425, qmbd::defaultStateDir().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  qmbd::ServerOptions options;
  options.port = 7425;
  std::string benchFile, gs08Link;
  bool withGs08 = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "qmbd: %s needs a value\n", name);
        std::exit(2);
      }
      return argv[++i];
    };
    try {
      if (a == "--port") {
        long p = std::stol(value("--port"));
        if (p < 0 || p > 65535) throw std::out_of_range("port");
        options.port = static_cast<uint16_t>(p);
      } else if (a == "--bench") {
        benchFile = value("--bench");
      } else if (a == "--state-dir") {
        options.stateDir = value("--state-dir");
      } else if (a == "--gs08-link") {
        gs08Link = value("--gs08-link");
      } else if (a == "--no-gs08") {
        withGs08 = false;
      } else if (a == "--speed") {
        options.speed = std::stod(value("--speed"));
        if (!(options.speed > 0)) throw std::out_of_range("speed");
      } else if (a == "--generation") {
        options.generation = std::stoi(value("--generation"));
        if (options.generation < 0 || options.generation > 255) throw std::out_of_range("generation");
      } else if (a == "--help" || a == "-h") {
        usage(stdout);
        return 0;
      } else {
        std::fprintf(stderr, "qmbd: unknown option %s\n", a.c_str());
        usage(stderr);
        return 2;
      }
    } catch (const std::exception&) {
      std::fprintf(stderr, "qmbd: bad value for %s\n", a.c_str());
      return 2;
    }
  }

  qmbd::BenchSpec bench = qmbd::defaultBench();
  if (!benchFile.empty()) {
    std::string error;
    if (!qmbd::loadBenchFile(benchFile, &bench, &error)) {
      std::fprintf(stderr, "qmbd: %s\n", error.c_str());
      return 1;
    }
  }

  qmbd::Server server(bench, options);
  std::string error;
  if (!server.start(&error)) {
    std::fprintf(stderr, "qmbd: %s\n", error.c_str());
    return 1;
  }
  std::printf("qmbd listening on 127.0.0.1:%u\n", static_cast<unsigned>(server.port()));
  std::printf("QMBD_ADDRESS=127.0.0.1:%u\n", static_cast<unsigned>(server.port()));

#ifdef QMBD_WITH_GS08
  std::unique_ptr<gs08sim::PtyHost> gs08;
  if (withGs08) {
    gs08 = std::make_unique<gs08sim::PtyHost>();
    if (!gs08->start(&error)) {
      std::fprintf(stderr, "qmbd: GS-08 simulator: %s\n", error.c_str());
      return 1;
    }
    qmbd::attachGs08(server, gs08->instrumentPtr());
    std::printf("GS-08 on %s\n", gs08->slavePath().c_str());
    if (!gs08Link.empty()) {
      if (!gs08->linkAt(gs08Link, &error)) {
        std::fprintf(stderr, "qmbd: cannot link %s: %s\n", gs08Link.c_str(), error.c_str());
        return 1;
      }
      std::printf("GS-08 link %s\n", gs08Link.c_str());
    }
  }
#else
  if (withGs08 && !gs08Link.empty()) std::fprintf(stderr, "qmbd: built without the GS-08 simulator\n");
#endif
  std::fflush(stdout);

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::signal(SIGPIPE, SIG_IGN);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));

#ifdef QMBD_WITH_GS08
  if (gs08) {
    qmbd::detachGs08(server, gs08->instrument());
    gs08->stop();
  }
#endif
  server.stop();
  return 0;
}
