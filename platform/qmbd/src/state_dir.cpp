#include "state_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file_util.h"

namespace qmbd {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The default in a directory every user can write to, such as /tmp.
bool prepareSharedPlace(const std::string& path, std::string* error) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        *error = "cannot examine " + path + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        *error = path + " is a symbolic link; remove it, or give --state-dir";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = path + " is not a directory; remove it, or give --state-dir";
        return false;
    }
    if (st.st_uid != ::getuid()) {
        *error = path + " belongs to another user; give --state-dir";
        return false;
    }
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0) {
        *error = "cannot make " + path + " private: " + std::strerror(errno);
        return false;
    }
    return true;
}

// Anyone but the user may plant or replace module state in it: every user, or a group that is
// not the user's own.
bool writableByOthers(const struct stat& st) {
    return (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != ::getgid());
}

// A directory given on the command line: its parents are made as for any path, the directory
// itself private to the user, as the default is. It may be reached through a link the user made,
// but it must be the user's own, so no one else can read or plant module state in it.
bool prepareGivenPlace(const std::string& path, std::string* error) {
    const size_t cut = path.find_last_not_of('/');
    const size_t slash = cut == std::string::npos ? std::string::npos : path.rfind('/', cut);
    if (slash != std::string::npos && slash > 0 && !makeDirectories(path.substr(0, slash), error))
        return false;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        *error = "cannot examine " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = path + " is not a directory";
        return false;
    }
    if (st.st_uid != ::getuid()) {
        *error = path + " belongs to another user";
        return false;
    }
    // Refused, not made private: its mode may be someone's choice for other files in it.
    if (writableByOthers(st)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        *error = path + " may be written by other users (mode " + mode +
                 "); make it private (chmod go-w), or give another --state-dir";
        return false;
    }
    return true;
}

}  // namespace

std::string defaultStateDir() {
    // Per user, so two users of one machine never share module EEPROMs; tests pass their own.
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    if (!runtime.empty()) return runtime + "/qmbd";
    const std::string tmp = environment("TMPDIR");
    return (tmp.empty() ? std::string("/tmp") : tmp) + "/qmbd-" + std::to_string(::getuid());
}

bool prepareStateDir(const std::string& path, bool isDefault, std::string* error) {
    if (isDefault && environment("XDG_RUNTIME_DIR").empty()) return prepareSharedPlace(path, error);
    if (!isDefault) return prepareGivenPlace(path, error);
    if (!makeDirectories(path, error)) return false;
    // $XDG_RUNTIME_DIR is private to its user already; the directory in it is made private too.
    if (isDefault && ::chmod(path.c_str(), 0700) != 0) {
        *error = "cannot make " + path + " private: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool StateDirLock::acquire(const std::string& dir, std::string* error) {
    release();
    const std::string path = dir + "/qmbd.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        *error = e == EWOULDBLOCK ? "another qmbd is running on the state directory " + dir +
                                        "; stop it first, or give this one a --state-dir of its own"
                                  : "cannot lock " + path + ": " + std::strerror(e);
        return false;
    }
    fd_ = fd;
    return true;
}

void StateDirLock::release() {
    if (fd_ < 0) return;
    ::close(fd_);  // closing the descriptor drops the lock
    fd_ = -1;
}

}  // namespace qmbd
