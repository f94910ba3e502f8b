// .xlsx packages as other spreadsheet programs write them.
#include <string>

#include <gtest/gtest.h>

#include "base/testing/scratch_dir.h"
#include "workbook/workbook.h"
#include "zip_fixture.h"

namespace workbook {
namespace {

using base::testing::ScratchDir;
using test::ZipEntry;

// Relationships namespace, spliced into the hand-written workbook.xml and its .rels so that the
// r:id attribute and the relationship types resolve.
const std::string kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Writes the entries as a zip named `name` in a scratch directory, reads rows x cols cells from it
// and returns the grid. A failed write or read is only a non-fatal expectation, so the calling
// test still goes on to check whatever grid came back.
Grid readPackage(const std::vector<ZipEntry> &entries, int rows, int cols,
                 const char *name = "book.xlsx") {
    ScratchDir dir;
    const std::string path = dir.file(name);
    EXPECT_TRUE(test::writeZip(path, entries));
    Grid grid;
    const Result result = readWorkbook(path, rows, cols, grid);
    EXPECT_TRUE(result.ok()) << result.message();
    return grid;
}

// Overwrites the content of every entry with this name. A name not in the list changes nothing, so
// a misspelt part name would quietly test the default package.
void replace(std::vector<ZipEntry> &entries, const std::string &name, const std::string &content) {
    for (ZipEntry &entry : entries) {
        if (entry.name == name) entry.content = content;
    }
}

TEST(XlsxRead, CellKindsOfEveryValueType) {
    const std::string sheet = R"(<row r="1">)"
                              R"(<c r="A1"><v>1.5</v></c>)"
                              R"(<c r="B1" t="n"><v>-2E-3</v></c>)"
                              R"(<c r="C1"><f>SUM(A1:B1)</f><v>1.498</v></c>)"
                              R"(<c r="D1" s="3"/>)"
                              R"(<c r="E1"><v>1,5</v></c>)"
                              R"(</row><row r="2">)"
                              R"(<c r="A2" t="s"><v>0</v></c>)"
                              R"(<c r="B2" t="s"><v>1</v></c>)"
                              R"(<c r="C2" t="inlineStr"><is><t>Канал 1</t></is></c>)"
                              R"(<c r="D2" t="str"><f>"a"&amp;"b"</f><v>ab</v></c>)"
                              R"(<c r="E2" t="b"><v>1</v></c>)"
                              R"(</row><row r="3">)"
                              R"(<c r="A3" t="e"><v>#DIV/0!</v></c>)"
                              R"(<c r="B3" t="d"><v>2024-05-01T00:00:00</v></c>)"
                              R"(</row>)";
    // The second <si> is rich text: its runs join as "Off" + "set " (the space is kept by
    // xml:space) and the phonetic <rPh> run is left out, giving "Offset ".
    const std::string strings =
        "<si><t>Scale</t></si>"
        R"(<si><r><rPr><b/></rPr><t>Off</t></r><r><t xml:space="preserve">set </t></r><rPh sb="0" eb="1"><t>x</t></rPh></si>)";
    // Three rows by five columns; C3 is never written, so it must come back Empty.
    const Grid grid = readPackage(test::xlsxPackage(sheet, strings), 3, 5);

    struct Expect {
        const char *cell;
        int row, col;
        CellKind kind;
        double number;
        const char *text;
    };
    // Only untyped or t="n" values and a formula's cached number become Number. "1,5" is not
    // parsed as a number but kept as text of kind Other, and so are booleans (1 shown as TRUE),
    // errors and dates. A cell that carries only a style is Empty.
    const Expect cells[] = {
        {"A1", 0, 0, CellKind::Number, 1.5, ""},
        {"B1", 0, 1, CellKind::Number, -2e-3, ""},
        {"C1 formula result", 0, 2, CellKind::Number, 1.498, ""},
        {"D1 styled only", 0, 3, CellKind::Empty, 0, ""},
        {"E1 comma number", 0, 4, CellKind::Other, 0, "1,5"},
        {"A2 shared", 1, 0, CellKind::Text, 0, "Scale"},
        {"B2 rich text", 1, 1, CellKind::Text, 0, "Offset "},
        {"C2 inline", 1, 2, CellKind::Text, 0, "Канал 1"},
        {"D2 formula text", 1, 3, CellKind::Text, 0, "ab"},
        {"E2 boolean", 1, 4, CellKind::Other, 0, "TRUE"},
        {"A3 error", 2, 0, CellKind::Other, 0, "#DIV/0!"},
        {"B3 date", 2, 1, CellKind::Other, 0, "2024-05-01T00:00:00"},
        {"C3 absent", 2, 2, CellKind::Empty, 0, ""},
    };
    for (const Expect &e : cells) {
        SCOPED_TRACE(e.cell);
        const Cell &cell = grid.at(e.row, e.col);
        EXPECT_EQ(cell.kind, e.kind);
        // Compared exactly, so the reader must produce the same double as the literal in this
        // table.
        EXPECT_EQ(cell.number, e.number);
        EXPECT_EQ(cell.text, e.text);
    }
}

TEST(XlsxRead, RowsAndCellsWithoutPositionFollowThePreviousOne) {
    // The first row has no r, so it is row index 0. r="3" jumps to index 2 and leaves index 1
    // Empty; the last row, again without r, becomes index 3. In row 3 the cells run A, then C
    // (given), then D.
    const std::string sheet =
        "<row><c><v>1</v></c><c><v>2</v></c></row>"
        R"(<row r="3"><c><v>3</v></c><c r="C3"><v>4</v></c><c><v>5</v></c></row>)"
        "<row><c><v>6</v></c></row>";
    const Grid grid = readPackage(test::xlsxPackage(sheet), 4, 4);
    EXPECT_EQ(grid.at(0, 0).number, 1);
    EXPECT_EQ(grid.at(0, 1).number, 2);
    EXPECT_EQ(grid.at(1, 0).kind, CellKind::Empty);
    EXPECT_EQ(grid.at(2, 0).number, 3);
    EXPECT_EQ(grid.at(2, 2).number, 4);
    EXPECT_EQ(grid.at(2, 3).number, 5);
    EXPECT_EQ(grid.at(3, 0).number, 6);
}

TEST(XlsxRead, FirstSheetIsTheFirstTabWhateverItsPartName) {
    auto entries = test::xlsxPackage(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
    // Coeffs is listed first through rId7, although its sheetId is 2 and its part is not
    // sheet1.xml. A value of 7 rather than 1 shows the first <sheet> in document order was taken.
    replace(
        entries, "xl/workbook.xml",
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r=")" +
            kRelNs +
            R"("><sheets><sheet name="Coeffs" sheetId="2" r:id="rId7"/>)"
            R"(<sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)");
    replace(
        entries, "xl/_rels/workbook.xml.rels",
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type=")" +
            kRelNs +
            R"(/worksheet" Target="worksheets/sheet1.xml"/>)"
            R"(<Relationship Id="rId7" Type=")" +
            kRelNs +
            R"(/worksheet" Target="/xl/worksheets/coeffs.xml"/>)"
            "</Relationships>");
    // The rId7 Target begins with "/", so it is resolved from the package root, while
    // "worksheets/sheet1.xml" is resolved against xl/.
    entries.push_back(
        {"xl/worksheets/coeffs.xml",
         R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
         R"(<sheetData><row r="1"><c r="A1"><v>7</v></c></row></sheetData></worksheet>)"});
    EXPECT_EQ(readPackage(entries, 1, 1).at(0, 0).number, 7);
}

