// A program under test as a child process: started with its arguments, its output collected
// through pipes, stopped by a signal; every wait is bounded. It starts with SIGXFSZ at its
// default, as from a user's shell, though the test process ignores it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "base/deadline.h"

namespace base::testing {

struct ChildOptions {
    // Started with standard input closed, so the first descriptor the program opens is 0.
    bool closeStdin = false;
    // Standard error goes into the stdout pipe, in the order the program wrote both.
    bool stderrToStdout = false;
};

class ChildProcess {
public:
    ChildProcess(const std::string& executable, const std::vector<std::string>& args,
                 ChildOptions options = {});
    ~ChildProcess();  // a child still running is killed
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }  // -1 when it could not start, or once it has ended

    // Reads stdout until a line starts with `prefix` (returns the rest of it) or the time is up
    // ("" then).
    std::string waitForLine(const std::string& prefix, int timeoutMs = 10000);
    // Reads stdout until it holds `text`; false when the time is up first.
    bool waitForText(const std::string& text, int timeoutMs);
    // Waits until the program handles `sig` itself (its handler is installed, as /proc says);
    // false when it has not within timeoutMs or has ended.
    bool waitForSignalHandler(int sig, int timeoutMs);
    // Sends `sig` and waits for the exit; the exit status, -1 for a death by a signal, -2 when
    // it has not ended in time.
    int stop(int sig, int timeoutMs = 10000);
    int waitExit(int timeoutMs = 10000);
    // Everything written to stdout (stderr) until the pipe closes or the time is up.
    std::string stdoutText(int timeoutMs = 5000);
    std::string stderrText(int timeoutMs = 5000);

private:
    static bool readSome(int fd, std::string* into, const base::Deadline& deadline);

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    std::string stdout_, stderr_;
    std::size_t scanned_ = 0;
};

}  // namespace base::testing
