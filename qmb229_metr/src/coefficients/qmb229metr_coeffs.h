// The module's factory coefficient sets on page 2: read, draw in code or value view, edit,
// write with the EEPROM CRC. One set per reference: set 0 2.5 V, set 1 5.0 V.
#pragma once

#include "qmb229metr_coeff_write.h"
#include "qmb229metrology/fabric_coeffs.h"

#include <cstdint>

extern CoeffSet coeffs[COEFF_SET_COUNT];

// The set page 2 shows and acts on: the reference chosen, but always set 1 on an "M3"
// module, which has no 2.5 V set.
int ShownCoeffSet();
// 1 while the table shows codes ("Float / CODE" ticked), else values.
int CoeffCodesShown();

// Reads a set from the module into coeffs and draws it when it is the set shown. A failed
// read leaves coeffs as it was. 0 or the module library's code (-1: no such set).
int ReadFabricCoeffs(int set);
// Fills the table's coefficient cells from the set in the current view. Coefficient cells
// are editable only in the code view.
void DrawCFTable(int set);

// Serial text of the open module (the record's field may fill all its bytes).
#include <string>
std::string ModuleSerialText();