// Only <sheetData> holds cells; an extension reusing the names does not.
TEST(XlsxRead, PrefixedNamespacesAndNoRootRelationships) {
    auto entries = test::xlsxPackage("");
    replace(entries, "xl/worksheets/sheet1.xml",
            R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
            R"(<x:sheetData><x:row r="1"><x:c r="B1"><x:v>5</x:v></x:c></x:row></x:sheetData>)"
            R"(<x:extLst><x:ext><x:c r="B1"><x:v>6</x:v></x:c></x:ext></x:extLst></x:worksheet>)");
    // Leaving out _rels/.rels forces the reader to find xl/workbook.xml without the root
    // relationship.
    std::vector<ZipEntry> noRootRels;
    for (const ZipEntry &entry : entries) {
        if (entry.name != "_rels/.rels") noRootRels.push_back(entry);
    }
    EXPECT_EQ(readPackage(noRootRels, 1, 2).at(0, 1).number, 5);
}

TEST(XlsxRead, ContentDecidesNotTheFileName) {
    const auto entries = test::xlsxPackage(R"(<row r="1"><c r="A1"><v>3</v></c></row>)");
    // The file is named .xls but holds a zip package, and it is still read as .xlsx.
    EXPECT_EQ(readPackage(entries, 1, 1, "saved_as.xls").at(0, 0).number, 3);
}

}  // namespace
}  // namespace workbook
