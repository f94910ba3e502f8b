// The crate server stand-in: a loopback TCP server speaking qmbapi's wire format, holding the
// simulated crates and modules of a bench. Usable in-process (tests) or from qmbd's main.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qmbd/bench.h"
#include "qmbd/sim.h"

namespace qmbd {

class ClientConn;
class StateDirLock;

struct ServerOptions {
    uint16_t port = 0;     // 0: an ephemeral port (see Server::port)
    std::string stateDir;  // empty: defaultStateDir()
    double speed = 1.0;    // acquisition rate factor
    int generation = -1;   // -1: the bench's
    // A connection whose first request is not whole this long after it was accepted is dropped.
    int firstRequestTimeoutMs = 5000;
    // A request frame not whole this long after its first byte drops its client.
    int frameTimeoutMs = 5000;
    // At most this many connections at once; the last `reservedConnections` of them are kept for
    // connections that hold a module channel and for new ones. A new connection that finds the
    // other places held by connections that have not sent a request yet takes the place of the
    // oldest of them; one that finds them held by connections without a module channel takes the
    // place of the one idle the longest; with every place taken, it takes the place of the
    // connection without a channel idle the longest, and with every place holding a module
    // channel it is told that the server is full as soon as it is accepted, and closed.
    int maxConnections = 128;
    int reservedConnections = 8;
};

class Server {
public:
    static constexpr uint32_t VERSION_LOW = 0x000100;  // minor version under the generation byte

    Server(BenchSpec bench, ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool start(std::string* error);
    void stop();
    uint16_t port() const { return port_; }

    std::shared_ptr<SimContext> context() const { return context_; }
    // The module in a slot, or null.
    std::shared_ptr<SimModule> module(const std::string& crateSerial, int slot) const;
    // The module in a slot as its model's class (tests), or null.
    template <class Model>
    std::shared_ptr<Model> moduleAs(const std::string& crateSerial, int slot) const {
        return std::dynamic_pointer_cast<Model>(module(crateSerial, slot));
    }
    // Voltage at the GS-08 voltmeter probe (volts), when the probe is on a module.
    std::optional<double> probeVolts() const;

    // Executes one admin command line (see README); returns the reply text, *ok = accepted.
    std::string admin(const std::string& command, bool* ok, ClientConn* issuer = nullptr);
    // Hook run by the "source gs08" admin command (set by the GS-08 wiring).
    void setGs08SourceFactory(std::function<std::shared_ptr<InputSource>()> factory);
    // Handler of the "gs08 ..." admin commands (set by the GS-08 wiring): gets the words after
    // "gs08", returns the reply text and sets *ok.
    using Gs08Admin = std::function<std::string(const std::vector<std::string>&, bool*)>;
    void setGs08Admin(Gs08Admin handler);

    // ---- used by the connections ----
    struct Crate {
        CrateSpec desc;
        std::string firmware;  // may be changed by the admin command
        std::map<int, std::shared_ptr<SimModule>> modules;
    };
    int generation() const { return generation_.load(); }
    int firstRequestTimeoutMs() const { return options_.firstRequestTimeoutMs; }
    int frameTimeoutMs() const { return options_.frameTimeoutMs; }
    bool muted() const { return mute_.load(); }
    bool takeRefuseOpen() { return SimContext::takeOne(refuseOpen_); }
    bool takeFailCrateList() { return SimContext::takeOne(failCrateList_); }
    bool takeEmptyCrateList() { return SimContext::takeOne(emptyCrateList_); }
    bool takeRefuseModuleList() { return SimContext::takeOne(refuseModuleList_); }
    int findCrate(const std::string& serial) const;  // index or -1
    std::vector<std::string> crateSerials() const;
    bool crateInfo(int index, std::vector<uint8_t>* info64, std::vector<uint8_t>* descr280,
                   std::vector<uint8_t>* ids32) const;
    // Claims the module channel for a connection; 0, -8 (no module) or -10 (in use). A channel
    // whose connection is going away is waited for (briefly), so an open right after a dropped
    // connection finds it free.
    int claimModule(int crate, int slot, ClientConn* conn, std::shared_ptr<SimModule>* module);
    void releaseModule(int crate, int slot, ClientConn* conn);

private:
    struct AdminCommand;
    // The server's own admin commands (admin_commands.cpp).
    static const std::vector<AdminCommand>& adminCommands();
    static AdminCommand countedSwitch(const char* name, const char* usage,
                                      std::atomic<int>& (*counter)(Server&), const char* events);
    std::string adminHelp() const;
    std::vector<std::shared_ptr<SimModule>> allModules() const;
    // `NAME CRATE SLOT ARGS...` of the model in that slot; nullopt when it has no such command.
    std::optional<AdminReply> runModelCommand(const AdminWords& words);
    // "CRATE SLOT" at words[at]: the crate index and slot, or a refusal.
    bool moduleKey(const AdminWords& words, size_t at, std::pair<int, int>* key,
                   std::string* error) const;

    // Builds the modules of the bench (taking their stored state) and opens the listening socket.
    bool buildAndListen(std::string* error);
    void acceptLoop();
    // Makes room for a connection just accepted; false when every place holds a module channel.
    // m_ held.
    bool makeRoomLocked();
    // Joins the flood threads that have ended (all of them, waiting, with `all`).
    void reapFloods(bool all);
    // The open connection that owns a module channel, or null.
    std::shared_ptr<ClientConn> channelOwner(const std::pair<int, int>& key) const;

    BenchSpec bench_;
    ServerOptions options_;
    std::shared_ptr<SimContext> context_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::thread acceptThread_;
    std::atomic<bool> running_{false};
    std::atomic<int> generation_{2};
    std::atomic<bool> mute_{false};
    std::atomic<int> refuseOpen_{0};
    std::atomic<int> failCrateList_{0};     // crate list requests answer -13
    std::atomic<int> emptyCrateList_{0};    // crate list requests find no crate
    std::atomic<int> refuseModuleList_{0};  // module list requests answer -10

    mutable std::mutex m_;
    std::vector<Crate> crates_;
    std::map<std::pair<int, int>, ClientConn*> owners_;  // (crate, slot) -> connection
    std::set<std::shared_ptr<ClientConn>> conns_;
    std::optional<std::pair<int, int>> probe_;
    std::shared_ptr<FixedSource> fixedSource_;
    std::function<std::shared_ptr<InputSource>()> gs08Factory_;
    Gs08Admin gs08Admin_;
    struct FloodThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<FloodThread> floods_;
    std::condition_variable released_;  // a module channel was released
    bool stateDirIsDefault_;
    std::unique_ptr<StateDirLock> stateLock_;  // held while running
};

}  // namespace qmbd
