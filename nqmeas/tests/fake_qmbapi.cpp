/*
 * Implements the crate-API C functions over one process-wide Server, so tests script crates and
 * failures through fakeqmb::server() while the code under test calls the usual QMB_* entries. A
 * handle whose crate serial is empty or equals QMB_CONTROL_SERIAL is a control connection; any
 * other serial names a crate in the server's list. QMB_Init must come before QMB_Open, which needs
 * the magic Init writes. Opens and closes keep openConnections in step, so a test can check at the
 * end that every connection was closed.
 */
#include "fake_qmbapi.h"

#include "qmbapi.h"

#include <cstring>

namespace fakeqmb {

// A function-local static, created on first use and shared by reset and every QMB_* call.
Server &server() {
    static Server s;
    return s;
}

// Assigning a default Server empties the crates, sets up to true, clears the failure flags and
// zeroes both counters; nextConnection keeps counting.
void reset() { server() = Server(); }

// Linear search by serial that returns a pointer into the crates vector, or nullptr for an unknown
// serial. The pointer is valid only until the vector is reassigned or grows.
Crate *crate(const std::string &serial) {
    for (Crate &c : server().crates) {
        if (c.serial == serial) return &c;
    }
    return nullptr;
}

namespace {

// Starts at 1, so a connection of 0 can mean "not open"; it is never reset between tests.
int nextConnection = 1;

// The serial may fill all QMB_SERIAL_SIZE bytes without a terminating 0, so strnlen bounds the
// read.
std::string recordSerial(const QMBHANDLE *h) {
    return std::string(h->crateSerial, strnlen(h->crateSerial, QMB_SERIAL_SIZE));
}

bool isControl(const QMBHANDLE *h) {
    const std::string s = recordSerial(h);
    return s.empty() || s == QMB_CONTROL_SERIAL;
}

// Control handles never map to a crate; any other handle maps by its serial, or to nullptr if no
// crate has it.
Crate *crateOf(const QMBHANDLE *h) { return isControl(h) ? nullptr : crate(recordSerial(h)); }

}  // namespace
}  // namespace fakeqmb

using namespace fakeqmb;

extern "C" {

// A handle that is still open is closed before it is wiped, so re-initialising it does not leave
// openConnections one too high.
int QMB_Init(QMBHANDLE *h) {
    if (!h) return QMB_E_PARAM;
    if (h->magic == QMB_HANDLE_MAGIC && h->connection != 0) QMB_Close(h);
    std::memset(h, 0, sizeof *h);
    h->serverAddress = 0x7F000001;
    h->serverPort = QMB_DEFAULT_PORT;
    h->magic = QMB_HANDLE_MAGIC;
    return QMB_OK;
}

// Checks run in this order: a valid handle, not already open, server up. A crate handle is counted
// in crateOpens before the crate lookup, so opens of unknown or failing crates are counted too.
int QMB_Open(QMBHANDLE *h) {
    if (!h || h->magic != QMB_HANDLE_MAGIC) return QMB_E_PARAM;
    if (h->connection != 0) return QMB_E_ALREADY_OPEN;
    if (!server().up) return QMB_E_CONNECT;
    if (!isControl(h)) {
        ++server().crateOpens;
        Crate *c = crateOf(h);
        if (!c) return QMB_E_NO_CRATE;
        if (c->openFails) return QMB_E_SERVER;
    }
    h->connection = nextConnection++;
    ++server().openConnections;
    return QMB_OK;
}

// Closing a closed handle does nothing and still returns QMB_OK, so openConnections drops once per
// successful open.
int QMB_Close(QMBHANDLE *h) {
    if (!h) return QMB_E_PARAM;
    if (h->connection != 0) {
        h->connection = 0;
        --server().openConnections;
    }
    return QMB_OK;
}

int QMB_IsOpened(QMBHANDLE *h) { return (h && h->connection != 0) ? QMB_OK : QMB_E_NOT_OPEN; }

// Zero-fills the whole table, then copies at most QMB_MAX_CRATES serials, each cut to
// QMB_SERIAL_SIZE bytes. A serial "A" becomes 'A' followed by zeros; a serial of full length is
// stored without a terminator.
int QMB_GetCrates(QMBHANDLE *h, char crates[QMB_MAX_CRATES][QMB_SERIAL_SIZE]) {
    if (!h || h->connection == 0) return QMB_E_NOT_OPEN;
    if (server().listFails) return QMB_E_SERVER;
    std::memset(crates, 0, QMB_MAX_CRATES * QMB_SERIAL_SIZE);
    int i = 0;
    for (const Crate &c : server().crates) {
        if (i == QMB_MAX_CRATES) break;
        std::memcpy(crates[i++], c.serial.data(),
                    std::min<size_t>(c.serial.size(), QMB_SERIAL_SIZE));
    }
    return QMB_OK;
}

int QMB_GetServerVersion(QMBHANDLE *, uint32_t *version) {
    *version = 0x02000000u;
    return QMB_OK;
}

int QMB_GetCrateModules(QMBHANDLE *h, uint16_t ids[QMB_SLOTS]) {
    Crate *c = crateOf(h);
    if (!h || h->connection == 0 || !c) return QMB_E_NOT_OPEN;
    if (c->modulesFail) return QMB_E_SERVER;
    std::memcpy(ids, c->ids.data(), sizeof(uint16_t) * QMB_SLOTS);
    return QMB_OK;
}

// A failing crate is reported as QMB_E_TIMEOUT. On success only crateType is set, from typeCode
// cut to 8 bits.
int QMB_GetCrateInfo(QMBHANDLE *h, QMBCRATEINFO *info) {
    Crate *c = crateOf(h);
    if (!h || h->connection == 0 || !c) return QMB_E_NOT_OPEN;
    if (c->infoFails) return QMB_E_TIMEOUT;
    std::memset(info, 0, sizeof *info);
    info->crateType = static_cast<uint8_t>(c->typeCode);
    return QMB_OK;
}

int QMB_GetCrateDescr(QMBHANDLE *, int, const char *, void *, int) { return QMB_E_UNSUPPORTED; }

int QMB_Send(QMBHANDLE *, const uint32_t *, int, int) { return QMB_E_UNSUPPORTED; }

int QMB_Recv(QMBHANDLE *, uint32_t *, uint32_t *, int, int) { return QMB_E_UNSUPPORTED; }

// Texts for the codes tests read back; any other code gets the default text.
const char *QMB_GetErrorString(int code) {
    switch (code) {
    case QMB_OK: return "Ok";
    case QMB_E_CONNECT: return "crate server not reachable";
    case QMB_E_TIMEOUT: return "crate server did not answer in time";
    case QMB_E_SERVER: return "the crate server reported a failure";
    case QMB_E_UNSUPPORTED: return "operation not supported";
    default: return "fake error";
    }
}

}  // extern "C"
