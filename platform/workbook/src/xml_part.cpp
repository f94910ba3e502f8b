#include "xml_part.h"

namespace workbook {

Result xmlFailure(const QXmlStreamReader &xml, const std::string &part) {
    return {Status::Damaged, part + ": " + xml.errorString().toStdString() + " at line " +
                                 std::to_string(xml.lineNumber())};
}

std::string attribute(const QXmlStreamReader &xml, QStringView localName) {
    // By local name: writers differ in the prefixes they bind.
    for (const QXmlStreamAttribute &attr : xml.attributes()) {
        if (attr.name() == localName) return attr.value().toString().toStdString();
    }
    return {};
}

}  // namespace workbook
