// The child process that runs a reader: its answer arrives whole, and its crash or hang ends as
// a result of the caller's, never as the caller's own.
#include "isolated_run.h"

#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include <unistd.h>

#include <gtest/gtest.h>

namespace workbook {
namespace {

using namespace std::chrono_literals;

TEST(IsolatedRun, AnswerLargerThanAPipeBufferArrivesWhole) {
    const std::string big(3 << 20, 'x');
    const IsolatedOutcome outcome = runIsolated([&big] { return big + "end"; }, 10s);
    ASSERT_EQ(outcome.end, IsolatedEnd::Finished);
    EXPECT_EQ(outcome.bytes.size(), big.size() + 3);
    EXPECT_EQ(outcome.bytes.substr(big.size()), "end");
}

TEST(IsolatedRun, FailuresOfTheChildEndItsWorkWithoutAnAnswer) {
    struct Case {
        const char *name;
        std::function<std::string()> work;
        IsolatedEnd end;
    };
    const Case cases[] = {
        {"a segmentation fault",
         []() -> std::string {
             std::raise(SIGSEGV);
             return "never";
         },
         IsolatedEnd::Crashed},
        {"an abort", []() -> std::string { std::abort(); }, IsolatedEnd::Crashed},
        {"an exception", []() -> std::string { throw std::runtime_error("x"); },
         IsolatedEnd::Crashed},
        {"a loop that never ends",
         []() -> std::string {
             for (;;) ::pause();
         },
         IsolatedEnd::TimedOut},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const IsolatedOutcome outcome = runIsolated(c.work, 300ms);
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_TRUE(outcome.bytes.empty());
    }
}

}  // namespace
}  // namespace workbook
