// Runs a piece of work in a child process, so that a library which crashes or loops on hostile
// input takes only the child down. The work answers with bytes; the caller gets them when the
// child ends normally within the time allowed.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace workbook {

enum class IsolatedEnd {
    Finished,     // the work returned; bytes holds its answer
    Crashed,      // the child died on a signal or an uncaught exception
    TimedOut,     // the child was killed at the time limit
    CannotStart,  // no pipe or no child process
};

struct IsolatedOutcome {
    IsolatedEnd end = IsolatedEnd::CannotStart;
    std::string bytes;
};

// The work runs in a forked copy of this process and must call nothing that needs another
// thread of it. Its answer is read as it is written, so it may be of any size.
IsolatedOutcome runIsolated(const std::function<std::string()> &work,
                            std::chrono::milliseconds limit);

}  // namespace workbook
