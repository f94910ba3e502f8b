/*
 * Backs the tests with a scratch folder from QTemporaryDir under the system temporary path, plus
 * whole-file binary write and read. Tests build file paths with path(), write inputs with
 * writeFile, read outputs back with readFile, and compare the folder's sorted entries to catch
 * leftover files.
 */
#include "file_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <QDir>

namespace workbook::test {

// QTemporaryDir replaces the trailing XXXXXX with random characters, so parallel runs get separate
// folders.
ScratchDir::ScratchDir() : dir_(QDir::tempPath() + "/workbook_test-XXXXXX") {}

std::string ScratchDir::path(const std::string &name) const {
    return dir_.path().toStdString() + "/" + name;
}

std::vector<std::string> ScratchDir::entries() const {
    std::vector<std::string> names;
    const QDir dir(dir_.path());
    // NoDotAndDotDot drops . and .., so an empty folder gives an empty list.
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        names.push_back(name.toStdString());
    }
    // Sorting makes the comparison independent of the order the file system lists entries in.
    std::sort(names.begin(), names.end());
    return names;
}

bool writeFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Checked before the destructor closes the file, so this covers opening and writing.
    return static_cast<bool>(out);
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace workbook::test
