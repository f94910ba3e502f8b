// The state directory: where it is by default, how it is made ready, and the lock that keeps a
// second qmbd off a directory one is already using.
#pragma once

#include <string>

namespace qmbd {

// $XDG_RUNTIME_DIR/qmbd, else qmbd-<uid> in $TMPDIR (or /tmp).
std::string defaultStateDir();

// Creates the directory (and its parents) when missing. The default outside $XDG_RUNTIME_DIR
// lies in a place every user can write to: it is created with mode 0700 and refused when it is
// a symbolic link or belongs to another user, so no one else can read or plant module state. A
// directory given (not the default) is created with mode 0700 too (its parents 0755) and refused
// when it belongs to another user.
bool prepareStateDir(const std::string& path, bool isDefault, std::string* error);

class StateDirLock {
public:
    StateDirLock() = default;
    ~StateDirLock() { release(); }
    StateDirLock(const StateDirLock&) = delete;
    StateDirLock& operator=(const StateDirLock&) = delete;

    // Takes the lock file "qmbd.lock" of the directory; false with a message naming the
    // directory when another qmbd holds it.
    bool acquire(const std::string& dir, std::string* error);
    void release();

private:
    int fd_ = -1;
};

}  // namespace qmbd
