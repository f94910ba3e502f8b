// Mezzanine boards of the QMB63 carrier: recognition by name against the type table, the
// selection sets of positions of one type, the connector pin table and the unit labels.
#pragma once

#include <string>
#include <vector>

#include "qmb63core/sett.h"

// Index of the type whose model code the board name starts with (at most three characters
// compared, up to the end of the name or of the code), among types 1 to count - 1; the last
// match wins; 0 when none matches. An empty code matches nothing; an empty name matches every
// type with a code.
int MatchBoardType(const char* boardName, const Qmb63Sett& sett);

struct SelectionSet {
    int count = 0;  // positions in the set
    int typeIndex = 0;
    int member[QMB63_MZN] = {};
    char mask[QMB63_MZN + 1] = "........";  // position digit '1'..'8' or '.'
};
// The sets of positions by type, in type order; a set closes when it holds the type's group
// size of positions, and the last open set of a type closes after the positions.
std::vector<SelectionSet> GenerateSelectionSets(const int typeIndex[QMB63_MZN],
                                                const Qmb63Sett& sett);
// Text of a set's item in the selector ring: mask, blank, type name.
std::string SelectionItemText(const SelectionSet& set, const Qmb63Sett& sett);

// Unit label of the value fields and the pin names (channel 1 +, channel 1 -, channel 2 +,
// channel 2 -) of a kind; kind 0 (and any unknown kind) has none.
const char* UnitLabel(int kind);
struct PinCell {
    int row, column;
    std::string text;
};
// Cells of the "Table Of Pins" for one position (0-7) of a kind with its type name.
std::vector<PinCell> PinCells(int position, int kind, const char* typeName);
// Connector pin numbers of a position: channel 1 +, channel 1 -, channel 2 +, channel 2 -.
const int* ConnectorPins(int position);

// Frames of one block at a divider: 1000 / (d + 1), at least 2, raised by 1 when odd.
int FramesPerBlock(int divider);
