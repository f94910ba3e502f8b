// Command line of qmbd.
#pragma once

#include <string>

#include "qmbd/server.h"

namespace qmbd {

constexpr uint16_t DEFAULT_PORT = 7425;  // the crate API's default

struct CommandLine {
    ServerOptions server;
    std::string benchFile;  // empty: the built-in bench
    std::string gs08Link;   // empty: no link
    bool withGs08 = true;
    bool help = false;
};

// Strict: every value must be a whole number in its range (no trailing characters).
bool parseCommandLine(int argc, const char* const* argv, CommandLine* out, std::string* error);
std::string usageText();

}  // namespace qmbd
