// Small helpers for reading package XML parts with QXmlStreamReader.
#pragma once

#include <string>

#include <QByteArray>
#include <QXmlStreamReader>

#include "workbook/workbook.h"

namespace workbook {

// A reader over content without copying it; content must outlive the reader.
inline QByteArray xmlBytes(const std::string &content) {
    return QByteArray::fromRawData(content.data(), static_cast<qsizetype>(content.size()));
}

// Damaged, naming the part, the parser's text and the line.
Result xmlFailure(const QXmlStreamReader &xml, const std::string &part);

std::string attribute(const QXmlStreamReader &xml, QStringView localName);

}  // namespace workbook
