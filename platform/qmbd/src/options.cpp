/*
 * Parses qmbd's command line into a CommandLine and builds the usage text. Options are matched by
 * exact string. An option that takes a value consumes the next argument, and the strict parsers in
 * the anonymous namespace check that value before it is stored. The result is built in a local and
 * moved into *out only on success, so a failed parse leaves *out untouched and sets *error.
 */
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "state_dir.h"

namespace qmbd {

namespace {

// Client time-outs: long enough for any client on this machine, short enough to matter.
constexpr long MIN_TIMEOUT_MS = 100;
// 600000 ms is ten minutes. wholeNumber accepts both ends of the range.
constexpr long MAX_TIMEOUT_MS = 600000;

// Accepts only a whole base-10 integer within [low, high], both ends included. errno catches
// overflow, end == text catches empty or non-numeric text, and *end catches trailing characters.
// So "12ms" fails, while " 12" passes because strtol skips leading whitespace. *out is written
// only on success.
bool wholeNumber(const char* text, long low, long high, long* out) {
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
    *out = v;
    return true;
}

// Same strictness for a finite real above zero. "inf", "nan", "0" and anything strtod flags with
// errno are refused.
bool positiveReal(const char* text, double* out) {
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(v) || v <= 0) return false;
    *out = v;
    return true;
}

}  // namespace

std::string usageText() {
    return "usage: qmbd [--port N] [--bench FILE] [--state-dir DIR] [--gs08-link PATH] "
           "[--no-gs08]\n"
           "            [--speed FACTOR] [--generation N] [--first-request-timeout MS]\n"
           "            [--frame-timeout MS]\n"
           "       qmbd ctl WORDS...   (one admin command to the running qmbd at $QMBD_ADDRESS)\n"
           "  --port N          TCP port on 127.0.0.1 (default " +
           std::to_string(DEFAULT_PORT) +
           "; 0 = any free port)\n"
           "  --bench FILE      bench file (default: the built-in bench)\n"
           "  --state-dir DIR   where module EEPROMs are kept (default " +
           defaultStateDir() +
           ")\n"
           "  --gs08-link PATH  symbolic link to the GS-08 pseudo-terminal\n"
           "  --no-gs08         no GS-08 simulator; inputs at the bench's 'source' value\n"
           "  --speed FACTOR    acquisition rate factor (default 1)\n"
           "  --generation N    server generation reported to clients, 0-255 (default: the "
           "bench's, 2)\n"
           "  --first-request-timeout MS  a connection whose first request is not whole this "
           "long\n"
           "                    after it was accepted is dropped (default 5000)\n"
           "  --frame-timeout MS  a request not whole this long after its first byte drops "
           "its client\n"
           "                    (default 5000)\n";
}

// A repeated option overwrites the earlier value. --help only sets a flag and parsing continues,
// so an invalid option after it still makes the parse fail.
bool parseCommandLine(int argc, const char* const* argv, CommandLine* out, std::string* error) {
    CommandLine c;
    // Only the port gets a default here; every other ServerOptions field keeps its own
    // initialiser.
    c.server.port = DEFAULT_PORT;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool takesValue = a == "--port" || a == "--bench" || a == "--state-dir" ||
                                a == "--gs08-link" || a == "--speed" || a == "--generation" ||
                                a == "--first-request-timeout" || a == "--frame-timeout";
        if (a == "--help" || a == "-h") {
            c.help = true;
            continue;
        }
        if (a == "--no-gs08") {
            c.withGs08 = false;
            continue;
        }
        if (!takesValue) {
            *error = "unknown option " + a;
            return false;
        }
        // An empty next argument counts as missing, so an empty --bench value fails here instead
        // of selecting the built-in bench.
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
            *error = a + " needs a value";
            return false;
        }
        const char* v = argv[++i];
        long n = 0;
        if (a == "--port") {
            if (!wholeNumber(v, 0, 65535, &n)) {
                *error = "--port must be 0-65535";
                return false;
            }
            c.server.port = static_cast<uint16_t>(n);
        } else if (a == "--generation") {
            if (!wholeNumber(v, 0, 255, &n)) {
                *error = "--generation must be 0-255";
                return false;
            }
            c.server.generation = static_cast<int>(n);
        } else if (a == "--first-request-timeout" || a == "--frame-timeout") {
            if (!wholeNumber(v, MIN_TIMEOUT_MS, MAX_TIMEOUT_MS, &n)) {
                *error = a + " must be " + std::to_string(MIN_TIMEOUT_MS) + "-" +
                         std::to_string(MAX_TIMEOUT_MS) + " ms";
                return false;
            }
            (a == "--frame-timeout" ? c.server.frameTimeoutMs : c.server.firstRequestTimeoutMs) =
                static_cast<int>(n);
        } else if (a == "--speed") {
            if (!positiveReal(v, &c.server.speed)) {
                *error = "--speed must be a number above 0";
                return false;
            }
        } else if (a == "--bench") {
            c.benchFile = v;
        } else if (a == "--state-dir") {
            c.server.stateDir = v;
        } else {
            // Only --gs08-link can reach this branch, because takesValue admits no other option
            // that is not handled above.
            c.gs08Link = v;
        }
    }
    *out = std::move(c);
    return true;
}

}  // namespace qmbd
