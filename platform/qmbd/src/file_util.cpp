/*
 * Reads whole regular files under a size bound and creates chains of directories. The reader first
 * opens the file, then checks the opened descriptor's type and size, and only then reads, so the
 * checks and the read see the same file. Every refusal leaves the output empty and writes its
 * reason when an error string is given.
 */
#include "file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qmbd {

FileRead readRegularFile(const std::string& path, size_t maxBytes, bool noFollow,
                         std::vector<uint8_t>* out, std::string* error) {
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        const int e = errno;
        // A missing file is not an error: no message is written, and the caller can tell it apart
        // from a refusal.
        if (e == ENOENT) return FileRead::Missing;
        if (error)
            *error = noFollow && e == ELOOP ? path + " is a symbolic link"
                                            : "cannot read " + path + ": " + std::strerror(e);
        return FileRead::Refused;
    }
    struct stat st;
    std::string why;
    if (::fstat(fd, &st) != 0)
        why = "cannot read " + path + ": " + std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        why = path + " is not a regular file";
    else if (static_cast<uint64_t>(st.st_size) > maxBytes)
        why = path + " is larger than " + std::to_string(maxBytes) + " bytes";
    out->clear();
    // One byte more than allowed tells a file that grew while it was read.
    uint8_t buf[64 * 1024];
    // The loop runs only when every check passed, and it stops at end of file or at the first
    // failure.
    while (why.empty()) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = "cannot read " + path + ": " + std::strerror(errno);
        } else if (n == 0) {
            break;
        } else if (out->size() + static_cast<size_t>(n) > maxBytes) {
            why = path + " is larger than " + std::to_string(maxBytes) + " bytes";
        } else {
            out->insert(out->end(), buf, buf + n);
        }
    }
    ::close(fd);
    if (why.empty()) return FileRead::Read;
    out->clear();
    if (error) *error = why;
    return FileRead::Refused;
}

bool makeDirectories(const std::string& path, std::string* error) {
    if (path.empty()) {
        if (error) *error = "empty directory name";
        return false;
    }
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Each slash after the first character ends a prefix: "a/b/c" tries "a", then "a/b", then
        // "a/b/c" once find returns npos. A prefix that already exists is passed over.
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
            if (error) *error = "cannot create " + partial + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat st;
    // Catches a path that already existed as a file, which mkdir's EEXIST would otherwise hide.
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (error) *error = path + " is not a directory";
        return false;
    }
    return true;
}

}  // namespace qmbd
