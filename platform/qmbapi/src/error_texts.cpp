// One table of error texts for the crate API and every module API: the crate API's own codes
// (-1 to -99) are built in, each module library adds its codes (below -1000) when it is loaded,
// so any of the libraries' GetErrorString functions names any code.
#include <cstring>
#include <mutex>
#include <vector>

#include "qmbapi.h"

namespace {

const QMBERRORTEXT CRATE_TEXTS[] = {
    {QMB_OK, "Ok"},
    {QMB_E_PARAM, "invalid argument or uninitialised handle record"},
    {QMB_E_NOT_OPEN, "handle is not open"},
    {QMB_E_CONNECT, "crate server not reachable"},
    {QMB_E_TIMEOUT, "crate server did not answer in time"},
    {QMB_E_DISCONNECTED, "connection to the crate server lost"},
    {QMB_E_PROTOCOL, "malformed answer from the crate server"},
    {QMB_E_NO_CRATE, "no crate with this serial number"},
    {QMB_E_NO_MODULE, "no module in this slot"},
    {QMB_E_ALREADY_OPEN, "handle is already open"},
    {QMB_E_IN_USE, "module in use"},
    {QMB_E_NOT_CONTROL, "operation needs the server's control connection"},
    {QMB_E_OVERFLOW, "receive buffer overflow, data words were lost"},
    {QMB_E_SERVER, "the crate server reported a failure"},
    {QMB_E_NO_MEMORY, "out of memory"},
    {QMB_E_ADDRESS, "QMBD_ADDRESS must be host:port"},
    {QMB_E_BUFFER, "buffer too small"},
    {QMB_E_CHANNEL, "operation needs a module channel (1-16)"},
    {QMB_E_UNSUPPORTED, "operation not supported"},
    {QMB_E_NOT_CRATE, "operation needs a crate connection"},
    {QMB_E_SERVER_FULL, "crate server full: each of its connections holds a module"},
};

struct Registry {
    std::mutex mutex;
    std::vector<QMBERRORTEXT> rows{std::begin(CRATE_TEXTS), std::end(CRATE_TEXTS)};
};

// Made on first use, so module libraries may register from their static initialisers.
Registry& TheRegistry() {
    static Registry* registry = new Registry;  // never destroyed: texts outlive every caller
    return *registry;
}

}  // namespace

extern "C" {

int QMB_RegisterErrorTexts(const QMBERRORTEXT* table, int count) {
    if (!table || count < 0) return QMB_E_PARAM;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (int i = 0; i < count; ++i) {
        if (table[i].code > QMB_MODULE_CODES_BELOW || !table[i].text) return QMB_E_PARAM;
        for (const auto& row : r.rows)
            if (row.code == table[i].code && std::strcmp(row.text, table[i].text) != 0)
                return QMB_E_PARAM;
    }
    for (int i = 0; i < count; ++i) {
        bool known = false;
        for (const auto& row : r.rows) known = known || row.code == table[i].code;
        if (!known) r.rows.push_back(table[i]);
    }
    return QMB_OK;
}

const char* QMB_GetErrorString(int code) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const auto& row : r.rows)
        if (row.code == code) return row.text;
    return code < 0 ? "unknown error" : "no error";
}

}  // extern "C"
