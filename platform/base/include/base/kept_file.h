// A file a program refused, or is about to write over, kept aside under a second name beside it
// so that nothing of it is lost: "<path>.refused", else "<path>.refused.1", ".refused.2", ...,
// the first name no earlier kept file has. The file keeps its first name as well where the file
// system has hard links (it is moved to the second name where it has none); a file written
// afterwards under the first name replaces only that name.
//
// Errors: false and a text that names the file and the system's reason; nothing is kept then.
#pragma once

#include <string>

namespace base {

// At most this many kept names per file; past them nothing is kept (and the caller must not
// write over the file).
constexpr int KEPT_NAMES_MAX = 100;
// What the first kept name adds to the file's own.
constexpr const char* KEPT_SUFFIX = ".refused";

bool keepFileAside(const std::string& path, std::string* keptPath, std::string* error);

}  // namespace base
