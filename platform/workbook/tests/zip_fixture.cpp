/*
 * Builds zip archives on disk with minizip, and the parts a minimal one-sheet .xlsx package needs.
 * xlsxPackage returns the parts as name and content pairs that a test may edit, drop or add to
 * before writeZip stores them. In that package, _rels/.rels points to xl/workbook.xml, whose
 * relationships point to worksheets/sheet1.xml and, when shared strings are given, to
 * sharedStrings.xml.
 */
#include "zip_fixture.h"

#include <algorithm>

#include <minizip/zip.h>

namespace workbook::test {

// Creates the archive and stores each entry deflated at the fastest level. After the first
// failure, `ok &&` skips every later open, write and close of an entry, but the archive itself is
// still closed. Returns true only when every step succeeded.
bool writeZip(const std::string &path, const std::vector<ZipEntry> &entries) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) return false;
    bool ok = true;
    for (const ZipEntry &entry : entries) {
        // Zero-initialised, so the entries carry no timestamp or attributes.
        zip_fileinfo info{};
        ok = ok && zipOpenNewFileInZip64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0,
                                         nullptr, Z_DEFLATED, Z_BEST_SPEED, 0) == ZIP_OK;
        // zipWriteInFileInZip takes an unsigned length, so content goes in 1 MiB pieces; 2.5 MiB
        // of content is written as 1, 1 and 0.5 MiB.
        constexpr std::size_t kChunk = 1 << 20;
        for (std::size_t at = 0; ok && at < entry.content.size(); at += kChunk) {
            const std::size_t size = std::min(kChunk, entry.content.size() - at);
            ok = zipWriteInFileInZip(zip, entry.content.data() + at, static_cast<unsigned>(size)) ==
                 ZIP_OK;
        }
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose is evaluated first so the archive is closed even when an entry failed.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// sheetData is pasted verbatim inside <sheetData> and sharedStrings inside <sst>. An empty
// sharedStrings leaves out both the part and its rId2 relationship.
std::vector<ZipEntry> xlsxPackage(const std::string &sheetData, const std::string &sharedStrings) {
    const std::string relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::vector<ZipEntry> entries = {
        {"[Content_Types].xml",
         R"(<?xml version="1.0" encoding="UTF-8"?>)"
         R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/></Types>)"},
        {"_rels/.rels",
         R"(<?xml version="1.0" encoding="UTF-8"?>)"
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type=")" +
             relNs +
             R"(/officeDocument" Target="xl/workbook.xml"/>)"
             R"(</Relationships>)"},
        {"xl/workbook.xml",
         R"(<?xml version="1.0" encoding="UTF-8"?>)"
         R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r=")" +
             relNs +
             R"("><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<?xml version="1.0" encoding="UTF-8"?>)"
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type=")" +
             relNs + R"(/worksheet" Target="worksheets/sheet1.xml"/>)" +
             (sharedStrings.empty() ? std::string()
                                    : R"(<Relationship Id="rId2" Type=")" + relNs +
                                          R"(/sharedStrings" Target="sharedStrings.xml"/>)") +
             "</Relationships>"},
        {"xl/worksheets/sheet1.xml",
         R"(<?xml version="1.0" encoding="UTF-8"?>)"
         R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
             sheetData + "</sheetData></worksheet>"},
    };
    // Same condition as the rId2 relationship above, so no relationship points to a part that does
    // not exist.
    if (!sharedStrings.empty()) {
        entries.push_back(
            {"xl/sharedStrings.xml",
             R"(<?xml version="1.0" encoding="UTF-8"?>)"
             R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
                 sharedStrings + "</sst>"});
    }
    return entries;
}

}  // namespace workbook::test
