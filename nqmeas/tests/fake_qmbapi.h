// Scriptable stand-in of the crate API for unit tests: crates, their type
// codes and module ids, and the failures a case needs. Linked as an object
// into a test program, its QMB_* definitions replace the real client's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fakeqmb {

struct Crate {
    std::string serial;  // up to 16 bytes; exactly 16 leaves no terminating 0
    int typeCode = 41;
    std::array<uint16_t, 16> ids{};
    bool openFails = false;
    bool infoFails = false;
    bool modulesFail = false;
};

struct Server {
    bool up = true;
    bool listFails = false;
    std::vector<Crate> crates;
    int openConnections = 0;  // connections not yet closed
    int crateOpens = 0;       // QMB_Open calls on crate (not control) connections
};

Server &server();
void reset();  // empty server, up, no connections
Crate *crate(const std::string &serial);

}  // namespace fakeqmb
