// A file written under a temporary name in its destination's directory and
// renamed over the destination only once complete, so the destination always
// holds either its old content or the whole new one.
#pragma once

#include <string>

namespace workbook {

class SiblingTempFile {
public:
    explicit SiblingTempFile(std::string destination);
    ~SiblingTempFile();  // removes the temporary unless committed
    SiblingTempFile(const SiblingTempFile &) = delete;
    SiblingTempFile &operator=(const SiblingTempFile &) = delete;

    // Creates an empty temporary beside the destination (mode 0666 less umask).
    bool create(std::string &error);
    const std::string &path() const { return path_; }

    // Flushes the temporary to disk and renames it over the destination.
    bool commit(std::string &error);

private:
    std::string destination_;
    std::string path_;
    bool committed_ = false;
};

}  // namespace workbook
