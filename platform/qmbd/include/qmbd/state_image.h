// A module's state kept in the state directory: the file names, and a fixed-size byte image
// (an EEPROM) that is loaded at start and stored atomically on every change. Not thread-safe:
// the module that owns an image guards it with its own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qmbd {

// "<dir>/<model in lower case>-<serial>.<kind>".
std::string stateFilePath(const std::string& stateDir, const std::string& model,
                          const std::string& serial, const std::string& kind);

// Reads a whole state file, after removing the temporaries a killed writer of it left. True
// with *found false when there is none; false with a message when something is there that
// cannot be read.
bool readStateFile(const std::string& path, std::vector<uint8_t>* bytes, bool* found,
                   std::string* error);
// Replaces a state file atomically: a crash leaves the old content or the new, never a mix. A
// failure (a full disk, the file-size limit) is also said on stderr.
bool writeStateFile(const std::string& path, const void* data, size_t size, std::string* error);

class StoredImage {
public:
    // `initial`: the image while the state directory holds none (a preset); its size is the
    // image's size for good.
    StoredImage(std::string path, std::vector<uint8_t> initial);

    const std::string& path() const { return path_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    size_t size() const { return bytes_.size(); }

    // Takes the stored image when there is one. A file of another size is refused with a
    // message ("<path> holds N bytes, <owner> has M ...") and left as it is: it may be someone's
    // calibration. `owner` names what the image belongs to, e.g. "a type M3 module".
    bool load(const std::string& owner, std::string* error);
    // Replaces the whole image (same size) and stores it; on failure nothing changes.
    bool replace(std::vector<uint8_t> image, std::string* error);
    // Overwrites `size` bytes at `offset` and stores the image; on failure nothing changes.
    // False too when the range leaves the image.
    bool write(size_t offset, const uint8_t* data, size_t size, std::string* error);

private:
    std::string path_;
    std::vector<uint8_t> bytes_;
};

}  // namespace qmbd
