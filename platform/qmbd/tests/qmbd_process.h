// qmbd as a child process, for tests that kill it or check its command line and output.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/deadline.h"

namespace qmbtest {

class QmbdProcess {
public:
    // Starts QMBD_EXE with `args`; stdout and stderr are collected.
    explicit QmbdProcess(const std::vector<std::string>& args) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        if (::pipe2(err, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return;
        }
        std::vector<char*> argv{const_cast<char*>(QMBD_EXE)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::execv(QMBD_EXE, argv.data());
            _exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~QmbdProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
    }

    // Reads stdout until a line starts with `prefix` (returns the rest of it) or the time is up.
    std::string waitForLine(const std::string& prefix, int timeoutMs = 10000) {
        const base::Deadline deadline = base::Deadline::afterMs(timeoutMs);
        for (;;) {
            size_t nl;
            while ((nl = stdout_.find('\n', scanned_)) != std::string::npos) {
                std::string line = stdout_.substr(scanned_, nl - scanned_);
                scanned_ = nl + 1;
                if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
            }
            if (!readSome(out_, &stdout_, deadline)) return "";
        }
    }

    // Sends `sig` and waits for the exit; the exit status, -1 for a signal death, -2 on time-out.
    int stop(int sig, int timeoutMs = 10000) {
        if (pid_ <= 0) return -2;
        ::kill(pid_, sig);
        return waitExit(timeoutMs);
    }
    int waitExit(int timeoutMs = 10000) {
        const base::Deadline deadline = base::Deadline::afterMs(timeoutMs);
        while (pid_ > 0) {
            int status = 0;
            pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (deadline.expired()) return -2;
            ::usleep(10000);
        }
        return -2;
    }
    // Everything written to stderr until it closes or the time is up.
    std::string stderrText(int timeoutMs = 5000) {
        const base::Deadline deadline = base::Deadline::afterMs(timeoutMs);
        while (readSome(err_, &stderr_, deadline)) {
        }
        return stderr_;
    }
    // Everything written to stdout until it closes or the time is up.
    std::string stdoutText(int timeoutMs = 5000) {
        const base::Deadline deadline = base::Deadline::afterMs(timeoutMs);
        while (readSome(out_, &stdout_, deadline)) {
        }
        return stdout_;
    }
    pid_t pid() const { return pid_; }

private:
    static bool readSome(int fd, std::string* into, const base::Deadline& deadline) {
        if (fd < 0 || deadline.expired()) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, deadline.remainingMs()) <= 0) return false;
        char buf[512];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        into->append(buf, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    std::string stdout_, stderr_;
    size_t scanned_ = 0;
};

}  // namespace qmbtest
