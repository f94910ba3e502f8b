// A read's result and grid as bytes, to bring them out of the child process that read the file.
#pragma once

#include <string>

#include "workbook/workbook.h"

namespace workbook {

std::string encodeReadResult(const Result &result, const Grid &grid);

// Fills result and grid (already sized as asked) from the bytes; false when they are not a whole
// encoding of a grid of that size.
bool decodeReadResult(const std::string &bytes, Result &result, Grid &grid);

}  // namespace workbook
