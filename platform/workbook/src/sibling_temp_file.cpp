/*
 * Creates a uniquely named empty file beside a destination path; on commit it flushes that file
 * and renames it over the destination. Callers fill the file through path() between create and
 * commit. Until a commit's rename succeeds, the destructor tries to remove the temporary, so a
 * failure at any step leaves the destination as it was.
 */
#include "sibling_temp_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace workbook {

namespace {

constexpr int kCreateAttempts = 16;

// For a/b.xlsx this gives a, for b.xlsx the current directory, and for /b.xlsx the root.
std::string directoryOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads errno, so it must be called straight after the call that failed.
std::string systemError(const char *what, const std::string &path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

bool syncPath(const std::string &path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

SiblingTempFile::SiblingTempFile(std::string destination) : destination_(std::move(destination)) {}

SiblingTempFile::~SiblingTempFile() {
    if (!path_.empty() && !committed_) ::unlink(path_.c_str());
}

bool SiblingTempFile::create(std::string &error) {
    // A trailing slash leaves no base name to build the temporary's name from.
    if (destination_.empty() || destination_.back() == '/') {
        error = "no file name given";
        return false;
    }
    std::random_device entropy;
    std::mt19937 generator(entropy());
    // For a/b.xlsx the candidates look like a/.b.xlsx.1a2b3c4d.tmp, hidden and in the same
    // directory, so the rename stays on one file system.
    const std::string prefix = directoryOf(destination_) + "/." + baseNameOf(destination_) + ".";
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(generator()));
        const std::string candidate = prefix + suffix + ".tmp";
        // O_EXCL: never reuse (and later rename) a file someone else made.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            path_ = candidate;
            return true;
        }
        // Only a name clash is worth another try; any other error, such as a missing or unwritable
        // directory, ends the attempt at once.
        if (errno != EEXIST) {
            error = systemError("cannot create a file in", directoryOf(destination_));
            return false;
        }
    }
    error = "cannot find a free temporary name in " + directoryOf(destination_);
    return false;
}

bool SiblingTempFile::commit(std::string &error) {
    if (path_.empty()) {
        error = "nothing to store";
        return false;
    }
    // The temporary is reopened by path because create kept no descriptor.
    if (!syncPath(path_, O_RDONLY)) {
        error = systemError("cannot flush", path_);
        return false;
    }
    // If the rename fails, committed_ stays false and the destructor removes the temporary.
    if (::rename(path_.c_str(), destination_.c_str()) != 0) {
        error = systemError("cannot store", destination_);
        return false;
    }
    // Set right after the rename, so from here on the destructor leaves path_ alone.
    committed_ = true;
    // The rename itself reaches the disk with the directory; a failure here
    // leaves a complete file in place, so it is not reported.
    syncPath(directoryOf(destination_), O_RDONLY | O_DIRECTORY);
    return true;
}

}  // namespace workbook
