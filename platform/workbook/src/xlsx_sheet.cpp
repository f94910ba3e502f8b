#include "xlsx_sheet.h"

#include <cmath>

#include "cell_reference.h"
#include "number_text.h"
#include "xml_part.h"

namespace workbook {

namespace {

// What the sheet says about one cell, before it is decoded.
struct RawCell {
    std::string type;  // the t attribute: "", "n", "s", "str", "inlineStr", "b", "e", "d"
    std::string value;
    bool hasValue = false;
    std::string inlineText;
};

// Reads the text of <si> or <is>, the reader standing on its start element;
// returns on its end element.
std::string readRichText(QXmlStreamReader &xml) {
    std::string text;
    int runDepth = 0;  // kept flat: a crafted file could nest runs without end
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            if (runDepth == 0) break;
            --runDepth;
            continue;
        }
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"t") {
            text += xml.readElementText(QXmlStreamReader::IncludeChildElements).toStdString();
        } else if (xml.name() == u"r") {
            ++runDepth;  // a run holds its own <t>
        } else {
            xml.skipCurrentElement();  // run properties, phonetic guides (<rPh>)
        }
    }
    return text;
}

RawCell readRawCell(QXmlStreamReader &xml) {
    RawCell raw;
    raw.type = attribute(xml, u"t");
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) break;
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"v") {
            raw.value = xml.readElementText(QXmlStreamReader::IncludeChildElements).toStdString();
            raw.hasValue = true;
        } else if (xml.name() == u"is") {
            raw.inlineText = readRichText(xml);
        } else {
            xml.skipCurrentElement();  // formula text, extensions
        }
    }
    return raw;
}

bool isBlank(const std::string &text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

Result decodeCell(const RawCell &raw, const std::vector<std::string> &sharedStrings, int row,
                  int col, Cell &cell) {
    cell = Cell{};
    if (raw.type == "s") {
        double index = -1.0;
        if (!parseNumber(raw.value, index) || index < 0 || std::floor(index) != index ||
            index >= static_cast<double>(sharedStrings.size())) {
            return {Status::Damaged, "cell " + cellName(row, col) +
                                         " refers to a missing shared string \"" + raw.value +
                                         "\""};
        }
        cell.kind = CellKind::Text;
        cell.text = sharedStrings[static_cast<std::size_t>(index)];
    } else if (raw.type == "inlineStr") {
        cell.kind = CellKind::Text;
        cell.text = raw.inlineText;
    } else if (raw.type == "str") {  // the cached text result of a formula
        cell.kind = CellKind::Text;
        cell.text = raw.value;
    } else if (raw.type == "b") {
        cell.kind = CellKind::Other;
        cell.text = raw.value == "1" ? "TRUE" : "FALSE";
    } else if (raw.type.empty() || raw.type == "n") {
        if (!raw.hasValue || isBlank(raw.value)) return {};  // a styled but empty cell
        if (parseNumber(raw.value, cell.number)) {
            cell.kind = CellKind::Number;
        } else {
            cell.kind = CellKind::Other;  // the caller reports the cell, not the file
            cell.text = raw.value;
        }
    } else {  // "e" error values, "d" dates and anything newer
        cell.kind = CellKind::Other;
        cell.text = raw.value;
    }
    return {};
}

bool parseRowNumber(const std::string &text, int &row) {
    double number = 0.0;
    if (!parseNumber(text, number) || number < 1 || number > kMaxSheetRows ||
        std::floor(number) != number) {
        return false;
    }
    row = static_cast<int>(number) - 1;
    return true;
}

}  // namespace

Result parseSharedStrings(const std::string &content, const std::string &partName,
                          std::vector<std::string> &strings) {
    strings.clear();
    QXmlStreamReader xml(xmlBytes(content));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"si") strings.push_back(readRichText(xml));
    }
    if (xml.hasError()) return xmlFailure(xml, partName);
    return {};
}

Result parseWorksheet(const std::string &content, const std::string &partName,
                      const std::vector<std::string> &sharedStrings, Grid &grid) {
    QXmlStreamReader xml(xmlBytes(content));
    // Rows and cells may omit their position; they then follow the previous one.
    int row = -1;
    int col = -1;
    bool inSheetData = false;  // extensions elsewhere may reuse the element names
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.name() == u"sheetData") {
            inSheetData = xml.isStartElement();
            continue;
        }
        if (!xml.isStartElement() || !inSheetData) continue;
        if (xml.name() == u"row") {
            const std::string number = attribute(xml, u"r");
            if (number.empty()) {
                ++row;
            } else if (!parseRowNumber(number, row)) {
                return {Status::Damaged, partName + ": bad row number \"" + number + "\""};
            }
            col = -1;
        } else if (xml.name() == u"c") {
            const std::string reference = attribute(xml, u"r");
            if (reference.empty()) {
                ++col;
            } else if (!parseCellReference(reference, row, col)) {
                return {Status::Damaged, partName + ": bad cell reference \"" + reference + "\""};
            }
            if (row < 0 || col >= kMaxSheetCols) {
                return {Status::Damaged, partName + ": a cell outside the sheet"};
            }
            const RawCell raw = readRawCell(xml);
            if (row < grid.rows() && col < grid.cols()) {
                if (Result decoded = decodeCell(raw, sharedStrings, row, col, grid.at(row, col));
                    !decoded.ok()) {
                    return decoded;
                }
            }
        }
    }
    if (xml.hasError()) return xmlFailure(xml, partName);
    return {};
}

}  // namespace workbook
