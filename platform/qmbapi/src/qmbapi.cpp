// C interface of the crate client: handle records map to connections through a registry, so a
// record copied or reused by the caller never owns a dangling pointer.
#include "qmbapi.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "connection.h"
#include "qmbwire.h"

using qmbapi::Connection;
using qmbapi::Deadline;

namespace {

std::mutex g_registryMutex;
std::unordered_map<int32_t, std::shared_ptr<Connection>> g_connections;
int32_t g_nextId = 1;

std::shared_ptr<Connection> lookup(const QMBHANDLE* h) {
    if (!h || h->magic != QMB_HANDLE_MAGIC || h->connection == 0) return nullptr;
    const int32_t id = h->connection;  // a copy: a packed module record may misalign the handle
    std::lock_guard<std::mutex> g(g_registryMutex);
    auto it = g_connections.find(id);
    return it == g_connections.end() ? nullptr : it->second;
}

int32_t registerConnection(std::shared_ptr<Connection> c) {
    std::lock_guard<std::mutex> g(g_registryMutex);
    int32_t id = g_nextId++;
    if (g_nextId <= 0) g_nextId = 1;
    g_connections[id] = std::move(c);
    return id;
}

std::shared_ptr<Connection> unregisterConnection(int32_t id) {
    std::lock_guard<std::mutex> g(g_registryMutex);
    auto it = g_connections.find(id);
    if (it == g_connections.end()) return nullptr;
    auto c = std::move(it->second);
    g_connections.erase(it);
    return c;
}

// Parses "host:port" (host: dotted IPv4 or "localhost").
bool parseAddress(const char* text, uint32_t* address, uint16_t* port) {
    std::string s(text);
    auto colon = s.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= s.size()) return false;
    std::string host = s.substr(0, colon), portText = s.substr(colon + 1);
    char* end = nullptr;
    long p = std::strtol(portText.c_str(), &end, 10);
    if (*end != '\0' || p <= 0 || p > 65535) return false;
    if (host == "localhost") host = "127.0.0.1";
    in_addr a{};
    if (inet_pton(AF_INET, host.c_str(), &a) != 1) return false;
    *address = ntohl(a.s_addr);
    *port = static_cast<uint16_t>(p);
    return true;
}

// A connection that answers queries: open and not refused.
int queryConnection(QMBHANDLE* h, std::shared_ptr<Connection>* out) {
    if (!h || h->magic != QMB_HANDLE_MAGIC) return QMB_E_PARAM;
    auto c = lookup(h);
    if (!c) return QMB_E_NOT_OPEN;
    if (c->refused) return QMB_E_IN_USE;
    *out = std::move(c);
    return QMB_OK;
}

// A query connection that also has a module channel, for the word transfers.
int channelConnection(QMBHANDLE* h, std::shared_ptr<Connection>* out) {
    int rc = queryConnection(h, out);
    if (rc != QMB_OK) return rc;
    if (h->channel == 0) {
        out->reset();
        return QMB_E_CHANNEL;
    }
    return QMB_OK;
}

// Words lost since the last call are reported once, through the record's flags.
void noteOverflow(QMBHANDLE* h, Connection& c) {
    if (c.takeOverflow()) h->flags |= QMB_FLAG_OVERFLOW;
}

// Plain and matching receives; with a filter only words w with (w & mask) == value count.
int receive(QMBHANDLE* h, uint32_t* words, uint32_t* timeMarks, int count, bool filter,
            uint32_t mask, uint32_t value, int timeoutMs) {
    if (!words || count < 0) return QMB_E_PARAM;
    std::shared_ptr<Connection> c;
    int rc = channelConnection(h, &c);
    if (rc != QMB_OK) return rc;
    const Deadline deadline = Deadline::afterMs(timeoutMs);
    std::unique_lock<base::TimedMutex> lock(c->recvLock(), std::defer_lock);
    if (!lock.try_lock_until(deadline.at()))
        return 0;  // another receiver holds the channel: nothing for us
    int got = c->recvWords(words, timeMarks, count, deadline, filter, mask, value);
    noteOverflow(h, *c);
    return got;
}

int simpleQuery(QMBHANDLE* h, uint16_t op, const std::vector<uint8_t>& payload, void* out,
                size_t size) {
    std::shared_ptr<Connection> c;
    int rc = queryConnection(h, &c);
    if (rc != QMB_OK) return rc;
    std::vector<uint8_t> reply;
    rc = c->request(op, payload, &reply, QMB_CONTROL_TIMEOUT_MS);
    if (rc != QMB_OK) return rc;
    if (reply.size() < size) return QMB_E_PROTOCOL;
    std::memcpy(out, reply.data(), size);
    return QMB_OK;
}

}  // namespace

