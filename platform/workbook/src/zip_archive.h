// Read-only access to the entries of a zip archive (minizip), each read whole
// and capped at kMaxPartBytes.
#pragma once

#include <string>

#include "workbook/workbook.h"

namespace workbook {

class ZipArchive {
public:
    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    // Damaged when the archive's directory cannot be read (e.g. truncated).
    Result open(const std::string &path);

    // Entry names compare case-insensitively, as package part names do.
    bool contains(const std::string &name);

    // The entry's content; Damaged for a missing entry, bad data or a CRC
    // mismatch, TooLarge above kMaxPartBytes (declared or actually inflated).
    Result read(const std::string &name, std::string &content);

private:
    void *zip_ = nullptr;  // unzFile
};

}  // namespace workbook
