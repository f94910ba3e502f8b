// Tells a workbook's format from its first bytes; file names are not trusted
// (old bench PCs saved .xls content under any name).
#pragma once

#include <cstdint>
#include <string>

#include "workbook/workbook.h"

namespace workbook {

enum class WorkbookKind {
    Xlsx,  // a zip archive (PK\3\4)
    Xls,   // an OLE2 compound file (D0 CF 11 E0 A1 B1 1A E1)
};

// CannotOpen for a missing or unreadable file, NotAWorkbook for any other
// content. size receives the file's length.
Result detectWorkbookKind(const std::string &path, WorkbookKind &kind, std::uint64_t &size);

}  // namespace workbook
