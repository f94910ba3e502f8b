// A full disk for the tests that need one, without root or a file system of their own: while
// the object lives, no regular file of this process (or of a child it starts) grows beyond
// `bytes`; the write that would fails with EFBIG as on a full disk, instead of raising SIGXFSZ.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstddef>

namespace base::testing {

class FileSizeLimit {
public:
    explicit FileSizeLimit(std::size_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    struct sigaction savedAction_ {};
};

}  // namespace base::testing
