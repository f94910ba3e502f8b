// A full disk for the tests that need one, without root or a file system of their own: while
// the object lives, no regular file of this process (or of a child it starts) grows beyond
// `bytes`. The write that would fails with EFBIG as on a full disk because every executable that
// links base ignores SIGXFSZ (base/file_size_signal.h); this fixture leaves the signal alone, so a
// program started as a child (with the signal at its default, see child_process.h) survives the
// limit only by its own doing.
#pragma once

#include <sys/resource.h>

#include <csignal>  // SIGXFSZ, for the tests that name it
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
};

}  // namespace base::testing
