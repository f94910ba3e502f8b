// The shared-string table and the cells of a worksheet part.
#pragma once

#include <string>
#include <vector>

#include "workbook/workbook.h"

namespace workbook {

// One entry per <si>; rich-text runs joined, phonetic guides left out.
Result parseSharedStrings(const std::string &content, const std::string &partName,
                          std::vector<std::string> &strings);

// Fills the cells of grid (already sized) that the sheet holds; cells beyond
// the grid are skipped. Numbers are read with a decimal point whatever the
// process locale.
Result parseWorksheet(const std::string &content, const std::string &partName,
                      const std::vector<std::string> &sharedStrings, Grid &grid);

}  // namespace workbook
