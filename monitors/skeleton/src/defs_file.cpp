// Record images on disk: stamp check on load, atomic replacement on write.
#include "monitor/defs_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/atomic_file.h"

namespace {

std::string DefsDirectory;

void SetWhy(std::string* why, const std::string& text) {
    if (why) *why = text;
}

}  // namespace

int WriteDefsImage(const char* path, void* record, std::size_t size, std::size_t stampOffset,
                   std::string* why) {
    if (!path || !record || stampOffset + sizeof(double) > size) {
        SetWhy(why, "bad settings record description");
        return -1;
    }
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
    if (!path || !record || stampOffset + sizeof(double) > size) {
        SetWhy(why, "bad settings record description");
        return -1;
    }
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        SetWhy(why, std::string(path) + ": " + std::strerror(errno));
        return -1;
    }
    std::vector<char> image(size, 0);
    std::size_t got = std::fread(image.data(), 1, size, f);
    char extra;
    bool longer = got == size && std::fread(&extra, 1, 1, f) == 1;
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        SetWhy(why, std::string(path) + ": read error");
        return -1;
    }
    if (got != size || longer) {
        // A cut or padded file is no record of this program, whatever its stamp says.
        SetWhy(why, std::string(path) + (longer ? ": longer" : ": shorter") + " than " +
                        std::to_string(size) + " bytes");
        return -1;
    }
    double stamp;
    std::memcpy(&stamp, image.data() + stampOffset, sizeof stamp);
    if (stamp != DEFS_STAMP) {
        SetWhy(why, std::string(path) + ": not a settings file of this version");
        return -1;
    }
    std::memcpy(record, image.data(), size);
    return 0;
}

void SetDefsDirectory(const std::string& directory) { DefsDirectory = directory; }

std::string DefsPath(const char* fileName) {
    if (DefsDirectory.empty()) return fileName;
    return DefsDirectory + "/" + fileName;
}
