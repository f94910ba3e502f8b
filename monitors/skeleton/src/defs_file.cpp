// Record images on disk: stamp check on load, atomic replacement on write, and a file the
// program refused kept aside before a record is written over it.
#include "monitor/defs_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "base/atomic_file.h"
#include "base/file_head.h"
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
enum class FileState {
    Taken,
    Longer,  // taken on the stamp of its first record's worth; more bytes follow
    Missing,
    Refused,
};

// Paths of refused files the user was told about at the program's start; their keeping aside
// before the first write says nothing more.
std::mutex ToldMutex;
std::set<std::string> Told;

// Reads the first record's worth of `path` into `image` (size bytes, zero past the file's end)
// and judges it on the stamp: a file whose stamp matches is taken (Longer when bytes follow);
// a missing file is missing; what is not a regular file, cannot be read or has another stamp is
// refused, with the reason in *why.
FileState ReadDefsFile(const char* path, std::size_t size, std::size_t stampOffset,
                       std::vector<char>* image, std::string* why) {
    image->assign(size, 0);
    base::FileHead head;
    if (!base::readFileHead(path, size, &head, why))
        return head.missing ? FileState::Missing : FileState::Refused;
    std::copy(head.bytes.begin(), head.bytes.end(), image->begin());
    // A shorter file is an older record: what it lacks reads as zero.
    double stamp;
    std::memcpy(&stamp, image->data() + stampOffset, sizeof stamp);
    if (stamp != DEFS_STAMP) {
        SetWhy(why, std::string(path) + ": not a settings file of this version");
        return FileState::Refused;
    }
    if (head.longer) {
        SetWhy(why, std::string(path) + ": longer than a settings record of " +
                        std::to_string(size) + " bytes; its first " + std::to_string(size) +
                        " bytes were used");
        return FileState::Longer;
    }
    return FileState::Taken;
}

// Before a record goes to `path`: a regular file there that the program refuses, or one longer
// than a record (a record would keep only its first part), is kept aside, and the user told so
// unless the start told of it already. False (with the reason) when it could not be kept.
bool KeepRefusedFile(const char* path, std::size_t size, std::size_t stampOffset,
                     std::string* why) {
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return true;
    std::vector<char> image;
    std::string reason;
    const FileState state = ReadDefsFile(path, size, stampOffset, &image, &reason);
    if (state != FileState::Refused && state != FileState::Longer) return true;
    // Past the last kept name the record is not written, so nothing is lost.
    std::string kept;
    if (!base::keepFileAside(path, &kept, why)) return false;
    bool told;
    {
        std::lock_guard<std::mutex> lock(ToldMutex);
        told = Told.erase(path) > 0;
    }
    if (state == FileState::Longer)
        Notice("Settings file kept",
               (reason + ".\nThe whole file is kept as " + kept + ".").c_str());
    else if (!told)
        Notice("Settings file kept",
               (reason + ".\nIt was not used and is kept as " + kept + ".").c_str());
    return true;
}

// The record from the file when it is taken; at the start, a refused file is said (once: its
// keeping aside later says nothing more).
int LoadImage(const char* path, void* record, std::size_t size, std::size_t stampOffset,
              std::string* why, bool atStart) {
    if (!DescriptionValid(path, record, size, stampOffset, why)) return -1;
    std::vector<char> image;
    std::string reason;
    const FileState state = ReadDefsFile(path, size, stampOffset, &image, &reason);
    if (state == FileState::Refused && atStart) {
        // Only a regular file is kept aside before a write (what else stands at the name holds
        // no settings to lose), so only for one is that promised.
        struct stat st;
        const bool regular = ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
        if (regular) {
            std::lock_guard<std::mutex> lock(ToldMutex);
            Told.insert(path);
        }
        Notice("Settings file not used",
               (reason + ".\nThe settings start without it" +
                (regular ? std::string("; before any settings are written over it, it is kept "
                                       "beside it under a name ending in \"") +
                               base::KEPT_SUFFIX + "\"."
                         : std::string(".")))
                   .c_str());
    }
    if (state != FileState::Taken && state != FileState::Longer) {
        SetWhy(why, reason);
        return -1;
    }
    std::memcpy(record, image.data(), size);
    return 0;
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
    return LoadImage(path, record, size, stampOffset, why, false);
}

int LoadDefsImageAtStart(const char* path, void* record, std::size_t size,
                         std::size_t stampOffset) {
    return LoadImage(path, record, size, stampOffset, nullptr, true);
}

void SetDefsDirectory(const std::string& directory) { DefsDirectory = directory; }

std::string DefsPath(const char* fileName) {
    if (DefsDirectory.empty()) return fileName;
    return DefsDirectory + "/" + fileName;
}
