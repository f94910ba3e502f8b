// Files replaced whole: the new content is written under a temporary name beside the destination
// and renamed over it only once complete and on disk, so a reader (or the next start after a
// crash) finds either the old file or the whole new one, never a mixture.
//
// The temporary is named ".<name>.<pid>-<random>.tmp" and created exclusively (O_EXCL), without
// following a symbolic link planted under that name (O_NOFOLLOW). Any failure removes it.
// Temporaries that a killed writer left beside the destination (their process is gone) are
// removed by the next writer of the same destination.
//
// Errors: false and a text that names the file and the system's reason; the destination is
// then untouched.
#pragma once

#include <cstddef>
#include <string>

namespace base {

class AtomicFile {
public:
    explicit AtomicFile(std::string destination);
    ~AtomicFile();  // removes the temporary unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the empty temporary (mode 0666 less the umask). Its path may be handed to a writer
    // that opens files by name, or the bytes written through write().
    bool create(std::string* error);
    const std::string& temporaryPath() const { return temporary_; }
    const std::string& destination() const { return destination_; }

    // Appends to the temporary; create() must have succeeded.
    bool write(const void* data, std::size_t size, std::string* error);

    // Flushes the temporary to disk, renames it over the destination and flushes the directory.
    bool commit(std::string* error);

private:
    void discard();

    std::string destination_;
    std::string temporary_;
    int fd_ = -1;
    bool committed_ = false;
};

// The whole of `data` as the new content of `path`.
bool writeFileAtomically(const std::string& path, const void* data, std::size_t size,
                         std::string* error);

// Removes the temporaries of `destination` whose writer process no longer runs; returns how many.
int removeStaleTemporaries(const std::string& destination);

// Makes `path` a symbolic link to `target` in one step: a link made under a temporary name
// beside it is renamed over it, so a program looking for the link never finds it missing. Whether
// what is at `path` may be replaced is the caller's decision. On failure the temporary is gone.
bool replaceSymlink(const std::string& path, const std::string& target, std::string* error);

}  // namespace base
