// A fresh, private directory for one test: made under $TMPDIR (or /tmp) with a name that tells
// which test made it, and removed with everything in it when the object goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace base::testing {

class ScratchDir {
public:
    ScratchDir();  // fails the running test (and leaves path() empty) when no directory can be made
    // Outside a test (a fuzzer, a benchmark): named after `tag`; path() stays empty when no
    // directory can be made, which the caller checks.
    explicit ScratchDir(const std::string& tag);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    // The path of `name` inside the directory (nothing is created).
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Names in the directory, sorted, hidden ones too (to spot stray temporaries).
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

// Whole-file helpers for fixtures and checks; a missing file reads as empty. A write that fails
// fails the running test and returns false.
std::vector<std::uint8_t> readFileBytes(const std::string& path);
std::string readFileText(const std::string& path);
bool writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool writeFileText(const std::string& path, const std::string& text);

}  // namespace base::testing
