// Legacy .xls (BIFF in an OLE2 compound file) through freexl, in the calling process.
#pragma once

#include <cstdint>
#include <string>

#include "workbook/workbook.h"

namespace workbook {

// Fills grid (already sized) from the first sheet; fileSize guards the limit.
Result readXlsWithFreexl(const std::string &path, std::uint64_t fileSize, Grid &grid);

}  // namespace workbook
