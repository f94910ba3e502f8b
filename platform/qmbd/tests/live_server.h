// An in-process qmbd on an ephemeral loopback port with its own state directory, for tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/testing/scratch_dir.h"
#include "qmbapi.h"
#include "qmbd/bench.h"
#include "qmbd/server.h"

namespace qmbtest {

class LiveServer {
public:
    // An empty stateDir uses the scratch directory; dir_ is declared before stateDir_, so it
    // already exists when this initializer reads dir_.path(). The server is started before the
    // constructor returns.
    explicit LiveServer(qmbd::BenchSpec bench = qmbd::defaultBench(), double speed = 1.0,
                        const std::string& stateDir = "")
        : bench_(std::move(bench)),
          speed_(speed),
          stateDir_(stateDir.empty() ? dir_.path() : stateDir) {
        start();
    }
    void start() {
        qmbd::ServerOptions o;
        // Port 0 lets the server choose a free port; port() reports the one it bound, which can
        // change on each start().
        o.port = 0;
        o.stateDir = stateDir_;
        o.speed = speed_;
        server_ = std::make_unique<qmbd::Server>(bench_, o);
        std::string error;
        started_ = server_->start(&error);
        // A failed start is only a non-fatal expectation, so the test goes on and its own checks
        // report the consequences.
        EXPECT_TRUE(started_) << error;
    }
    // Destroys the server; start() must run again before server(), port(), handle() or admin() are
    // used.
    void stop() { server_.reset(); }
    // The old server is gone before the new one starts on the same state directory, on a port
    // chosen anew.
    void restart() {
        stop();
        start();
    }
    qmbd::Server& server() { return *server_; }
    uint16_t port() const { return server_->port(); }
    const std::string& stateDir() const { return stateDir_; }

    // A handle record aimed at this server.
    QMBHANDLE handle(const char* serial = "", uint16_t channel = 0) const {
        QMBHANDLE h;
        std::memset(&h, 0, sizeof h);
        EXPECT_EQ(QMB_Init(&h), 0);
        h.serverAddress = 0x7F000001u;
        h.serverPort = server_->port();
        // Copies at most QMB_SERIAL_SIZE bytes; the memset above leaves the rest zero.
        std::memcpy(h.crateSerial, serial, strnlen(serial, QMB_SERIAL_SIZE));
        h.channel = channel;
        return h;
    }
    // Admin command on a fresh control connection; returns the status.
    int admin(const std::string& command, std::string* replyText = nullptr) {
        // QMB_CONTROL_SERIAL addresses the server's control endpoint rather than a crate.
        QMBHANDLE h = handle(QMB_CONTROL_SERIAL);
        int rc = QMB_Open(&h);
        if (rc != 0) return rc;
        char reply[1024];
        rc = QMB_AdminCommand(&h, command.c_str(), reply, sizeof reply);
        if (replyText) *replyText = reply;
        QMB_Close(&h);
        return rc;
    }

private:
    // Must stay the first member so stateDir_ can be initialised from its path.
    base::testing::ScratchDir dir_;
    qmbd::BenchSpec bench_;
    double speed_;
    std::string stateDir_;
    std::unique_ptr<qmbd::Server> server_;
    bool started_ = false;
};

}  // namespace qmbtest
