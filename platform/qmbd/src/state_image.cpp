#include "qmbd/state_image.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "base/atomic_file.h"
#include "file_util.h"

namespace qmbd {

namespace {

// Far above any module's state (a QMB229 EEPROM is 4 KiB).
constexpr size_t MAX_STATE_FILE_BYTES = 1024 * 1024;

}  // namespace

std::string stateFilePath(const std::string& stateDir, const std::string& model,
                          const std::string& serial, const std::string& kind) {
    std::string lower = model;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return stateDir + "/" + lower + "-" + serial + "." + kind;
}

bool readStateFile(const std::string& path, std::vector<uint8_t>* bytes, bool* found,
                   std::string* error) {
    // What a writer killed in the middle left behind goes before the file is read.
    base::removeStaleTemporaries(path);
    // Never through a link: no one can make the server read (or later replace) a file it did
    // not write under this name.
    const FileRead r = readRegularFile(path, MAX_STATE_FILE_BYTES, true, bytes, error);
    *found = r == FileRead::Read;
    return r != FileRead::Refused;
}

bool writeStateFile(const std::string& path, const void* data, size_t size, std::string* error) {
    std::string why;
    if (base::writeFileAtomically(path, data, size, &why)) return true;
    // The module answers its client with a failed write; whoever runs the server learns why.
    std::fprintf(stderr, "qmbd: %s not stored: %s\n", path.c_str(), why.c_str());
    if (error) *error = why;
    return false;
}

StoredImage::StoredImage(std::string path, std::vector<uint8_t> initial)
    : path_(std::move(path)), bytes_(std::move(initial)) {}

bool StoredImage::load(const std::string& owner, std::string* error) {
    std::vector<uint8_t> stored;
    bool found = false;
    if (!readStateFile(path_, &stored, &found, error)) return false;
    if (!found) return true;
    if (stored.size() != bytes_.size()) {
        if (error)
            *error = path_ + " holds " + std::to_string(stored.size()) + " bytes, " + owner +
                     " has " + std::to_string(bytes_.size()) +
                     " (another module type with this serial?)";
        return false;
    }
    bytes_ = std::move(stored);
    return true;
}

bool StoredImage::replace(std::vector<uint8_t> image, std::string* error) {
    if (image.size() != bytes_.size()) {
        if (error) *error = "an image of " + std::to_string(image.size()) + " bytes for " + path_;
        return false;
    }
    if (!writeStateFile(path_, image.data(), image.size(), error)) return false;
    bytes_ = std::move(image);
    return true;
}

bool StoredImage::write(size_t offset, const uint8_t* data, size_t size, std::string* error) {
    if (offset > bytes_.size() || size > bytes_.size() - offset) {
        if (error) *error = "write outside the image of " + path_;
        return false;
    }
    std::vector<uint8_t> image = bytes_;
    std::copy(data, data + size, image.begin() + static_cast<std::ptrdiff_t>(offset));
    return replace(std::move(image), error);
}

}  // namespace qmbd
