// .xlsx workbooks: minizip for the container, QXmlStreamReader for the parts.
#pragma once

#include <string>

#include "workbook/workbook.h"

namespace workbook {

// Fills grid (already sized) from the first sheet.
Result readXlsx(const std::string &path, Grid &grid);

}  // namespace workbook
