// A look at an OLE2 compound file's directory before freexl opens it: freexl
// trusts each entry's name length and reads far past its buffer when a damaged
// file gives a large one.
#pragma once

#include <string>

#include "workbook/workbook.h"

namespace workbook {

// Damaged when the header, the sector chain of the directory or an entry's
// name length is out of bounds. bytes is the whole file.
Result checkCompoundFileDirectory(const std::string &bytes);

}  // namespace workbook
