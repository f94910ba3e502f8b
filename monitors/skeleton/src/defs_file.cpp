// Record images on disk: stamp check on load, atomic replacement on write, and a file the
// program refused kept aside before a record is written over it.
#include "monitor/defs_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/atomic_file.h"
#include "base/kept_file.h"

namespace {

std::string DefsDirectory;

void StderrNotice(const char* title, const char* text) {
    std::fprintf(stderr, "%s: %s\n", title, text);
}
void (*Notice)(const char* title, const char* text) = StderrNotice;

void SetWhy(std::string* why, const std::string& text) {
    if (why) *why = text;
}

bool DescriptionValid(const char* path, const void* record, std::size_t size,
                      std::size_t stampOffset, std::string* why) {
    if (!path || !record || stampOffset + sizeof(double) > size) {
        SetWhy(why, "bad settings record description");
        return false;
    }
    return true;
}

// What a settings file holds: the image of a record when the program takes it.
enum class FileState { Taken, Missing, Refused };

// Reads `path` into `image` (size bytes, zero past the file's end) and judges it: a file of at
// most one record whose stamp matches is taken; a missing file is missing; a file that cannot be
// read, is longer than a record or has another stamp is refused, with the reason in *why.
FileState ReadDefsFile(const char* path, std::size_t size, std::size_t stampOffset,
                       std::vector<char>* image, std::string* why) {
    image->assign(size, 0);
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        const int error = errno;
        SetWhy(why, std::string(path) + ": " + std::strerror(error));
        return error == ENOENT ? FileState::Missing : FileState::Refused;
    }
    const std::size_t got = std::fread(image->data(), 1, size, f);
    char extra;
    const bool longer = got == size && std::fread(&extra, 1, 1, f) == 1;
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        SetWhy(why, std::string(path) + ": read error");
        return FileState::Refused;
    }
    if (longer) {
        SetWhy(why, std::string(path) + ": longer than a settings record of " +
                        std::to_string(size) + " bytes");
        return FileState::Refused;
    }
    // A shorter file is an older record: what it lacks reads as zero.
    double stamp;
    std::memcpy(&stamp, image->data() + stampOffset, sizeof stamp);
    if (stamp != DEFS_STAMP) {
        SetWhy(why, std::string(path) + ": not a settings file of this version");
        return FileState::Refused;
    }
    return FileState::Taken;
}

// Before a record goes to `path`: a regular file there that the program would refuse is kept
// aside and the user told so. False (with the reason) when it could not be kept.
bool KeepRefusedFile(const char* path, std::size_t size, std::size_t stampOffset,
                     std::string* why) {
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return true;
    std::vector<char> image;
    std::string reason;
    if (ReadDefsFile(path, size, stampOffset, &image, &reason) != FileState::Refused) return true;
    // Past the last kept name the record is not written, so nothing is lost.
    std::string kept;
    if (!base::keepFileAside(path, &kept, why)) return false;
    Notice("Settings file kept",
           (reason + ".\nIt was not used and is kept as " + kept + ".").c_str());
    return true;
}

}  // namespace

void SetDefsNotice(void (*notice)(const char* title, const char* text)) {
    Notice = notice ? notice : StderrNotice;
}

int WriteDefsImage(const char* path, void* record, std::size_t size, std::size_t stampOffset,
                   std::string* why) {
    if (!DescriptionValid(path, record, size, stampOffset, why)) return -1;
    if (!KeepRefusedFile(path, size, stampOffset, why)) return -1;
    const double stamp = DEFS_STAMP;
    std::memcpy(static_cast<char*>(record) + stampOffset, &stamp, sizeof stamp);
    std::string error;
    if (!base::writeFileAtomically(path, record, size, &error)) {
        SetWhy(why, error);
        return -1;
    }
    return 0;
}

int LoadDefsImage(const char* path, void* record, std::size_t size, std::size_t stampOffset,
                  std::string* why) {
    if (!DescriptionValid(path, record, size, stampOffset, why)) return -1;
    std::vector<char> image;
    if (ReadDefsFile(path, size, stampOffset, &image, why) != FileState::Taken) return -1;
    std::memcpy(record, image.data(), size);
    return 0;
}

void SetDefsDirectory(const std::string& directory) { DefsDirectory = directory; }

std::string DefsPath(const char* fileName) {
    if (DefsDirectory.empty()) return fileName;
    return DefsDirectory + "/" + fileName;
}
