// Files that are no readable workbook: each gives its own status and a detail
// to show, and never a half-filled grid.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "base/testing/scratch_dir.h"
#include "workbook/workbook.h"
#include "zip_fixture.h"

namespace workbook {
namespace {

using base::testing::ScratchDir;
using test::ZipEntry;

// The sheet body of the baseline package: a single number 1 in A1.
const std::string kOneNumber = R"(<row r="1"><c r="A1"><v>1</v></c></row>)";

// The fixed seed makes the bytes the same on every run, so a failure can be repeated; each byte is
// the low 8 bits of a draw.
std::string randomBytes(std::size_t size) {
    std::mt19937 generator(229);
    std::string bytes(size, '\0');
    for (char &byte : bytes) byte = static_cast<char>(generator() & 0xFF);
    bytes[0] = 'x';  // never a signature by chance
    return bytes;
}

// Takes the entries by value, so the baseline package is untouched. A same-named entry gets its
// content replaced; otherwise the entry is appended.
std::vector<ZipEntry> withEntry(std::vector<ZipEntry> entries, const std::string &name,
                                const std::string &content) {
    for (ZipEntry &entry : entries) {
        if (entry.name == name) {
            entry.content = content;
            return entries;
        }
    }
    entries.push_back({name, content});
    return entries;
}

// Returns a copy without every entry of that name.
std::vector<ZipEntry> without(std::vector<ZipEntry> entries, const std::string &name) {
    std::vector<ZipEntry> kept;
    for (ZipEntry &entry : entries) {
        if (entry.name != name) kept.push_back(std::move(entry));
    }
    return kept;
}

// Each call overwrites the same made.zip, so the bytes are returned before the next case reuses
// the file.
std::string zipBytes(const ScratchDir &dir, const std::vector<ZipEntry> &entries) {
    const std::string path = dir.file("made.zip");
    EXPECT_TRUE(test::writeZip(path, entries));
    return base::testing::readFileText(path);
}

// Flips bytes inside the compressed data of one entry, past its local header.
std::string corruptEntryData(std::string archive, const std::string &name) {
    // Uses the name's first occurrence in the archive. The eight bytes from 4 past its end are
    // XORed with 0x5A, clipped at the archive's end.
    const std::size_t at = archive.find(name);
    EXPECT_NE(at, std::string::npos);
    for (std::size_t i = at + name.size() + 4; i < at + name.size() + 12 && i < archive.size();
         ++i) {
        archive[i] = static_cast<char>(archive[i] ^ 0x5A);
    }
    return archive;
}

// Every case starts from the same baseline package with one thing changed, so the expected status
// comes from that one fault.
TEST(BadInput, EachFaultHasItsStatus) {
    ScratchDir dir;
    // Used to build a relationship type whose last segment is "chartsheet".
    const std::string relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const auto package = test::xlsxPackage(kOneNumber);
    const std::string goodXlsx = zipBytes(dir, package);
    // Replaces the workbook's relationships with a single chartsheet relationship, so the first
    // sheet resolves to a part that is not a worksheet.
    const std::string chartFirst = zipBytes(
        dir,
        withEntry(
            package, "xl/_rels/workbook.xml.rels",
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="rId1" Type=")" +
                relNs +
                R"(/chartsheet" Target="chartsheets/c1.xml"/>)"
                "</Relationships>"));

