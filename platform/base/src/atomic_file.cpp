/*
 * Replaces a file's content in one step. create opens a new temporary beside the destination named
 * ".<name>.<pid>-<8 hex digits>.tmp", write appends to it, and commit closes, flushes and renames
 * it over the destination, then flushes the directory. Until commit renames it, the destination
 * keeps its old content. A failed step, or destruction without a commit, unlinks the temporary.
 * create first calls removeStaleTemporaries, which deletes temporaries left by writers that no
 * longer run. replaceSymlink swaps a symbolic link through the same kind of rename.
 */
#include "base/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace base {

namespace {

// Only a name that already exists (EEXIST) leads to another random try; any other open error ends
// create at once.
constexpr int kCreateAttempts = 16;
constexpr const char kTemporarySuffix[] = ".tmp";

// Gives the directory for sibling names: "a/b.cfg" gives "a", "/b.cfg" gives "/", and a bare
// "b.cfg" gives ".".
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".<name>." : what every temporary of `destination` starts with.
std::string temporaryPrefix(const std::string& destination) {
    return "." + nameOf(destination) + ".";
}

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

std::string systemError(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// errno is saved across close, so the caller's message reports the reason fsync failed rather than
// anything close set.
bool syncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    return synced;
}

// The writer's process id in a temporary's name ".<name>.<pid>-<random>.tmp", or 0 when the
// entry is not one of ours.
long writerOf(const std::string& entry, const std::string& prefix) {
    // With prefix ".cfg.", the entry ".cfg.1234-0a1b2c3d.tmp" leaves the middle "1234-0a1b2c3d",
    // with the dash at 4 and 4 + 9 = 13 characters, so 1234 is returned. An empty pid or a random
    // part that is not exactly 8 hex digits gives 0.
    const std::size_t suffixLength = sizeof kTemporarySuffix - 1;
    if (entry.size() <= prefix.size() + suffixLength) return 0;
    if (entry.compare(0, prefix.size(), prefix) != 0) return 0;
    if (entry.compare(entry.size() - suffixLength, suffixLength, kTemporarySuffix) != 0) return 0;
    const std::string middle =
        entry.substr(prefix.size(), entry.size() - prefix.size() - suffixLength);
    const std::size_t dash = middle.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 9 != middle.size()) return 0;
    long pid = 0;
    for (std::size_t i = 0; i < dash; ++i) {
        // Refusing to go on once pid passes 100000000 keeps a long run of digits from overflowing
        // the long.
        if (middle[i] < '0' || middle[i] > '9' || pid > 100000000) return 0;
        pid = pid * 10 + (middle[i] - '0');
    }
    for (std::size_t i = dash + 1; i < middle.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(middle[i]))) return 0;
    }
    return pid;
}

// Signal 0 only probes. A process that exists but cannot be signalled (EPERM) counts as alive, so
// its temporary stays.
bool processGone(long pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

}  // namespace

AtomicFile::AtomicFile(std::string destination) : destination_(std::move(destination)) {}

AtomicFile::~AtomicFile() {
    if (!committed_) discard();
}

void AtomicFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool AtomicFile::create(std::string* error) {
    // A second create drops the temporary of the first, so each object holds at most one.
    discard();
    committed_ = false;
    if (destination_.empty() || destination_.back() == '/') {
        setError(error, "no file name given");
        return false;
    }
    removeStaleTemporaries(destination_);
    std::random_device entropy;
    std::mt19937 generator(entropy());
    const std::string prefix = directoryOf(destination_) + "/" + temporaryPrefix(destination_) +
                               std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        char random[16];
        // mt19937 yields 32-bit values, so "%08x" always gives the 8 hex digits that writerOf
        // requires.
        std::snprintf(random, sizeof random, "%08x", static_cast<unsigned>(generator()));
        const std::string candidate = prefix + random + kTemporarySuffix;
        const int fd =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            temporary_ = candidate;
            return true;
        }
        if (errno != EEXIST) {
            setError(error, systemError("cannot create a temporary file for", destination_));
            return false;
        }
    }
    setError(error, "cannot find a free temporary name in " + directoryOf(destination_));
    return false;
}

bool AtomicFile::write(const void* data, std::size_t size, std::string* error) {
    if (fd_ < 0) {
        setError(error, "no temporary open for " + destination_);
        return false;
    }
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that reports 0 bytes is treated as a full disk, so the message still carries
            // a reason.
            if (n == 0) errno = ENOSPC;
            setError(error, systemError("cannot write", temporary_));
            // Once the temporary is gone, later writes fail with "no temporary open" and commit
            // fails with "nothing to store".
            discard();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicFile::commit(std::string* error) {
    if (temporary_.empty()) {
        setError(error, "nothing to store in " + destination_);
        return false;
    }
    // Flushing through a fresh descriptor also covers bytes written by a writer that opened the
    // temporary by name.
    if (fd_ >= 0) {
        const int fd = fd_;
        // fd_ is cleared before close so that discard can never close the same descriptor twice. A
        // close error fails the commit because it can carry a write error.
        fd_ = -1;
        if (::close(fd) != 0) {
            setError(error, systemError("cannot write", temporary_));
            discard();
            return false;
        }
    }
    if (!syncPath(temporary_, O_NOFOLLOW)) {
        setError(error, systemError("cannot flush", temporary_));
        discard();
        return false;
    }
    // The rename replaces the destination in one step, so a reader sees either the whole old file
    // or the whole new one.
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) {
        setError(error, systemError("cannot store", destination_));
        discard();
        return false;
    }
    committed_ = true;
    // Cleared so that neither the destructor nor discard unlinks what is now the destination.
    temporary_.clear();
    // The new name reaches the disk with its directory: until then a crash could bring the old
    // file back, so a failure here is reported although the new content is in place.
    if (!syncPath(directoryOf(destination_), O_DIRECTORY)) {
        setError(error, systemError("stored, but cannot flush the directory of", destination_));
        return false;
    }
    return true;
}

bool writeFileAtomically(const std::string& path, const void* data, std::size_t size,
                         std::string* error) {
    AtomicFile file(path);
    return file.create(error) && file.write(data, size, error) && file.commit(error);
}

int removeStaleTemporaries(const std::string& destination) {
    const std::string directory = directoryOf(destination);
    const std::string prefix = temporaryPrefix(destination);
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return 0;
    int removed = 0;
    // Entries that do not parse as this destination's temporaries, or whose writer still runs, are
    // left alone. A failed unlink is not counted.
    while (const dirent* entry = ::readdir(dir)) {
        const long pid = writerOf(entry->d_name, prefix);
        if (pid <= 0 || !processGone(pid)) continue;
        if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool replaceSymlink(const std::string& path, const std::string& target, std::string* error) {
    // The ".link" ending is not accepted by writerOf, so removeStaleTemporaries never deletes this
    // name. The unlink clears a leftover from an earlier call under the same process id.
    const std::string temporary =
        directoryOf(path) + "/" + temporaryPrefix(path) + std::to_string(::getpid()) + ".link";
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0 ||
        ::rename(temporary.c_str(), path.c_str()) != 0) {
        // errno still comes from symlink or rename here, because the cleanup unlink runs after the
        // message is built.
        setError(error, "cannot link " + path + ": " + std::strerror(errno));
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace base
