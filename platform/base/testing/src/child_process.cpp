/*
 * Runs a program under test through fork and execv. Its stdout, and unless merged its stderr,
 * comes back through close-on-exec pipes into buffers that grow across calls. Every read goes
 * through readSome, which polls against the calling method's single deadline, so no wait outlasts
 * its time-out. pid_ becomes -1 once the child is reaped. After that, stop and waitExit return -2
 * and the destructor kills nothing.
 */
#include "base/testing/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace base::testing {

ChildProcess::ChildProcess(const std::string& executable, const std::vector<std::string>& args,
                           ChildOptions options) {
    // err stays {-1, -1} when stderr is merged, so err_ is -1 and stderrText returns its empty
    // buffer at once.
    int out[2], err[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    if (!options.stderrToStdout && ::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    std::vector<char*> argv{const_cast<char*>(executable.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec: the test process runs threads.
        if (options.closeStdin) ::close(0);
        // As a user's shell starts a program; this process ignores it (base/file_size_signal.h).
        ::signal(SIGXFSZ, SIG_DFL);
        ::dup2(out[1], 1);
        ::dup2(options.stderrToStdout ? out[1] : err[1], 2);
        ::execv(executable.c_str(), argv.data());
        // Reached only when execv fails, in which case waitExit later returns 127.
        _exit(127);
    }
    ::close(out[1]);
    if (err[1] >= 0) ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
    if (pid_ < 0) pid_ = -1;
}

ChildProcess::~ChildProcess() {
    // A child still running is killed and reaped, so it leaves no zombie behind.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
}

std::string ChildProcess::waitForLine(const std::string& prefix, int timeoutMs) {
    const base::Deadline deadline = base::Deadline::afterMs(timeoutMs);
    for (;;) {
        std::size_t nl;
        // scanned_ marks the first line not yet tested, so each line is tested once across calls.
        // A last line without its newline waits for more output. waitForText, by contrast,
        // searches the whole buffer.
        while ((nl = stdout_.find('\n', scanned_)) != std::string::npos) {
            std::string line = stdout_.substr(scanned_, nl - scanned_);
            scanned_ = nl + 1;
            if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
        }
        if (!readSome(out_, &stdout_, deadline)) return "";
    }
}

bool ChildProcess::waitForText(const std::string& text, int timeoutMs) {
    const base::Deadline deadline = base::Deadline::afterMs(timeoutMs);
    while (stdout_.find(text) == std::string::npos)
        if (!readSome(out_, &stdout_, deadline)) return false;
    return true;
}

bool ChildProcess::waitForSignalHandler(int sig, int timeoutMs) {
    const base::Deadline deadline = base::Deadline::afterMs(timeoutMs);
    while (pid_ > 0) {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("State:\tZ", 0) == 0) return false;  // ended, not yet waited for
            if (line.rfind("SigCgt:", 0) != 0) continue;
            const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
            // SigCgt is a hex mask with signal n at bit n - 1. For example, SIGTERM (15) is bit
            // 14, which is 0x4000.
            if ((caught >> (sig - 1)) & 1ULL) return true;
        }
        if (deadline.expired()) return false;
        ::usleep(10000);
    }
    return false;
}

int ChildProcess::stop(int sig, int timeoutMs) {
    if (pid_ <= 0) return -2;
    ::kill(pid_, sig);
    return waitExit(timeoutMs);
}

int ChildProcess::waitExit(int timeoutMs) {
    const base::Deadline deadline = base::Deadline::afterMs(timeoutMs);
    while (pid_ > 0) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // A death by a signal gives -1. Clearing pid_ stops the destructor from signalling an
            // id already reaped.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (deadline.expired()) return -2;
        ::usleep(10000);
    }
    return -2;
}

std::string ChildProcess::stdoutText(int timeoutMs) {
    const base::Deadline deadline = base::Deadline::afterMs(timeoutMs);
    while (readSome(out_, &stdout_, deadline)) {
    }
    return stdout_;
}

std::string ChildProcess::stderrText(int timeoutMs) {
    const base::Deadline deadline = base::Deadline::afterMs(timeoutMs);
    while (readSome(err_, &stderr_, deadline)) {
    }
    return stderr_;
}

bool ChildProcess::readSome(int fd, std::string* into, const base::Deadline& deadline) {
    // A child that never stops writing must not hold the reader past its deadline.
    if (fd < 0 || deadline.expired()) return false;
    pollfd p{fd, POLLIN, 0};
    // remainingMs rounds up, so poll never gives up before the deadline. A time-out, end of file
    // and a read error all return false, which ends the callers' loops.
    if (::poll(&p, 1, deadline.remainingMs()) <= 0) return false;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    into->append(buf, static_cast<std::size_t>(n));
    return true;
}

}  // namespace base::testing
