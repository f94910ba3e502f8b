// Small file helpers: whole-file reads and directory creation (replacing a file is the base
// layer's atomic write).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qmbd {

// True when something exists at `path` (also when it cannot be read).
bool pathExists(const std::string& path);
bool readWholeFile(const std::string& path, std::vector<uint8_t>* out);
// Creates the directory and its parents; true when it exists afterwards.
bool makeDirectories(const std::string& path, std::string* error);

}  // namespace qmbd
