#include "base/testing/file_size_limit.h"

#include <gtest/gtest.h>

#include "base/file_size_signal.h"

namespace base::testing {

FileSizeLimit::FileSizeLimit(std::size_t bytes) {
    // Else this process would end at the first write beyond the limit.
    EXPECT_TRUE(base::fileSizeSignalIgnored())
        << "SIGXFSZ is not ignored: does the test link base?";
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0);
    rlimit limit = saved_;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
}

FileSizeLimit::~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

}  // namespace base::testing
