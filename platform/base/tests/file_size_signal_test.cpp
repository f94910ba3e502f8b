// A write beyond the file-size limit fails with EFBIG and is reported, instead of SIGXFSZ ending
// the program: in this process, and in a program started with the signal at its default, as a
// user's shell starts it.
#include "base/file_size_signal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "base/atomic_file.h"
#include "base/testing/child_process.h"
#include "base/testing/file_size_limit.h"
#include "base/testing/scratch_dir.h"

namespace {

TEST(FileSizeSignal, AWriteBeyondTheLimitFailsAndIsReported) {
    struct Case {
        const char* what;
        bool inChild;
        std::size_t bytes;  // to write under a limit of 100
        bool written;
    } cases[] = {
        {"in this process, beyond the limit", false, 1000, false},
        {"in this process, within it", false, 10, true},
        {"in a program, beyond the limit", true, 1000, false},
        {"in a program, within it", true, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        base::testing::ScratchDir dir;
        const std::string path = dir.file("data");
        std::string said;
        {
            base::testing::FileSizeLimit full(100);
            if (c.inChild) {
                base::testing::ChildProcess probe(FILE_WRITE_PROBE,
                                                  {path, std::to_string(c.bytes)});
                EXPECT_EQ(probe.waitExit(), 0) << "ended by a signal, or not at all";
                said = probe.stdoutText();
            } else {
                const std::string data(c.bytes, 'x');
                std::string error;
                said = base::writeFileAtomically(path, data.data(), data.size(), &error)
                           ? "written\n"
                           : "not written: " + error + "\n";
            }
        }
        if (c.written) {
            EXPECT_EQ(said, "written\n");
            EXPECT_EQ(base::testing::readFileText(path), std::string(c.bytes, 'x'));
        } else {
            EXPECT_EQ(said.rfind("not written: ", 0), 0u) << said;
            EXPECT_NE(said.find(dir.path()), std::string::npos) << said;
            EXPECT_NE(said.find("File too large"), std::string::npos) << said;
            EXPECT_EQ(dir.entries(), std::vector<std::string>{}) << "a temporary was left";
        }
    }
}

// The child of a test starts as from a shell, with SIGXFSZ at its default, though the test
// process ignores it: whether a program survives the limit is the program's own doing.
TEST(FileSizeSignal, ATestsChildStartsWithTheSignalAtItsDefault) {
    EXPECT_TRUE(base::fileSizeSignalIgnored());
    base::testing::ChildProcess shell("/bin/sh", {"-c", "grep '^SigIgn:' /proc/self/status"});
    EXPECT_EQ(shell.waitExit(), 0);
    const std::string line = shell.stdoutText();
    ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
    const unsigned long long ignored = std::strtoull(line.c_str() + 7, nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << line;
}

}  // namespace
