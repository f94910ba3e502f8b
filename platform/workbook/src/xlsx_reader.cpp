/*
 * Reads an .xlsx file's first worksheet into grid. The zip is opened and the sheet parts located,
 * then the shared-string table is parsed before the worksheet, because cells of type "s" index
 * into it. When the workbook names no table, an empty vector is passed. Any failing step returns
 * its Result at once.
 */
#include "xlsx_reader.h"

#include <vector>

#include "xlsx_package.h"
#include "xlsx_sheet.h"
#include "zip_archive.h"

namespace workbook {

Result readXlsx(const std::string &path, Grid &grid) {
    ZipArchive zip;
    SheetParts parts;
    Result result = zip.open(path);
    if (result.ok()) result = locateFirstWorksheet(zip, parts);
    if (!result.ok()) return result;

    std::vector<std::string> sharedStrings;
    std::string content;
    if (!parts.sharedStrings.empty()) {
        result = zip.read(parts.sharedStrings, content);
        if (result.ok()) result = parseSharedStrings(content, parts.sharedStrings, sharedStrings);
        if (!result.ok()) return result;
    }
    result = zip.read(parts.worksheet, content);
    if (result.ok()) result = parseWorksheet(content, parts.worksheet, sharedStrings, grid);
    return result;
}

}  // namespace workbook
