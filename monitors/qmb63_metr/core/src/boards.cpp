/*
 * Works on the type table of the settings record without changing it. Board names are matched
 * against model codes, and positions are grouped into selection sets by type and group size. The
 * pin table and unit labels are read from two fixed tables: KINDS, indexed by kind 0-6, and PINS,
 * indexed by position 0-7. An unknown kind is treated as kind 0 throughout.
 */
#include "qmb63core/boards.h"

#include <cstdio>
#include <cstring>

namespace {

// A longer code such as "RKO100" therefore matches any name that starts with "RKO".
constexpr int MODEL_CODE_CHARS = 3;

struct KindRow {
    const char* unit;
    const char* pins[4];
};
// Kinds 5 and 6 name channel 1's pins for current and channel 2's pins for voltage.
constexpr KindRow KINDS[QMB63_KIND_COUNT] = {
    {"   ", {"NC", "NC", "NC", "NC"}},  {"V ", {"+U", "-U", "+U", "-U"}},
    {"mV ", {"+U", "-U", "+U", "-U"}},  {"A ", {"+I", "-I", "+I", "-I"}},
    {"mA", {"+I", "-I", "+I", "-I"}},   {"Ohm", {"-I", "+I", "+U", "-U"}},
    {"KOhm", {"-I", "+I", "+U", "-U"}},
};

// Connector pins per position: channel 1 +, channel 1 -, channel 2 +, channel 2 -.
constexpr int PINS[QMB63_MZN][4] = {{37, 19, 36, 18}, {35, 17, 34, 16}, {33, 15, 32, 14},
                                    {31, 13, 30, 12}, {29, 11, 28, 10}, {27, 9, 26, 8},
                                    {25, 7, 24, 6},   {23, 5, 22, 4}};

bool validKind(int kind) { return kind >= 0 && kind < QMB63_KIND_COUNT; }

}  // namespace

int MatchBoardType(const char* boardName, const Qmb63Sett& sett) {
    int found = 0;
    // Held to the capacity, so a count above 32 cannot index past the table; a count of 1 or less
    // matches nothing.
    const int count = sett.typeCount < QMB63_TYPE_CAPACITY ? sett.typeCount : QMB63_TYPE_CAPACITY;
    for (int t = 1; t < count; ++t) {
        const char* code = sett.types[t].modelCode;
        if (code[0] == '\0') continue;
        bool same = true;
        // The compare stops at the first end of either text, so "U" against "UV1" compares one
        // character and matches.
        for (int i = 0; i < MODEL_CODE_CHARS && boardName[i] != '\0' && code[i] != '\0'; ++i)
            if (boardName[i] != code[i]) same = false;
        // Later types overwrite earlier ones, so the last match wins.
        if (same) found = t;
    }
    return found;
}

std::vector<SelectionSet> GenerateSelectionSets(const int typeIndex[QMB63_MZN],
                                                const Qmb63Sett& sett) {
    std::vector<SelectionSet> sets;
    const int count = sett.typeCount < QMB63_TYPE_CAPACITY ? sett.typeCount : QMB63_TYPE_CAPACITY;
    for (int t = 0; t < count; ++t) {
        SelectionSet open;
        for (int p = 0; p < QMB63_MZN; ++p) {
            if (typeIndex[p] != t) continue;
            open.typeIndex = t;
            open.member[p] = 1;
            open.mask[p] = static_cast<char>('1' + p);
            ++open.count;
            // Positions of type t are taken in order, and a set is pushed as soon as it reaches
            // the group size: type 1 with group 2 at positions 1, 2 and 7 gives "12......" and
            // then "......7.".
            if (t != 0 && open.count == sett.types[t].groupSize) {
                sets.push_back(open);
                open = SelectionSet();
            }
        }
        // Type 0 never forms a set, and a partly filled last set of any other type is still
        // pushed.
        if (t != 0 && open.count > 0) sets.push_back(open);
    }
    return sets;
}

std::string SelectionItemText(const SelectionSet& set, const Qmb63Sett& sett) {
    // An index outside the table yields an empty name, and the text then ends in a blank.
    const char* name = set.typeIndex >= 0 && set.typeIndex < QMB63_TYPE_CAPACITY
                           ? sett.types[set.typeIndex].name
                           : "";
    return std::string(set.mask) + " " + name;
}

const char* UnitLabel(int kind) { return KINDS[validKind(kind) ? kind : 0].unit; }

// The position must be 0-7, because it indexes PINS directly.
const int* ConnectorPins(int position) { return PINS[position]; }

std::vector<PinCell> PinCells(int position, int kind, const char* typeName) {
    std::vector<PinCell> cells;
    // Positions 0-3 fill columns 1-5 and positions 4-7 fill columns 7-11; q picks rows 2q+2 and
    // 2q+3.
    const int block = position / 4, q = position % 4, first = 6 * block + 1;
    if (!validKind(kind)) kind = 0;
    for (int channel = 1; channel <= 2; ++channel) {
        const int row = 2 * q + 1 + channel;
        // Resistance kinds give both channels channel 1's number (position 5: 11 twice); other
        // kinds use 2p+1 and 2p+2.
        const int number = kind >= 5 ? 2 * position + 1 : 2 * position + channel;
        auto pinName = [&](int k) {
            // Kind 0 shows blank names, but its pin numbers stay.
            if (kind == 0) return std::string(" ");
            return std::string(KINDS[kind].pins[k]) + std::to_string(number);
        };
        const int* pins = PINS[position];
        cells.push_back({row, first, std::to_string(pins[2 * (channel - 1)])});
        cells.push_back({row, first + 1, pinName(2 * (channel - 1))});
        cells.push_back({row, first + 3, pinName(2 * (channel - 1) + 1)});
        cells.push_back({row, first + 4, std::to_string(pins[2 * (channel - 1) + 1])});
    }
    // The type name goes in the middle column of the lower row: position 6 gives row 7, column 9.
    cells.push_back({2 * q + 3, first + 2, typeName ? typeName : ""});
    return cells;
}

int FramesPerBlock(int divider) {
    // Divider 2 gives 1000/3 = 333, which is raised to 334; divider 255 gives 3, which is raised
    // to 4.
    int frames = 1000 / (EffectiveDivider(divider) + 1);
    if (frames < 2) frames = 2;
    if (frames % 2) ++frames;
    return frames;
}
