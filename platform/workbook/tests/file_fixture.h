// Files and folders for the tests, under a temporary folder removed afterwards.
#pragma once

#include <string>
#include <vector>

#include <QTemporaryDir>

namespace workbook::test {

class ScratchDir {
public:
    ScratchDir();
    bool valid() const { return dir_.isValid(); }
    std::string path(const std::string &name) const;
    // Names in the folder, sorted (hidden ones too, to spot stray temporaries).
    std::vector<std::string> entries() const;

private:
    QTemporaryDir dir_;
};

bool writeFile(const std::string &path, const std::string &bytes);
std::string readFile(const std::string &path);

}  // namespace workbook::test
