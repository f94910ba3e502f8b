/*
 * Gives read-only access to zip entries through minizip's unz API on one handle kept in zip_.
 * contains makes the named entry minizip's current one, and read depends on that. read calls
 * contains first, then checks the header, opens the entry, inflates it in chunks under a size cap,
 * and closes it so the checksum is verified. The destructor closes the handle if open succeeded.
 */
#include "zip_archive.h"

#include <minizip/unzip.h>

namespace workbook {

namespace {

constexpr int kCaseInsensitive = 2;
// Bounds the buffer for each read; content grows by at most this much per loop.
constexpr std::size_t kReadChunk = 64 * 1024;

}  // namespace

ZipArchive::~ZipArchive() {
    if (zip_ != nullptr) unzClose(static_cast<unzFile>(zip_));
}

// On failure zip_ stays null, so contains returns false and read reports the part as missing.
Result ZipArchive::open(const std::string &path) {
    zip_ = unzOpen64(path.c_str());
    if (zip_ == nullptr) return {Status::Damaged, "the zip archive is truncated or damaged"};
    return {};
}

bool ZipArchive::contains(const std::string &name) {
    return zip_ != nullptr &&
           unzLocateFile(static_cast<unzFile>(zip_), name.c_str(), kCaseInsensitive) == UNZ_OK;
}

Result ZipArchive::read(const std::string &name, std::string &content) {
    content.clear();
    const auto zip = static_cast<unzFile>(zip_);
    // Besides testing, this makes the entry current, and the minizip calls below act on it.
    if (!contains(name)) return {Status::Damaged, "part " + name + " is missing"};
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return {Status::Damaged, name + ": entry header unreadable"};
    }
    // The declared size is checked before anything is inflated.
    if (info.uncompressed_size > kMaxPartBytes) {
        return {Status::TooLarge,
                name + " would inflate to " + std::to_string(info.uncompressed_size) + " bytes"};
    }
    // Bit 0 of the entry's general-purpose flag marks encryption.
    if ((info.flag & 1U) != 0) return {Status::Unsupported, name + " is encrypted"};
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return {Status::Damaged, name + ": entry cannot be opened"};

    Result result;
    std::string chunk(kReadChunk, '\0');
    for (;;) {
        const int got = unzReadCurrentFile(zip, chunk.data(), static_cast<unsigned>(chunk.size()));
        if (got < 0) {
            result = {Status::Damaged, name + ": compressed data is corrupt"};
            break;
        }
        if (got == 0) break;
        // Do not trust the declared size alone.
        if (content.size() + static_cast<std::size_t>(got) > kMaxPartBytes) {
            result = {Status::TooLarge,
                      name + " inflates beyond " + std::to_string(kMaxPartBytes) + " bytes"};
            break;
        }
        content.append(chunk.data(), static_cast<std::size_t>(got));
    }
    // Always closed, even after an error. The CRC result counts only when reading itself
    // succeeded, since an early stop leaves the entry partly read.
    const int closed = unzCloseCurrentFile(zip);
    if (result.ok() && closed == UNZ_CRCERROR)
        result = {Status::Damaged, name + ": checksum mismatch"};
    else if (result.ok() && closed != UNZ_OK)
        result = {Status::Damaged, name + ": entry cannot be closed"};
    // A failed read leaves content empty, never partial.
    if (!result.ok()) content.clear();
    return result;
}

}  // namespace workbook
