// Small file helpers: whole-file reads and directory creation (replacing a file is the base
// layer's atomic write).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qmbd {

enum class FileRead { Read, Missing, Refused };

// Reads a whole regular file of at most `maxBytes`. Anything else at the path (a device, a FIFO,
// a directory, a larger file, with `noFollow` a symbolic link) is refused with a message naming
// the path, before anything is read. The file is opened without blocking, so a FIFO without a
// writer is refused rather than waited on.
FileRead readRegularFile(const std::string& path, size_t maxBytes, bool noFollow,
                         std::vector<uint8_t>* out, std::string* error);
// Creates the directory and its parents; true when it exists afterwards.
bool makeDirectories(const std::string& path, std::string* error);

}  // namespace qmbd
