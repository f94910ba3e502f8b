/*
 * Reads the first bytes of a regular file without ever blocking. The open is non-blocking, fstat
 * then refuses anything that is not a regular file, and the read loop stops at the requested size,
 * at end of file or on an error.
 */
#include "base/file_head.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace base {

namespace {

bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

bool readFileHead(const std::string& path, std::size_t size, FileHead* head, std::string* error) {
    *head = FileHead{};
    // Without O_NONBLOCK the open of a FIFO waits for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        head->missing = errno == ENOENT;
        return fail(error, path + ": " + std::strerror(errno));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(error, path + ": not a regular file");
    }
    head->bytes.resize(size);
    std::size_t got = 0;
    bool failed = false;
    while (got < size) {
        const ssize_t n = ::read(fd, head->bytes.data() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        failed = n < 0;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    char extra;
    // One extra byte decides `longer`, and only after a full read. With size 4, a 4-byte file
    // yields 0 more bytes (false), while a 5-byte file yields 1 (true).
    head->longer = !failed && got == size && ::read(fd, &extra, 1) == 1;
    ::close(fd);
    head->bytes.resize(got);
    if (failed) return fail(error, path + ": read error");
    return true;
}

}  // namespace base
