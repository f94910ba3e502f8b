// The head of a stored record file: its first bytes, read without ever waiting on what is not a
// regular file. A FIFO or a device under a settings file's name would otherwise hold the open (or
// the read) until a writer came, and the program's start with it.
//
// Errors: false and a text that names the file and the system's reason.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace base {

struct FileHead {
    std::vector<char> bytes;  // the first bytes, at most the number asked for
    bool longer = false;      // more bytes follow them
    bool missing = false;     // nothing at the name (the read fails then)
};

// Reads at most `size` bytes from the start of the regular file at `path`. Anything else at the
// name (a FIFO, a device, a directory) is refused with "<path>: not a regular file".
bool readFileHead(const std::string& path, std::size_t size, FileHead* head, std::string* error);

}  // namespace base
