/*
 * Makes a uniquely named temporary directory per test, removed with all its content when the
 * ScratchDir is destroyed, plus whole-file read and write helpers for tests. The name comes from
 * the running test, or from a caller's tag, and is placed under TMPDIR or /tmp. An empty path
 * marks a failed creation, and the destructor then skips removal.
 */
#include "base/testing/scratch_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace base::testing {

namespace {

// The running test's name, reduced to characters that are safe in a file name.
std::string testTag() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string tag = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    for (char& c : tag) {
        // Any other character, such as the '/' in a parameterised test's name, becomes '_', so the
        // tag stays one path component: "Suite/1.Case" gives "Suite_1.Case".
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_') c = '_';
    }
    return tag.substr(0, 80);
}

// The new directory's path, or empty when none could be made.
std::string makeScratchDir(const std::string& tag) {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp needs the six trailing X's and
    // overwrites them in place, so on success pattern holds the created path.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + tag + "-XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

}  // namespace

ScratchDir::ScratchDir() : path_(makeScratchDir(testTag())) {
    // Only this form reports a failure; the tagged form, for use outside a test, just leaves the
    // path empty.
    if (path_.empty()) ADD_FAILURE() << "cannot make a scratch directory for " << testTag();
}

ScratchDir::ScratchDir(const std::string& tag) : path_(makeScratchDir(tag)) {}

ScratchDir::~ScratchDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::entries() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string readFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    return writeFileText(path, std::string(bytes.begin(), bytes.end()));
}

bool writeFileText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) ADD_FAILURE() << "cannot write " << path;
    return static_cast<bool>(out);
}

}  // namespace base::testing