    struct Case {
        const char *name;
        std::string bytes;
        Status status;
    };
    // Cases and their causes: "missing shared string" uses index 3 with one <si>, past the table's
    // end. "A0" names row zero. The oversized sheet is one byte over kMaxPartBytes, caught by
    // ZipArchive::read. <sheets/> lists no sheet, so parseFirstSheetId gives NotAWorkbook. Half an
    // archive loses its central directory, so opening fails as Damaged. A zip holding only
    // readme.txt has neither root relationships nor xl/workbook.xml.
    const Case cases[] = {
        {"empty file", "", Status::NotAWorkbook},
        {"text table", "Scale;Offset\n5848298;8388608\n", Status::NotAWorkbook},
        {"random bytes", randomBytes(4096), Status::NotAWorkbook},
        {"empty zip", zipBytes(dir, {}), Status::NotAWorkbook},
        {"zip without a sheet", zipBytes(dir, {{"readme.txt", "coefficients"}}),
         Status::NotAWorkbook},
        {"workbook without sheets",
         zipBytes(
             dir,
             withEntry(
                 package, "xl/workbook.xml",
                 R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                 "<sheets/></workbook>")),
         Status::NotAWorkbook},
        {"truncated archive", goodXlsx.substr(0, goodXlsx.size() / 2), Status::Damaged},
        {"corrupt sheet data", corruptEntryData(goodXlsx, "xl/worksheets/sheet1.xml"),
         Status::Damaged},
        {"sheet part missing", zipBytes(dir, without(package, "xl/worksheets/sheet1.xml")),
         Status::Damaged},
        {"malformed sheet XML",
         zipBytes(dir,
                  withEntry(package, "xl/worksheets/sheet1.xml", "<worksheet><sheetData><row>")),
         Status::Damaged},
        {"missing shared string",
         zipBytes(dir, test::xlsxPackage(R"(<row r="1"><c r="A1" t="s"><v>3</v></c></row>)",
                                         "<si><t>a</t></si>")),
         Status::Damaged},
        {"bad cell reference",
         zipBytes(dir, test::xlsxPackage(R"(<row r="1"><c r="A0"><v>1</v></c></row>)")),
         Status::Damaged},
        {"oversized sheet",
         zipBytes(dir, withEntry(package, "xl/worksheets/sheet1.xml",
                                 std::string(kMaxPartBytes + 1, ' '))),
         Status::TooLarge},
        {"chart sheet first", chartFirst, Status::Unsupported},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same input path.
        const std::string path = dir.file("input.xlsx");
        ASSERT_TRUE(base::testing::writeFileText(path, c.bytes));
        // The 5×5 grid with 99 at A1 lets the checks show that the grid takes the requested 2×2
        // size and keeps no earlier content, even when the read fails.
        Grid grid(5, 5);
        grid.setNumber(0, 0, 99);  // must not survive a failed read
        const Result result = readWorkbook(path, 2, 2, grid);
        EXPECT_EQ(result.status, c.status) << result.message();
        // Every failure must carry a detail to show, not only a status.
        EXPECT_FALSE(result.detail.empty());
        ASSERT_EQ(grid.rows(), 2);
        EXPECT_EQ(grid.at(0, 0).kind, CellKind::Empty);
    }
}

// Covers a file that does not exist and the path dir.file gives for an empty name. Both must give
// CannotOpen, with the path quoted in the message.
TEST(BadInput, MissingFileOrFolderCannotBeOpened) {
    ScratchDir dir;
    for (const std::string &path : {dir.file("absent.xlsx"), dir.file("")}) {
        SCOPED_TRACE(path);
        Grid grid;
        const Result result = readWorkbook(path, 1, 1, grid);
        EXPECT_EQ(result.status, Status::CannotOpen);
        EXPECT_NE(result.message().find(path), std::string::npos) << result.message();
    }
}

TEST(BadInput, StatusTextsTellTheFaultsApart) {
    const Status all[] = {Status::Ok,         Status::CannotOpen, Status::NotAWorkbook,
                          Status::Damaged,    Status::TooLarge,   Status::Unsupported,
                          Status::CannotWrite};
    // Compares every ordered pair of distinct statuses, 42 for the seven listed, so no two share a
    // text.
    for (Status a : all) {
        for (Status b : all) {
            if (a != b) {
                EXPECT_STRNE(statusText(a), statusText(b));
            }
        }
    }
    // The message is the status text, ": ", then the detail.
    EXPECT_EQ((Result{Status::NotAWorkbook, "x.txt"}).message(), "not a workbook: x.txt");
}

}  // namespace
}  // namespace workbook
