/*
 * Builds the simulated mezzanine boards of a QMB63 carrier: a fixed default set, or boards parsed
 * from bench `posN` text laid over those defaults. Each board's two gain and offset reading errors
 * are drawn from a generator seeded by its serial, so one serial always yields the same errors in
 * a given build. descriptionImage packs a board into the carrier's byte description, including
 * those errors as calibration doubles. channelCode converts a channel value into the sample code
 * the errors distort.
 */
#include "qmb63_boards.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>

#include "qmb63_protocol.h"
#include "qmbd/admin.h"

namespace qmbd::qmb63 {

namespace {

struct UnitRow {
    const char* name;
    int kind;
};
// Both lookups take the first matching row; each name and kind appears once.
constexpr UnitRow UNITS[] = {{"V", QMB63_KIND_VOLT},   {"mV", QMB63_KIND_MILLIVOLT},
                             {"A", QMB63_KIND_AMPERE}, {"mA", QMB63_KIND_MILLIAMPERE},
                             {"Ohm", QMB63_KIND_OHM},  {"kOhm", QMB63_KIND_KILOOHM}};

// Used only by defaultBoards; the fixed serials give every default carrier the same errors.
Board board(const char* name, const char* serial, int kind, double fullScale, double v1,
            double v2) {
    Board b;
    b.mounted = true;
    b.name = name;
    b.serial = serial;
    b.kind = kind;
    b.fullScale = fullScale;
    b.value = {v1, v2};
    setBoardErrors(&b);
    return b;
}

// The position number of a key "posN", else 0.
int positionOfKey(const std::string& key) {
    long p = 0;
    // compare(0, 3, ...) on a key shorter than three characters compares the whole key and fails.
    // The bounds 1 and POSITIONS make "pos0" and "pos9" give 0.
    if (key.compare(0, 3, "pos") != 0 || !adminInteger(key.substr(3), 1, POSITIONS, &p)) return 0;
    return static_cast<int>(p);
}

}  // namespace

void setBoardErrors(Board* b) {
    // The serial's characters seed mt19937. The four draws come in the order gain 0, offset 0,
    // gain 1, offset 1; reordering them changes every board's errors.
    std::seed_seq seed(b->serial.begin(), b->serial.end());
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int c = 0; c < 2; ++c) {
        // Gain lies within 1 ± 0.02, offset within ±0.5 % of full scale; a 10 V board gets an
        // offset within ±0.05 V.
        b->gain[c] = 1.0 + 0.02 * u(gen);
        b->offset[c] = 0.005 * b->fullScale * u(gen);
    }
}

Boards defaultBoards(const std::string& carrierSerial) {
    (void)carrierSerial;
    Boards boards;
    boards[0] = board("UV10-A", "M63U-0101", QMB63_KIND_VOLT, 10.0, 2.5, -1.25);
    boards[1] = board("UV10-B", "M63U-0102", QMB63_KIND_VOLT, 10.0, 5.0, 0.75);
    boards[2] = board("UMV100", "M63M-0201", QMB63_KIND_MILLIVOLT, 100.0, 42.0, -17.5);
    boards[3] = board("IMA20", "M63I-0301", QMB63_KIND_MILLIAMPERE, 20.0, 12.0, 4.0);
    boards[5] = board("ROH1K", "M63R-0401", QMB63_KIND_OHM, 1000.0, 470.0, 100.0);
    boards[6] = board("RKO100", "M63K-0501", QMB63_KIND_KILOOHM, 100.0, 47.0, 10.0);
    boards[7] = board("XQZ-9", "M63X-0901", QMB63_KIND_VOLT, 10.0, 1.0, 2.0);
    return boards;
}

int kindOfUnit(const std::string& unit) {
    for (const UnitRow& row : UNITS)
        if (unit == row.name) return row.kind;
    return 0;
}

const char* unitOfKind(int kind) {
    for (const UnitRow& row : UNITS)
        if (row.kind == kind) return row.name;
    return "";
}

