/*
 * Finds the first free kept name among ".refused" and ".refused.1" up to ".refused.99". The file
 * is hard-linked there, or, when link fails for a reason other than an existing name, renamed
 * there without replacing anything.
 */
#include "base/kept_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace base {

namespace {

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace

bool keepFileAside(const std::string& path, std::string* keptPath, std::string* error) {
    for (int n = 0; n < KEPT_NAMES_MAX; ++n) {
        std::string kept = path + KEPT_SUFFIX;
        if (n > 0) kept += "." + std::to_string(n);
        bool done = ::link(path.c_str(), kept.c_str()) == 0;
        // A file system without hard links: the file moves to the kept name, never over one.
        if (!done && errno != EEXIST)
            done =
                ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0;
        if (done) {
            if (keptPath) *keptPath = kept;
            return true;
        }
        // EEXIST from link or renameat2 means the name is taken, so the next number is tried. Any
        // other error stops the search at once.
        if (errno == EEXIST) continue;
        setError(error, kept + ": " + std::strerror(errno));
        return false;
    }
    setError(error, path + ": " + std::to_string(KEPT_NAMES_MAX) + " refused copies kept already");
    return false;
}

}  // namespace base
