/*
 * Manages the GS-08 link. create places a link only where nothing exists yet or where a stale link
 * stands, and it records the path and target. remove checks that record before it unlinks
 * anything.
 */
#include "gs08_link.h"

#include "base/atomic_file.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qmbd {

namespace {

bool readLink(const std::string& path, std::string* target) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    // A result that fills the whole buffer may have been cut short, so it counts as unreadable.
    if (n < 0 || static_cast<size_t>(n) >= sizeof buf) return false;
    target->assign(buf, static_cast<size_t>(n));
    return true;
}

// A link whose target no longer exists: what a killed qmbd leaves behind.
bool isStaleLink(const std::string& path) {
    struct stat through;
    // stat follows the link, so ENOENT means its target is gone; any other failure does not count
    // as stale.
    return ::stat(path.c_str(), &through) != 0 && errno == ENOENT;
}

}  // namespace

bool Gs08Link::create(const std::string& path, const std::string& target, std::string* error) {
    // Any link this object made earlier is let go first, so one object holds at most one link.
    remove();
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        if (::symlink(target.c_str(), path.c_str()) != 0) {
            *error = "cannot link " + path + ": " + std::strerror(errno);
            return false;
        }
    } else if (S_ISLNK(st.st_mode) && isStaleLink(path)) {
        // Replaced in one step, so a program looking for the link never finds it missing.
        if (!base::replaceSymlink(path, target, error)) return false;
    } else {
        *error =
            path + " already exists" +
            (S_ISLNK(st.st_mode)
                 ? " and leads to a device (another bench's GS-08?); remove it if no qmbd uses it"
                 : " and is not a link; give another --gs08-link");
        return false;
    }
    path_ = path;
    target_ = target;
    return true;
}

void Gs08Link::remove() {
    if (path_.empty()) return;
    std::string now;
    // The link is unlinked only when it still leads to the target recorded here; otherwise only
    // the record is dropped.
    if (readLink(path_, &now) && now == target_) ::unlink(path_.c_str());
    path_.clear();
    target_.clear();
}

}  // namespace qmbd