bool parseBoard(const std::string& text, const std::string& serial, Board* out,
                std::string* error) {
    Board b;
    // "empty" yields a default, unmounted board.
    if (text == "empty") {
        *out = b;
        return true;
    }
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
    double fs = 0, v1 = 0, v2 = 0;
    // Requires exactly five fields and a name of 1 to 15 characters, matching the 15 name bytes
    // descriptionImage copies. The unit must be known, the full scale in [1e-9, 1e9] (so 0 is
    // refused), and both values within ±1e9.
    if (parts.size() != 5 || parts[0].empty() || parts[0].size() > 15 || !kindOfUnit(parts[1]) ||
        !adminReal(parts[2], 1e-9, 1e9, &fs) || !adminReal(parts[3], -1e9, 1e9, &v1) ||
        !adminReal(parts[4], -1e9, 1e9, &v2)) {
        // error may be null; boardsOfSpec passes nullptr.
        if (error)
            *error =
                "a board is \"empty\" or NAME,UNIT,FULLSCALE,VALUE1,VALUE2 (UNIT V, mV, A, mA, Ohm "
                "or kOhm)";
        // On failure *out is left untouched, so the caller's board survives.
        return false;
    }
    b.mounted = true;
    b.name = parts[0];
    // The serial comes from the caller, not from the text, so errors follow the slot and position.
    b.serial = serial;
    b.kind = kindOfUnit(parts[1]);
    b.fullScale = fs;
    b.value = {v1, v2};
    setBoardErrors(&b);
    *out = b;
    return true;
}

std::vector<uint8_t> descriptionImage(const Board& b) {
    // Zero fill makes an unmounted board's image all zero, ACTIVE included. It also ends the unit
    // string, which is copied without a terminator.
    std::vector<uint8_t> d(QMB63_DESCR_SIZE, 0);
    if (!b.mounted) return d;
    d[QMB63_DESCR_ACTIVE] = 1;
    std::memcpy(d.data() + QMB63_DESCR_NAME, b.name.data(), std::min<size_t>(b.name.size(), 15));
    std::memcpy(d.data() + QMB63_DESCR_SERIAL, b.serial.data(),
                std::min<size_t>(b.serial.size(), 18));
    // The calibration block holds four doubles in host byte order: gain and offset of channel 0,
    // then of channel 1.
    const double calib[4] = {b.gain[0], b.offset[0], b.gain[1], b.offset[1]};
    std::memcpy(d.data() + QMB63_DESCR_CALIB, calib, sizeof calib);
    const int32_t kind = b.kind;
    std::memcpy(d.data() + QMB63_DESCR_KIND, &kind, sizeof kind);
    std::memcpy(d.data() + QMB63_DESCR_FULL_SCALE, &b.fullScale, sizeof b.fullScale);
    // An unknown kind maps to "", and then no unit bytes are copied.
    const char* unit = unitOfKind(b.kind);
    std::memcpy(d.data() + QMB63_DESCR_UNIT, unit, std::strlen(unit));
    return d;
}

int16_t channelCode(const Board& b, int channel) {
    // An unmounted position reads code 0; channel is the 0-based index 0 or 1.
    if (!b.mounted) return 0;
    return qmb63_value_to_code(b.value[channel], b.gain[channel], b.offset[channel], b.fullScale);
}

Boards boardsOfSpec(const BenchModule& desc) {
    // Starts from the defaults, and each non-empty posN replaces position N. A parse failure is
    // ignored and leaves the default board in place.
    Boards boards = defaultBoards(desc.serial);
    for (int p = 1; p <= POSITIONS; ++p) {
        const std::string text = desc.setting("pos" + std::to_string(p));
        if (!text.empty())
            parseBoard(text, desc.serial + "-" + std::to_string(p), &boards[p - 1], nullptr);
    }
    return boards;
}

bool checkQmb63Setting(const std::string& key, const std::string& value, std::string* error) {
    // Only keys pos1 to pos8 are accepted. The value is parsed into a throwaway board whose serial
    // does not matter.
    if (positionOfKey(key)) {
        Board b;
        return parseBoard(value, "check", &b, error);
    }
    *error = "unknown slot key " + key;
    return false;
}

}  // namespace qmbd::qmb63
