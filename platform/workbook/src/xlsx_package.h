// Finds the parts of an .xlsx package that hold its first sheet, following
// the package's relationships as the format defines them rather than assuming
// fixed names (other writers name and order their parts differently).
#pragma once

#include <string>
#include <vector>

#include "workbook/workbook.h"
#include "zip_archive.h"

namespace workbook {

struct Relationship {
    std::string id;
    std::string type;    // a URI; only its last segment matters here
    std::string target;  // as written, relative to the source part's folder
};

Result parseRelationships(const std::string &xml, const std::string &partName,
                          std::vector<Relationship> &relationships);

// The relationship id of the first sheet in tab order; NotAWorkbook when the
// workbook lists no sheet.
Result parseFirstSheetId(const std::string &xml, const std::string &partName, std::string &id);

// A relationship target as a part name: "worksheets/sheet1.xml" from
// "xl/workbook.xml" -> "xl/worksheets/sheet1.xml"; "/xl/x.xml" -> "xl/x.xml".
std::string resolvePartName(const std::string &sourcePart, const std::string &target);

struct SheetParts {
    std::string worksheet;
    std::string sharedStrings;  // empty when the workbook has none
};

Result locateFirstWorksheet(ZipArchive &zip, SheetParts &parts);

}  // namespace workbook
