/*
 * Fills the type table from a fixed list of seven rows. Type 0 is the no-board entry with an empty
 * code, and types 1-6 hold kinds 1-6, one type per kind. Every type gets two channels and two
 * error digits.
 */
#include "qmb63core/bench_types.h"

#include <cstring>
#include <iterator>

namespace {

// Value digits follow the boards' 16-bit resolution over their full scale.
struct TypeRow {
    int kind;
    const char* name;
    const char* modelCode;
    double lower, upper;
    int valueDigits, groupSize;
};

constexpr TypeRow BENCH_TYPES[] = {
    {0, "- - - -", "", 0.0, 0.0, 0, 0},  // type 0: no board
    {1, "U ±10 V", "UV1", -10.0, 10.0, 3, 2},  {2, "U ±100 mV", "UMV", -100.0, 100.0, 2, 1},
    {3, "I ±5 A", "IA5", -5.0, 5.0, 3, 1},     {4, "I ±20 mA", "IMA", -20.0, 20.0, 3, 1},
    {5, "R 1 kOhm", "ROH", 0.0, 1000.0, 1, 1}, {6, "R 100 kOhm", "RKO", 0.0, 100.0, 2, 1},
};

}  // namespace

void FillBenchTypes(Qmb63Sett* sett) {
    // The whole table is zeroed first, so types past the seventh, and all reserved bytes, read as
    // zero.
    std::memset(sett->types, 0, sizeof sett->types);
    int t = 0;
    for (const TypeRow& row : BENCH_TYPES) {
        MezType& type = sett->types[t++];
        type.kind = row.kind;
        type.channelCount = 2;
        // At most size - 1 bytes are copied into a zeroed field, so the text stays terminated.
        std::strncpy(type.name, row.name, sizeof type.name - 1);
        std::strncpy(type.modelCode, row.modelCode, sizeof type.modelCode - 1);
        type.lowerLimit = row.lower;
        type.upperLimit = row.upper;
        type.errorDigits = 2;
        type.valueDigits = row.valueDigits;
        type.groupSize = row.groupSize;
    }
    // The count comes to 7 and includes type 0.
    sett->typeCount = static_cast<int>(std::size(BENCH_TYPES));
}
