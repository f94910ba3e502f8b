// The symbolic link to the GS-08 pseudo-terminal that --gs08-link asks for. qmbd replaces only a
// stale link (one whose terminal is gone, left by a qmbd that was killed) and removes only the
// link it made, so it never takes away a user's file or another running bench's link.
#pragma once

#include <string>

namespace qmbd {

class Gs08Link {
public:
    Gs08Link() = default;
    ~Gs08Link() { remove(); }
    Gs08Link(const Gs08Link&) = delete;
    Gs08Link& operator=(const Gs08Link&) = delete;

    // Makes `path` a link to `target`; false with a message when something else is there.
    bool create(const std::string& path, const std::string& target, std::string* error);
    // Removes the link when it still is the one made here.
    void remove();

private:
    std::string path_, target_;
};

}  // namespace qmbd
