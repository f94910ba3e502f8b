#include "isolated_run.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/deadline.h"

namespace workbook {

namespace {

// Set by a sanitizer run-time when one is linked in (weak: absent otherwise).
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

[[noreturn]] void endChildOnFault() { ::_exit(3); }

// A crash in the child is its own business: no handler of the parent (a crash reporter, a
// sanitizer's or a fuzzer's death callback that would write files in its name) runs on its behalf,
// and what the child prints about it is not the user's.
void detachFromParentFaultHandling() {
    for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(sig, SIG_DFL);
    if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(endChildOnFault);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull >= 0) {
        ::dup2(devNull, STDERR_FILENO);
        ::close(devNull);
    }
}

bool writeAll(int fd, const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

[[noreturn]] void runChild(int fd, const std::function<std::string()> &work) {
    detachFromParentFaultHandling();
    int code = 0;
    try {
        code = writeAll(fd, work()) ? 0 : 1;
    } catch (...) {
        code = 2;
    }
    ::_exit(code);
}

// Reads until the child closes its end; false when the deadline passed first.
bool readUntilClosed(int fd, const base::Deadline &deadline, std::string &bytes) {
    char chunk[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, deadline.remainingMs());
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

int waitForChild(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

IsolatedOutcome runIsolated(const std::function<std::string()> &work,
                            std::chrono::milliseconds limit) {
    IsolatedOutcome outcome;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return outcome;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return outcome;
    }
    if (pid == 0) {
        ::close(fds[0]);
        runChild(fds[1], work);
    }
    ::close(fds[1]);
    const base::Deadline deadline = base::Deadline::afterMs(static_cast<long>(limit.count()));
    const bool closed = readUntilClosed(fds[0], deadline, outcome.bytes);
    ::close(fds[0]);
    if (!closed) ::kill(pid, SIGKILL);
    const int status = waitForChild(pid);
    if (!closed) {
        outcome.end = IsolatedEnd::TimedOut;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        outcome.end = IsolatedEnd::Finished;
    } else {
        outcome.end = IsolatedEnd::Crashed;
    }
    if (outcome.end != IsolatedEnd::Finished) outcome.bytes.clear();
    return outcome;
}

}  // namespace workbook
