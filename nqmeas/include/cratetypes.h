// Crate models by the type code the crate reports.
#pragma once

#include <QString>

struct CrateType {
    QString name;  // "Unknown" for a code not in the table
    int slotCount;
    bool known;
};

CrateType crateTypeOf(int code);

// Serial text of a fixed 16-byte field: up to its first 0, never past the field.
QString fixedFieldText(const char *field, int size);
