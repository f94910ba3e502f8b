/*
 * Finds the archive parts that hold an .xlsx workbook's first sheet and its shared strings by
 * following the package's relationship parts. The root relationships name the workbook part, with
 * xl/workbook.xml used when they are absent or name none. The workbook's first <sheet> gives a
 * relationship id, which is looked up in the workbook's own .rels part. Relationship targets
 * become archive names through resolvePartName, and relationship types are compared only by their
 * last URI segment.
 */
#include "xlsx_package.h"

#include "xml_part.h"

namespace workbook {

namespace {

// Read only when present; a package without it falls back to kDefaultWorkbookPart.
const std::string kRootRelationships = "_rels/.rels";
const std::string kDefaultWorkbookPart = "xl/workbook.xml";

// "…/relationships/worksheet" gives "worksheet"; text without a slash comes back whole.
std::string lastSegment(const std::string &uri) {
    const std::size_t slash = uri.rfind('/');
    return slash == std::string::npos ? uri : uri.substr(slash + 1);
}

// Keeps the trailing slash ("xl/workbook.xml" gives "xl/"); a top-level part gives "", so its
// targets resolve from the archive root.
std::string folderOf(const std::string &part) {
    const std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
std::string relationshipsPartOf(const std::string &part) {
    const std::string folder = folderOf(part);
    // For a top-level "workbook.xml" the folder is "", giving "_rels/workbook.xml.rels".
    return folder + "_rels/" + part.substr(folder.size()) + ".rels";
}

// The first relationship of that type wins; nullptr when there is none.
const Relationship *findByType(const std::vector<Relationship> &relationships,
                               const std::string &type) {
    for (const Relationship &rel : relationships) {
        if (lastSegment(rel.type) == type) return &rel;
    }
    return nullptr;
}

// If the root relationships exist but cannot be read or parsed, that error is returned rather than
// the default name. Their target resolves against "", so it is taken from the archive root.
Result findWorkbookPart(ZipArchive &zip, std::string &workbookPart) {
    workbookPart = kDefaultWorkbookPart;
    if (zip.contains(kRootRelationships)) {
        std::string xml;
        std::vector<Relationship> relationships;
        Result result = zip.read(kRootRelationships, xml);
        if (result.ok()) result = parseRelationships(xml, kRootRelationships, relationships);
        if (!result.ok()) return result;
        if (const Relationship *document = findByType(relationships, "officeDocument")) {
            workbookPart = resolvePartName("", document->target);
        }
    }
    // An empty zip, or one with unrelated entries, ends here with NotAWorkbook.
    if (!zip.contains(workbookPart))
        return {Status::NotAWorkbook, "the archive holds no workbook part"};
    return {};
}

}  // namespace

// Collects every Relationship element at any depth, with missing attributes as empty strings. An
// XML error is only checked after the scan ends.
Result parseRelationships(const std::string &content, const std::string &partName,
                          std::vector<Relationship> &relationships) {
    relationships.clear();
    QXmlStreamReader xml(xmlBytes(content));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"Relationship") {
            relationships.push_back(
                {attribute(xml, u"Id"), attribute(xml, u"Type"), attribute(xml, u"Target")});
        }
    }
    if (xml.hasError()) return xmlFailure(xml, partName);
    return {};
}

// Returns at the first <sheet>, so the rest of the part is not checked. The id is matched by local
// name, so a prefixed r:id is found. A parse error is checked before NotAWorkbook, so broken XML
// counts as Damaged.
Result parseFirstSheetId(const std::string &content, const std::string &partName, std::string &id) {
    QXmlStreamReader xml(xmlBytes(content));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"sheet") {
            id = attribute(xml, u"id");
            if (id.empty())
                return {Status::Damaged, partName + ": a sheet without a relationship id"};
            return {};
        }
    }
    if (xml.hasError()) return xmlFailure(xml, partName);
    return {Status::NotAWorkbook, "the workbook lists no sheet"};
}

// A leading '/' makes the target absolute. "." and empty segments are dropped, and ".." removes
// the previous segment but never climbs above the root. For example, "xl/workbook.xml" with
// "../docProps/a.xml" joins to "xl/../docProps/a.xml", which becomes "docProps/a.xml".
std::string resolvePartName(const std::string &sourcePart, const std::string &target) {
    const std::string joined =
        !target.empty() && target.front() == '/' ? target : folderOf(sourcePart) + target;
    std::vector<std::string> segments;
    std::size_t start = 0;
    // "<=" lets the segment after the last slash be handled; an empty joined string yields "".
    while (start <= joined.size()) {
        std::size_t slash = joined.find('/', start);
        if (slash == std::string::npos) slash = joined.size();
        const std::string segment = joined.substr(start, slash - start);
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = slash + 1;
    }
    std::string name;
    for (const std::string &segment : segments) {
        if (!name.empty()) name += '/';
        name += segment;
    }
    return name;
}

// The order matters: the workbook part, then its first sheet id, then the workbook's .rels part to
// turn that id into a target.
Result locateFirstWorksheet(ZipArchive &zip, SheetParts &parts) {
    std::string workbookPart;
    if (Result found = findWorkbookPart(zip, workbookPart); !found.ok()) return found;

    std::string content;
    std::string sheetId;
    Result result = zip.read(workbookPart, content);
    if (result.ok()) result = parseFirstSheetId(content, workbookPart, sheetId);
    if (!result.ok()) return result;

    const std::string relationshipsPart = relationshipsPartOf(workbookPart);
    std::vector<Relationship> relationships;
    result = zip.read(relationshipsPart, content);
    if (result.ok()) result = parseRelationships(content, relationshipsPart, relationships);
    if (!result.ok()) return result;

    const Relationship *sheet = nullptr;
    // Keeps the last match if ids repeat.
    for (const Relationship &rel : relationships) {
        if (rel.id == sheetId) sheet = &rel;
    }
    if (sheet == nullptr)
        return {Status::Damaged, "the first sheet's part is not listed (" + sheetId + ")"};
    // A chart sheet or other first sheet is refused as Unsupported, not read as cells.
    if (lastSegment(sheet->type) != "worksheet") {
        return {Status::Unsupported,
                "the first sheet is not a worksheet (" + lastSegment(sheet->type) + ")"};
    }
    parts.worksheet = resolvePartName(workbookPart, sheet->target);
    // Cleared so that a reused SheetParts carries no earlier name; empty tells readXlsx there is
    // no table.
    parts.sharedStrings.clear();
    // The shared strings are found among the workbook's relationships, not the sheet's.
    if (const Relationship *strings = findByType(relationships, "sharedStrings")) {
        parts.sharedStrings = resolvePartName(workbookPart, strings->target);
    }
    return {};
}

}  // namespace workbook
