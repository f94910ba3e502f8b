// Zip archives and hand-made .xlsx packages for reader tests.
#pragma once

#include <string>
#include <vector>

namespace workbook::test {

struct ZipEntry {
    std::string name;
    std::string content;
};

bool writeZip(const std::string &path, const std::vector<ZipEntry> &entries);

// The parts of a one-sheet package around the given sheet XML (the content of
// <sheetData>) and, when not empty, shared strings (a sequence of <si>).
std::vector<ZipEntry> xlsxPackage(const std::string &sheetData,
                                  const std::string &sharedStrings = {});

}  // namespace workbook::test
