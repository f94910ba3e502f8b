// libFuzzer target: arbitrary bytes as a settings file. Loading never crashes; a file that loads
// is kept as loaded, so saving it and loading it again gives the same record. The first byte
// chooses between the bytes as they are (mostly refused: wrong size or stamp) and the bytes laid
// into a record of the right size with the right stamp (reaches the value limits).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/testing/scratch_dir.h"
#include "qmb229settings/PREF_229_file.h"

namespace {

const std::string &ScratchDirectory() {
    static const base::testing::ScratchDir dir("qmb229_settings_fuzzer");
    if (dir.path().empty()) std::abort();
    return dir.path();
}

void WriteRaw(const std::string &path, const void *data, std::size_t size) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    const std::string input = ScratchDirectory() + "/input.ini";
    const std::string saved = ScratchDirectory() + "/saved.ini";
    if (data[0] & 1) {
        DefsRecord image;
        std::memset(&image, 0, sizeof image);
        std::memcpy(&image, data + 1, std::min(size - 1, DEFS_SIZE));
        image.version = DEFS_VERSION;
        WriteRaw(input, &image, DEFS_SIZE);
    } else {
        WriteRaw(input, data + 1, size - 1);
    }

    DefsRecord loaded;
    std::string why;
    if (LoadDefsFromFile(input, loaded, &why) != 0) return 0;
    DefsRecord copy = loaded;
    if (WriteDEFSToFile(saved, copy, &why) != 0) std::abort();
    DefsRecord again;
    if (LoadDefsFromFile(saved, again, &why) != 0 ||
        std::memcmp(&again, &loaded, sizeof loaded) != 0)
        std::abort();
    return 0;
}
