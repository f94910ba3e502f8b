// qmbd as a child process, for tests that kill it or check its command line and output.
#pragma once

#include <csignal>  // the signals stop() sends
#include <string>
#include <vector>

#include "base/testing/child_process.h"

namespace qmbtest {

class QmbdProcess : public base::testing::ChildProcess {
public:
    // Starts QMBD_EXE with `args`; stdout and stderr are collected.
    explicit QmbdProcess(const std::vector<std::string>& args) : ChildProcess(QMBD_EXE, args) {}
};

}  // namespace qmbtest
