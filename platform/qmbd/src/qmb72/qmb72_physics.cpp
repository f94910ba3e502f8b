/*
 * Parses and checks the bench values of a QMB72 slot and computes what each gate counts. triggers
 * decides from band and thresholds whether an input fires a logical channel, gateCounts turns a
 * frequency and phase into whole periods and reference ticks of one gate, and channelCounts joins
 * the two with whether the board is fitted. settingsOf starts from the default boards and sources
 * and overlays the posN and inK keys through the same parsers checkSetting uses to refuse bad
 * values.
 */
#include "qmb72_physics.h"

#include <cmath>
#include <sstream>
#include <vector>

#include "qmbd/admin.h"

namespace qmbd::qmb72 {

namespace {

std::vector<std::string> splitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream ss(text);
    std::string part;
    while (std::getline(ss, part, ',')) parts.push_back(part);
    // getline yields no empty field after a final comma, so "NAME," would pass as one part; the
    // added empty part makes two, and boardText then refuses the empty serial. Empty text gives no
    // parts at all.
    if (!text.empty() && text.back() == ',') parts.emplace_back();
    return parts;
}

// 1..QMB72_TEXT_MAX bytes, none of them a control character or a blank.
bool boardText(const std::string& text) {
    if (text.empty() || text.size() > QMB72_TEXT_MAX) return false;
    for (unsigned char c : text)
        if (c <= ' ' || c == 0x7F) return false;
    return true;
}

// N of a key `prefix` + N with N in 1..max; 0 otherwise.
int keyIndex(const std::string& key, const std::string& prefix, int max) {
    // The key must be longer than the prefix, so a bare "pos" or "in" gives 0.
    if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) return 0;
    long n = 0;
    if (!adminInteger(key.substr(prefix.size()), 1, max, &n)) return 0;
    // Only the plain decimal spelling counts: "in01" parses to 1, but "1" differs from "01", so it
    // gives 0.
    if (key.substr(prefix.size()) != std::to_string(n)) return 0;  // no "in01"
    return static_cast<int>(n);
}

}  // namespace

bool triggers(const Source& source, uint32_t lchannel) {
    const double f = source.frequency;
    // The low band passes (0, 1 MHz] and the high band [10 Hz, 100 MHz]; a frequency of 0 triggers
    // neither, and 2.5 MHz triggers only the high band.
    const bool inBand = qmb72_lchannel_band(lchannel) == QMB72_BAND_LOW
                            ? f > 0.0 && f <= LOW_BAND_MAX_HZ
                            : f >= HIGH_BAND_MIN_HZ && f <= HIGH_BAND_MAX_HZ;
    // The sine swings between -amplitude and +amplitude, so it must reach the upper threshold and
    // get down to the lower one.
    return inBand && source.amplitude >= qmb72_lchannel_upper(lchannel) &&
           -source.amplitude <= qmb72_lchannel_lower(lchannel);
}

qmb72_counts gateCounts(double frequency, double phase, uint64_t gate, double gateSeconds) {
    qmb72_counts c{0, 0};
    if (!(frequency > 0.0) || !(gateSeconds > 0.0)) return c;
    // Measured in periods with the phase taken off, edges fall on integers. Gate 0 of 0.1 s at
    // 1234.5 Hz with phase 0.37: start -0.37, end 123.08, first 0, last 123, so 123 periods.
    const double start = static_cast<double>(gate) * gateSeconds * frequency - phase;
    const double end = start + gateSeconds * frequency;
    const double first = std::ceil(start);     // first edge at or after the gate's start
    const double last = std::ceil(end) - 1.0;  // last edge before its end
    // Fewer than two edges give no period. At 0.5 Hz in a 0.1 s gate with phase 0.37: start -0.37,
    // end -0.32, first 0, last -1.
    if (last <= first) return c;
    c.periods = static_cast<uint64_t>(last - first);
    // Periods over frequency is the time between first and last edge; 123 periods at 1234.5 Hz are
    // about 0.0996 s of reference ticks, rounded.
    c.ticks = static_cast<uint64_t>(
        std::llround(static_cast<double>(c.periods) / frequency * QMB72_REFERENCE_HZ));
    return c;
}

