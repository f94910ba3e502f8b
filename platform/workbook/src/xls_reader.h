// Legacy .xls (BIFF in an OLE2 compound file), read by freexl in a child process.
#pragma once

#include <cstdint>
#include <string>

#include "workbook/workbook.h"

namespace workbook {

// Fills grid (already sized) from the first sheet; fileSize guards the limit.
Result readXls(const std::string &path, std::uint64_t fileSize, Grid &grid);

}  // namespace workbook
