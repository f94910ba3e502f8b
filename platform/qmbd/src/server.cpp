/*
 * Runs the simulated bench as a TCP server on the loopback address. start locks the state
 * directory, builds one simulated module per described slot from its saved state, and opens the
 * listening socket; an accept thread then admits or refuses clients and reaps finished connections
 * and flood threads. Connections reach the shared tables through m_: they look up crates, claim a
 * module channel for themselves alone through owners_, and release it, which wakes any open
 * waiting on released_. stop tears down in reverse order: the accept thread, then connections,
 * flood threads, module detach, and last the state lock.
 */
#include "qmbd/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "client_conn.h"
#include "full_refusals.h"
#include "qmbapi.h"
#include "qmbd/model_registry.h"
#include "qmbwire.h"
#include "state_dir.h"

namespace qmbd {

namespace {

// How long an open waits for the channel of a connection that is going away: far longer than
// its reader takes to see the end and let the channel go.
constexpr int RELEASE_WAIT_MS = 2000;

}  // namespace

Server::Server(BenchSpec bench, ServerOptions options)
    : bench_(std::move(bench)),
      options_(std::move(options)),
      stateDirIsDefault_(options_.stateDir.empty()),
      stateLock_(std::make_unique<StateDirLock>()) {
    // stateDirIsDefault_ is taken from the option before an empty path is replaced here, so start
    // can still tell prepareStateDir whether the path was chosen by default.
    if (stateDirIsDefault_) options_.stateDir = defaultStateDir();
    context_ = std::make_shared<SimContext>(options_.stateDir, options_.speed);
    // The bench's fixed millivolt source replaces the context's own source, which reads 0 mV.
    fixedSource_ = std::make_shared<FixedSource>(bench_.sourceMv);
    context_->setInputSource(fixedSource_);
    // A negative generation option means none was given, and the bench's own generation applies.
    generation_ = options_.generation >= 0 ? options_.generation : bench_.generation;
}

Server::~Server() { stop(); }

bool Server::start(std::string* error) {
    // The lock is held before any module loads its state. If building or listening fails, it is
    // let go again, so a later start can take it.
    std::string e;
    if (!prepareStateDir(options_.stateDir, stateDirIsDefault_, &e) ||
        !stateLock_->acquire(options_.stateDir, &e)) {
        if (error) *error = "state directory: " + e;
        return false;
    }
    if (!buildAndListen(error)) {
        stateLock_->release();
        return false;
    }
    // running_ must be true before the thread starts, because acceptLoop ends as soon as it reads
    // false.
    running_ = true;
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

bool Server::buildAndListen(std::string* error) {
    std::string e;
    {
        std::lock_guard<std::mutex> g(m_);
        // If any module fails to load its state, the crates are emptied, so no partly built bench
        // is left behind.
        crates_.clear();
        for (const auto& desc : bench_.crates) {
            Crate c;
            c.desc = desc;
            c.firmware = desc.firmware;
            for (const auto& m : desc.modules) {
                auto sim = makeModule(m, context_);
                if (!sim->loadState(&e)) {
                    if (error) *error = "state directory: " + e;
                    crates_.clear();
                    return false;
                }
                // Modules are keyed by slot, so a second module described for the same slot
                // replaces the first.
                c.modules[m.slot] = std::move(sim);
            }
            crates_.push_back(std::move(c));
        }
    }
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        if (error) *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(options_.port);
    // Only the loopback interface is bound, so only local clients can connect.
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(listenFd_, 64) != 0) {
        if (error)
            *error = "cannot listen on 127.0.0.1:" + std::to_string(options_.port) + ": " +
                     std::strerror(errno);
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    // Reading the bound address back gives the real port, which the system picks when
    // options_.port is 0.
    socklen_t len = sizeof sa;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    return true;
}

void Server::stop() {
    // exchange lets only the first call tear down, so stop and the destructor together run it
    // once.
    if (!running_.exchange(false)) return;
    // The accept thread is joined before the socket it polls is closed. Its 100 ms poll bounds how
    // long this join waits.
    if (acceptThread_.joinable()) acceptThread_.join();
    ::close(listenFd_);
    listenFd_ = -1;
    std::set<std::shared_ptr<ClientConn>> conns;
    {
        std::lock_guard<std::mutex> g(m_);
        // Connections are taken out under m_ but shut down and joined outside it, because
        // claimModule and releaseModule lock m_ and a connection thread calling them could not
        // finish otherwise.
        conns.swap(conns_);
    }
    // All connections are told to end before any join, so they wind down side by side rather than
    // one after another.
    for (auto& c : conns) c->shutdown();
    for (auto& c : conns) c->join();
    conns.clear();
    // true joins every flood thread, finished or not.
    reapFloods(true);
    {
        std::lock_guard<std::mutex> g(m_);
        // Modules are detached only once no connection or flood thread is left to use them.
        for (auto& c : crates_)
            for (auto& kv : c.modules) kv.second->detach();
    }
    stateLock_->release();
}

void Server::acceptLoop() {
    FullRefusals refusals;
    std::vector<pollfd> polled;
    while (running_) {
        // Entry 0 is always the listening socket; the refusal entries follow it and are served
        // from entry 1 on.
        polled.assign(1, pollfd{listenFd_, POLLIN, 0});
        refusals.addPollEntries(&polled);
        const int n = ::poll(polled.data(), polled.size(), 100);
        refusals.serve(polled.data() + 1, polled.size() - 1);
        // Reap finished connections (their threads have ended or are about to).
        std::vector<std::shared_ptr<ClientConn>> done;
        {
            std::lock_guard<std::mutex> g(m_);
            for (auto it = conns_.begin(); it != conns_.end();) {
                if ((*it)->finished()) {
                    done.push_back(*it);
                    it = conns_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // Joined outside m_, for the same reason as in stop.
        for (auto& c : done) c->join();
        done.clear();
        reapFloods(false);
        // n <= 0 covers both the poll time-out and a poll error; either way the loop just checks
        // running_ again.
        if (n <= 0 || !(polled[0].revents & POLLIN)) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int big = 4 * 1024 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
        std::shared_ptr<ClientConn> conn;
        {
            std::lock_guard<std::mutex> g(m_);
            // The new connection is inserted while m_ is still held, so the place makeRoomLocked
            // freed cannot be taken by another caller.
            if (makeRoomLocked()) {
                conn = std::make_shared<ClientConn>(this, fd);
                conns_.insert(conn);
            }
        }
        // No place: told so at once, before it costs a thread.
        if (!conn) {
            refusals.refuse(fd);
            continue;
        }
        conn->start();
    }
}

// Returns false only when no place can be made. Example: maxConnections 10 and reservedConnections
// 2 give open = 8. With 8 silent connections, the oldest of them is shut down. With 3 silent, 5
// idle and 2 holders, live = 10 reaches the maximum, so the non-holder idle the longest goes. With
// all 10 holding channels, nobody can leave. A connection shut down here counts as ending on the
// next call and holds no place.
bool Server::makeRoomLocked() {
    std::set<const ClientConn*> holders;  // of a module channel: never pushed out
    for (const auto& owner : owners_) holders.insert(owner.second);
    // Connections on their way out hold no place; the threads of the others are running.
    int live = 0, fresh = 0, idle = 0;
    std::shared_ptr<ClientConn> oldestFresh, longestIdle, longestIdleProven;
    auto longerIdle = [](const std::shared_ptr<ClientConn>& c,
                         const std::shared_ptr<ClientConn>& than) {
        // true when c's last activity is older than than's, or when no candidate has been picked
        // yet.
        return !than || c->activeAt() < than->activeAt();
    };
    for (const auto& c : conns_) {
        if (c->finished() || c->ending()) continue;
        ++live;
        // A holder of a module channel, or one whose request is under way, is not idle.
        if (holders.count(c.get()) || c->inRequest()) continue;
        if (longerIdle(c, longestIdle)) longestIdle = c;
        if (c->proven()) {
            ++idle;
            if (longerIdle(c, longestIdleProven)) longestIdleProven = c;
        } else {
            ++fresh;
            if (!oldestFresh || c->firstRequestBy().at() < oldestFresh->firstRequestBy().at())
                oldestFresh = c;
        }
    }
    // The reserved places stay for the holders of a module channel and for new connections:
    // connections that have sent nothing yet, and those that have but hold no channel, may each
    // take all places but those. Beyond its share the oldest new one, or the one idle the
    // longest, makes way; with every place taken, the one without a channel idle the longest.
    // So an idle crowd, silent or not, cannot keep a new client out.
    const int open = std::max(1, options_.maxConnections - options_.reservedConnections);
    std::shared_ptr<ClientConn> leaving;
    if (fresh >= open)
        leaving = oldestFresh;
    else if (idle >= open)
        leaving = longestIdleProven;
    else if (live >= options_.maxConnections)
        leaving = longestIdle;
    else
        return true;
    if (!leaving) return false;  // every place holds a module channel or a request under way
    leaving->shutdown();
    return true;
}

// Linear search by serial; on duplicate serials the first crate wins, and -1 means none.
int Server::findCrate(const std::string& serial) const {
    std::lock_guard<std::mutex> g(m_);
    for (size_t i = 0; i < crates_.size(); ++i)
        if (crates_[i].desc.serial == serial) return static_cast<int>(i);
    return -1;
}

std::vector<std::string> Server::crateSerials() const {
    std::lock_guard<std::mutex> g(m_);
    std::vector<std::string> out;
    for (const auto& c : crates_) out.push_back(c.desc.serial);
    return out;
}

bool Server::crateInfo(int index, std::vector<uint8_t>* info64, std::vector<uint8_t>* descr280,
                       std::vector<uint8_t>* ids32) const {
    std::lock_guard<std::mutex> g(m_);
    if (index < 0 || index >= static_cast<int>(crates_.size())) return false;
    const Crate& c = crates_[static_cast<size_t>(index)];
    // Both structs are zero-initialised and strncpy copies at most size-1 bytes, so each string
    // field keeps a terminating NUL.
    QMBCRATEINFO info{};
    info.crateType = static_cast<uint8_t>(c.desc.typeCode);
    info.slotCount = static_cast<uint8_t>(crateSlotCount(c.desc.typeCode));
    info.firmwareVersion = packFirmware(c.firmware);
    std::strncpy(info.serial, c.desc.serial.c_str(), sizeof info.serial - 1);
    QMBCRATEDESCR d{};
    d.crateType = info.crateType;
    d.slotCount = info.slotCount;
    std::strncpy(d.typeName, crateTypeName(c.desc.typeCode).c_str(), sizeof d.typeName - 1);
    std::strncpy(d.firmware, c.firmware.c_str(), sizeof d.firmware - 1);
    std::strncpy(d.serial, c.desc.serial.c_str(), sizeof d.serial - 1);
    // moduleIds is indexed from slot 1 at position 0. moduleCount counts the described modules,
    // not the filled positions.
    for (const auto& m : c.desc.modules) {
        d.moduleIds[m.slot - 1] = m.moduleId;
        ++d.moduleCount;
    }
    const auto* pi = reinterpret_cast<const uint8_t*>(&info);
    const auto* pd = reinterpret_cast<const uint8_t*>(&d);
    info64->assign(pi, pi + sizeof info);
    descr280->assign(pd, pd + sizeof d);
    const auto* ids = reinterpret_cast<const uint8_t*>(d.moduleIds);
    // ids32 holds just the module id array copied out of the description.
    ids32->assign(ids, ids + sizeof d.moduleIds);
    return true;
}

int Server::claimModule(int crate, int slot, ClientConn* conn, std::shared_ptr<SimModule>* module) {
    std::unique_lock<std::mutex> lock(m_);
    if (crate < 0 || crate >= static_cast<int>(crates_.size())) return QMB_E_NO_CRATE;
    auto& mods = crates_[static_cast<size_t>(crate)].modules;
    auto it = mods.find(slot);
    if (it == mods.end()) return QMB_E_NO_MODULE;
    auto key = std::make_pair(crate, slot);
    auto owner = owners_.find(key);
    // Only a closing owner is waited for. wait_for lets go of m_ while it waits, so that owner's
    // releaseModule can run; after RELEASE_WAIT_MS the recheck below returns QMB_E_IN_USE.
    if (owner != owners_.end() && owner->second->closing()) {
        // Its client is gone or being dropped: the channel is free as soon as that connection's
        // reader has let it go.
        released_.wait_for(lock, std::chrono::milliseconds(RELEASE_WAIT_MS),
                           [&] { return owners_.count(key) == 0; });
    }
    if (owners_.count(key)) return QMB_E_IN_USE;
    // Owners are stored as raw pointers; channelOwner maps one back to its shared_ptr through
    // conns_.
    owners_[key] = conn;
    *module = it->second;
    return QMB_OK;
}

void Server::releaseModule(int crate, int slot, ClientConn* conn) {
    std::lock_guard<std::mutex> g(m_);
    auto it = owners_.find(std::make_pair(crate, slot));
    // Only the current owner can free the channel, so a late release from a former owner cannot
    // undo a newer claim.
    if (it != owners_.end() && it->second == conn) owners_.erase(it);
    // notify_all wakes every waiting claim; each one rechecks only its own key in its predicate.
    released_.notify_all();
}

std::shared_ptr<ClientConn> Server::channelOwner(const std::pair<int, int>& key) const {
    std::lock_guard<std::mutex> g(m_);
    auto it = owners_.find(key);
    // Also nullptr when the owner is no longer in conns_, for example after it was reaped or taken
    // out by stop.
    if (it == owners_.end()) return nullptr;
    for (const auto& c : conns_)
        if (c.get() == it->second) return c;
    return nullptr;
}

void Server::reapFloods(bool all) {
    std::vector<FloodThread> ended;
    {
        std::lock_guard<std::mutex> g(m_);
        for (auto it = floods_.begin(); it != floods_.end();) {
            if (all || *it->done) {
                ended.push_back(std::move(*it));
                it = floods_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined outside m_, after the finished entries have been moved out of floods_.
    for (auto& f : ended) f.thread.join();
}

std::shared_ptr<SimModule> Server::module(const std::string& crateSerial, int slot) const {
    std::lock_guard<std::mutex> g(m_);
    for (const auto& c : crates_) {
        if (c.desc.serial != crateSerial) continue;
        auto it = c.modules.find(slot);
        if (it != c.modules.end()) return it->second;
    }
    return nullptr;
}

std::optional<double> Server::probeVolts() const {
    // The module is looked up under m_, but its probe target is read after m_ is released;
    // millivolts are returned as volts.
    std::shared_ptr<SimModule> probed;
    {
        std::lock_guard<std::mutex> g(m_);
        if (!probe_) return std::nullopt;
        const auto& modules = crates_[static_cast<size_t>(probe_->first)].modules;
        auto it = modules.find(probe_->second);
        if (it != modules.end()) probed = it->second;
    }
    const ProbeTarget* target = probed ? probed->probeTarget() : nullptr;
    if (!target) return std::nullopt;
    return target->probedMillivolts() / 1000.0;
}

void Server::setGs08SourceFactory(std::function<std::shared_ptr<InputSource>()> factory) {
    std::lock_guard<std::mutex> g(m_);
    gs08Factory_ = std::move(factory);
}

void Server::setGs08Admin(Gs08Admin handler) {
    std::lock_guard<std::mutex> g(m_);
    gs08Admin_ = std::move(handler);
}

}  // namespace qmbd