qmb72_counts channelCounts(const Source& source, bool boardFitted, uint32_t lchannel, uint64_t gate,
                           double gateSeconds) {
    if (!boardFitted || !triggers(source, lchannel)) return {0, 0};
    // Each input's edges have their own phase against the gates.
    const double phase = 0.37 * qmb72_lchannel_channel(lchannel);
    return gateCounts(source.frequency, phase - std::floor(phase), gate, gateSeconds);
}

bool parseBoard(const std::string& text, Board* out, std::string* error) {
    if (text == "empty") {
        *out = Board{};
        return true;
    }
    const std::vector<std::string> parts = splitCommas(text);
    if (parts.empty() || parts.size() > 2 || !boardText(parts[0]) ||
        (parts.size() == 2 && !boardText(parts[1]))) {
        *error = "must be empty or NAME[,SERIAL], each 1-15 characters without blanks";
        return false;
    }
    out->fitted = true;
    out->name = parts[0];
    // The serial is reset when absent, because settingsOf parses into a board that already holds a
    // default serial.
    out->serial = parts.size() == 2 ? parts[1] : "";
    return true;
}

bool parseSource(const std::string& text, Source* out, std::string* error) {
    const std::vector<std::string> parts = splitCommas(text);
    Source s;
    // Without AMP the amplitude keeps 1.0; *out is written only on success, so a bad value leaves
    // the source as it was.
    if (parts.empty() || parts.size() > 2 ||
        !adminReal(parts[0], 0.0, HIGH_BAND_MAX_HZ, &s.frequency) ||
        (parts.size() == 2 && !adminReal(parts[1], 0.0, AMPLITUDE_MAX_V, &s.amplitude))) {
        *error = "must be FREQ[,AMP]: hertz 0-1e8, volts peak 0-100";
        return false;
    }
    *out = s;
    return true;
}

Boards defaultBoards() {
    Boards b;
    const int fitted[] = {1, 2, 3, 5, 6};
    for (int pos : fitted) {
        Board& board = b[static_cast<size_t>(pos - 1)];
        board.fitted = true;
        // Positions 4, 7 and 8 stay empty; position 5 gets "FC2-HF" and serial "72M-0105".
        board.name = pos <= 3 ? "FC2-LF" : "FC2-HF";
        board.serial = "72M-0" + std::to_string(100 + pos);
    }
    return b;
}

Sources defaultSources() {
    Sources s;
    // k counts from 0 here, so input 1 gets 1 kHz and input 16 gets 16 kHz.
    for (int k = 0; k < CHANNELS; ++k) s[static_cast<size_t>(k)] = {1000.0 * (k + 1), 1.0};
    return s;
}

Settings settingsOf(const BenchModule& desc) {
    Settings s;
    // Any value other than "1" gives the plain modification.
    s.modificationM = desc.setting("modification", "1") == "1";
    s.firmware = std::stoi(desc.setting("firmware", "4"));
    s.boards = defaultBoards();
    s.sources = defaultSources();
    std::string ignored;
    // Values that fail to parse leave the default, their message going to `ignored`; keys that are
    // neither posN nor inK are skipped.
    for (const auto& [key, value] : desc.settings) {
        if (int pos = keyIndex(key, "pos", POSITIONS))
            parseBoard(value, &s.boards[static_cast<size_t>(pos - 1)], &ignored);
        if (int in = keyIndex(key, "in", CHANNELS))
            parseSource(value, &s.sources[static_cast<size_t>(in - 1)], &ignored);
    }
    return s;
}

bool checkSetting(const std::string& key, const std::string& value, std::string* error) {
    long n = 0;
    Board board;
    Source source;
    std::string why;
    if (key == "modification") {
        if (value == "0" || value == "1") return true;
        *error = "modification must be 0 (QMB72) or 1 (QMB72М)";
        return false;
    }
    if (key == "firmware") {
        if (adminInteger(value, 0, 255, &n)) return true;
        *error = "firmware must be 0-255";
        return false;
    }
    // Board and source values are parsed into scratch copies only to check them.
    if (keyIndex(key, "pos", POSITIONS)) {
        if (parseBoard(value, &board, &why)) return true;
        *error = key + " " + why;
        return false;
    }
    if (keyIndex(key, "in", CHANNELS)) {
        if (parseSource(value, &source, &why)) return true;
        *error = key + " " + why;
        return false;
    }
    *error = "QMB72 has no setting " + key;
    return false;
}

}  // namespace qmbd::qmb72
