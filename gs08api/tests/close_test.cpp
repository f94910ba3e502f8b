// A close gives back only what its own context opened: a never-opened context must not close
// a descriptor of the process, standard input least of all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "gs08api.h"

namespace {

// The inode behind a descriptor, 0 when the descriptor is closed.
ino_t InodeOf(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

// Puts a pipe's read end on descriptor 0 for the test and gives the original back after it.
class StandardInput : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = ::dup(0);  // -1 when the test runs with stdin closed: restored as closed
        ASSERT_EQ(::pipe(pipe_), 0);
        ASSERT_EQ(::dup2(pipe_[0], 0), 0);
    }
    void TearDown() override {
        if (saved_ >= 0) {
            ::dup2(saved_, 0);
            ::close(saved_);
        } else {
            ::close(0);
        }
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
    int saved_ = -1;
    int pipe_[2] = {-1, -1};
};

}  // namespace

TEST_F(StandardInput, CloseOfANeverOpenedContextLeavesTheDescriptorsAlone) {
    const ino_t stdinInode = InodeOf(0);
    ASSERT_NE(stdinInode, 0u);
    struct Case {
        const char* what;
        int handle;
    } cases[] = {
        {"zero-filled, as a global before GS08Init", 0},
        {"pointing at a descriptor it did not open", pipe_[1]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GS08Context ctx;
        std::memset(&ctx, 0, sizeof ctx);
        ctx.handle = c.handle;
        EXPECT_EQ(GS08Close(&ctx), 0);
        EXPECT_EQ(+ctx.handle, -1);
        EXPECT_EQ(InodeOf(0), stdinInode);
        EXPECT_NE(::fcntl(pipe_[1], F_GETFD), -1);
    }
}