extern "C" {

int QMB_Init(QMBHANDLE* h) {
    if (!h) return QMB_E_PARAM;
    if (h->magic == QMB_HANDLE_MAGIC && h->connection != 0) QMB_Close(h);
    std::memset(h, 0, sizeof *h);
    h->magic = QMB_HANDLE_MAGIC;
    h->serverAddress = 0x7F000001u;
    h->serverPort = QMB_DEFAULT_PORT;
    const char* env = std::getenv(QMB_ADDRESS_ENV);
    if (env && *env) {
        uint32_t a;
        uint16_t p;
        if (!parseAddress(env, &a, &p)) return QMB_E_ADDRESS;
        h->serverAddress = a;
        h->serverPort = p;
    }
    return QMB_OK;
}

int QMB_Open(QMBHANDLE* h) {
    if (!h || h->magic != QMB_HANDLE_MAGIC) return QMB_E_PARAM;
    if (auto old = lookup(h)) {
        // A live connection stays; one that was refused or lost is released, so a record that
        // QMB_IsOpened calls closed can always be opened again.
        if (!old->refused && old->alive()) return QMB_E_ALREADY_OPEN;
        QMB_Close(h);
    }
    h->connection = 0;
    h->flags = 0;
    const Deadline deadline = Deadline::afterMs(QMB_CONTROL_TIMEOUT_MS);
    std::shared_ptr<Connection> c;
    int rc = Connection::connect(h->serverAddress, h->serverPort, deadline.remainingMs(), &c);
    if (rc != QMB_OK) return rc;
    std::vector<uint8_t> payload;
    qmbwire::putBytes(payload, h->crateSerial, QMB_SERIAL_SIZE);
    qmbwire::put<uint16_t>(payload, h->channel);
    rc = c->request(qmbwire::OP_OPEN, payload, nullptr, deadline);
    if (rc == QMB_E_IN_USE) {
        // A crate in use by another client is still opened, shared: its queries answer. A module
        // channel in use is not: its record is kept so that queries answer "in use" too, and
        // QMB_Close or QMB_Init releases it.
        if (h->channel != 0) c->refused = true;
        h->connection = registerConnection(std::move(c));
        return rc;
    }
    if (rc != QMB_OK) {
        c->close();
        return rc;
    }
    h->connection = registerConnection(std::move(c));
    return QMB_OK;
}

int QMB_Close(QMBHANDLE* h) {
    if (!h || h->magic != QMB_HANDLE_MAGIC) return QMB_E_PARAM;
    if (h->connection == 0) return QMB_OK;
    auto c = unregisterConnection(h->connection);
    h->connection = 0;
    if (!c) return QMB_OK;
    // A module channel is released by the server before the socket goes, so an open that follows
    // at once never finds the module still in use. A server that does not answer costs the bound.
    if (h->channel != 0 && !c->refused && c->alive())
        c->request(qmbwire::OP_CLOSE, {}, nullptr, QMB_CLOSE_TIMEOUT_MS);
    c->close();
    return QMB_OK;
}

int QMB_IsOpened(QMBHANDLE* h) {
    if (!h || h->magic != QMB_HANDLE_MAGIC) return QMB_E_PARAM;
    auto c = lookup(h);
    if (!c || c->refused || !c->alive()) return QMB_E_NOT_OPEN;
    return QMB_OK;
}

int QMB_GetCrates(QMBHANDLE* h, char crates[QMB_MAX_CRATES][QMB_SERIAL_SIZE]) {
    if (!crates) return QMB_E_PARAM;
    char buf[QMB_MAX_CRATES * QMB_SERIAL_SIZE];
    int rc = simpleQuery(h, qmbwire::OP_GET_CRATES, {}, buf, sizeof buf);
    if (rc != QMB_OK) return rc;
    std::memcpy(crates, buf, sizeof buf);
    return QMB_OK;
}

int QMB_GetServerVersion(QMBHANDLE* h, uint32_t* version) {
    if (!version) return QMB_E_PARAM;
    return simpleQuery(h, qmbwire::OP_GET_VERSION, {}, version, sizeof *version);
}

int QMB_GetCrateModules(QMBHANDLE* h, uint16_t ids[QMB_SLOTS]) {
    if (!ids) return QMB_E_PARAM;
    return simpleQuery(h, qmbwire::OP_GET_MODULES, {}, ids, sizeof(uint16_t) * QMB_SLOTS);
}

int QMB_GetCrateInfo(QMBHANDLE* h, QMBCRATEINFO* info) {
    if (!info) return QMB_E_PARAM;
    return simpleQuery(h, qmbwire::OP_GET_INFO, {}, info, sizeof *info);
}

int QMB_GetCrateDescr(QMBHANDLE* h, int what, const char* serial, void* descr, int size) {
    if (!descr || size <= 0) return QMB_E_PARAM;
    if (what != 1) return QMB_E_UNSUPPORTED;
    char s[QMB_SERIAL_SIZE] = {0};
    if (serial) std::memcpy(s, serial, strnlen(serial, QMB_SERIAL_SIZE));
    std::vector<uint8_t> payload;
    qmbwire::putBytes(payload, s, sizeof s);
    QMBCRATEDESCR d;
    int rc = simpleQuery(h, qmbwire::OP_GET_DESCR, payload, &d, sizeof d);
    if (rc != QMB_OK) return rc;
    std::memcpy(descr, &d, static_cast<size_t>(size < QMB_DESCR_SIZE ? size : QMB_DESCR_SIZE));
    return QMB_OK;
}

int QMB_Send(QMBHANDLE* h, const uint32_t* words, int count, int timeoutMs) {
    if (!words || count < 0) return QMB_E_PARAM;
    std::shared_ptr<Connection> c;
    int rc = channelConnection(h, &c);
    if (rc != QMB_OK) return rc;
    const Deadline deadline = Deadline::afterMs(timeoutMs);
    std::unique_lock<base::TimedMutex> lock(c->sendLock(), std::defer_lock);
    if (!lock.try_lock_until(deadline.at())) return QMB_E_TIMEOUT;
    return c->sendWords(words, count, deadline);
}

int QMB_Recv(QMBHANDLE* h, uint32_t* words, uint32_t* timeMarks, int count, int timeoutMs) {
    return receive(h, words, timeMarks, count, false, 0, 0, timeoutMs);
}

static int exchange(QMBHANDLE* h, const uint32_t* sendWords, int sendCount, uint32_t* recvWords,
                    int recvCount, bool filter, uint32_t mask, uint32_t value, int timeoutMs) {
    if ((!sendWords && sendCount > 0) || (!recvWords && recvCount > 0) || sendCount < 0 ||
        recvCount < 0)
        return QMB_E_PARAM;
    std::shared_ptr<Connection> c;
    int rc = channelConnection(h, &c);
    if (rc != QMB_OK) return rc;
    const Deadline deadline = Deadline::afterMs(timeoutMs);
    std::unique_lock<base::TimedMutex> sendLock(c->sendLock(), std::defer_lock);
    std::unique_lock<base::TimedMutex> recvLock(c->recvLock(), std::defer_lock);
    if (!sendLock.try_lock_until(deadline.at())) return QMB_E_TIMEOUT;
    if (!recvLock.try_lock_until(deadline.at())) return QMB_E_TIMEOUT;
    if (sendCount > 0) {
        int sent = c->sendWords(sendWords, sendCount, deadline);
        if (sent < 0) return sent;
        if (sent < sendCount) return QMB_E_TIMEOUT;
    }
    if (recvCount == 0) return 0;
    int got = c->recvWords(recvWords, nullptr, recvCount, deadline, filter, mask, value);
    noteOverflow(h, *c);
    return got;
}

int QMB_Exchange(QMBHANDLE* h, const uint32_t* sendWords, int sendCount, uint32_t* recvWords,
                 int recvCount, int timeoutMs) {
    return exchange(h, sendWords, sendCount, recvWords, recvCount, false, 0, 0, timeoutMs);
}

int QMB_ExchangeMatching(QMBHANDLE* h, const uint32_t* sendWords, int sendCount,
                         uint32_t* recvWords, int recvCount, uint32_t mask, uint32_t value,
                         int timeoutMs) {
    return exchange(h, sendWords, sendCount, recvWords, recvCount, true, mask, value, timeoutMs);
}

int QMB_RecvMatching(QMBHANDLE* h, uint32_t* words, int count, uint32_t mask, uint32_t value,
                     int timeoutMs) {
    return receive(h, words, nullptr, count, true, mask, value, timeoutMs);
}

int QMB_Purge(QMBHANDLE* h) {
    std::shared_ptr<Connection> c;
    int rc = queryConnection(h, &c);
    if (rc != QMB_OK) return rc;
    return c->purge();
}

int QMB_Available(QMBHANDLE* h) {
    std::shared_ptr<Connection> c;
    int rc = queryConnection(h, &c);
    if (rc != QMB_OK) return rc;
    return c->available();
}

int QMB_AdminCommand(QMBHANDLE* h, const char* command, char* reply, int replySize) {
    if (reply && replySize > 0) reply[0] = '\0';
    // A longer command would cost the connection: the server drops a client that sends one.
    if (!command || std::strlen(command) > qmbwire::MAX_CONTROL_PAYLOAD) return QMB_E_PARAM;
    std::shared_ptr<Connection> c;
    int rc = queryConnection(h, &c);
    if (rc != QMB_OK) return rc;
    std::vector<uint8_t> payload(command, command + std::strlen(command));
    std::vector<uint8_t> text;
    rc = c->request(qmbwire::OP_ADMIN, payload, &text, QMB_CONTROL_TIMEOUT_MS);
    if (reply && replySize > 0) {
        size_t n = std::min(text.size(), static_cast<size_t>(replySize - 1));
        if (n > 0) std::memcpy(reply, text.data(), n);
        reply[n] = '\0';
    }
    return rc;
}

}  // extern "C"
