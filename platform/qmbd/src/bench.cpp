/*
 * Reads a plain-text bench description into a BenchSpec holding a generation number, a source
 * value and up to 16 crates, each with module slots. parseBench walks the text line by line, drops
 * everything after a #, splits the rest into words and dispatches on the first word. Slot lines
 * attach to the most recent crate line, so a crate must be declared before its slots. Models are
 * looked up in the model registry, which also supplies each model's setting check. loadBenchFile
 * reads a file and hands its bytes to parseBench, and defaultBench parses the built-in text.
 */
#include "qmbd/bench.h"

#include "default_bench.h"
#include "file_util.h"
#include "qmbd/model_registry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace qmbd {

// Maps a crate type code to its display name; any code not listed yields "Unknown".
std::string crateTypeName(int typeCode) {
    switch (typeCode) {
    case 10: return "QMB-R3/16";
    case 21: return "QMB-R1";
    case 30: return "QMB-S4/16";
    case 31: return "QMB-S2";
    case 32: return "QMB-T5/15";
    case 40: return "QMB-V6";
    case 41: return "QMB-W7";
    default: return "Unknown";
    }
}

// Slots offered by a crate type: 1 or 2 for the listed small types, 16 for every other code,
// including codes that crateTypeName calls Unknown; parseBench rejects slot numbers above this.
int crateSlotCount(int typeCode) {
    switch (typeCode) {
    case 21:
    case 40:
    case 41: return 1;
    case 31: return 2;
    default: return 16;
    }
}

std::string BenchModule::setting(const std::string& key, const std::string& fallback) const {
    // Searches from the back, so when a key was given twice on a slot line the last value wins;
    // settings [(gain,1),(gain,2)] yield "2".
    for (auto it = settings.rbegin(); it != settings.rend(); ++it)
        if (it->first == key) return it->second;
    return fallback;
}

uint16_t moduleIdOfModel(const std::string& model) {
    const ModelRow* row = findModel(model);
    // 0 means no usable registry row; parseBench relies on this to allow the literal ID form.
    return row ? row->moduleId : 0;
}

uint32_t packFirmware(const std::string& text) {
    uint32_t parts[4];
    std::istringstream in(text);
    for (int i = 0; i < 4; ++i) {
        std::string item;
        // The three-digit limit keeps stoul away from long digit runs; "256" still passes here and
        // fails the range check below.
        if (!std::getline(in, item, '.') || item.empty() || item.size() > 3) return 0;
        for (char c : item)
            if (c < '0' || c > '9') return 0;
        unsigned long v = std::stoul(item);
        if (v > 255) return 0;
        parts[i] = static_cast<uint32_t>(v);
    }
    std::string rest;
    // Text after the fourth part, as in "1.2.3.4.5", makes the whole result 0.
    if (std::getline(in, rest)) return 0;
    return parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
}

BenchSpec defaultBench() {
    BenchSpec bench;
    std::string error;
    // A failed parse aborts instead of returning a partial bench.
    if (!parseBench(DEFAULT_BENCH_TEXT, &bench, &error)) std::abort();  // caught by the bench tests
    return bench;
}

namespace {

// Formats the error as "line N: text" and returns false, so callers can return fail(...) directly.
bool fail(std::string* error, int line, const std::string& text) {
    if (error) *error = "line " + std::to_string(line) + ": " + text;
    return false;
}

// Serials name the files that keep module state, so they stay plain printable text.
bool serialUsable(const std::string& s) {
    // Rejects spaces, control characters, bytes above '~' and both slash kinds; the empty string,
    // "." and ".." are refused too, since as file names they would point at directories.
    for (unsigned char ch : s)
        if (ch <= ' ' || ch > '~' || ch == '/' || ch == '\\') return false;
    return !s.empty() && s != "." && s != "..";
}

bool toInt(const std::string& s, long* out) {
    try {
        size_t pos = 0;
        // Base 0 accepts decimal, 0x hex and leading-zero octal: "0x10" gives 16, "010" gives 8.
        // Trailing text such as "12abc" fails through pos; non-numeric or out-of-range text fails
        // through the exception.
        long v = std::stol(s, &pos, 0);
        if (pos != s.size()) return false;
        *out = v;
        return true;
    } catch (...) {
        return false;
    }
}

bool toDouble(const std::string& s, double* out) {
    try {
        size_t pos = 0;
        // Trailing text fails as in toInt; stod also accepts forms such as "1e3".
        double v = std::stod(s, &pos);
        if (pos != s.size()) return false;
        *out = v;
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

bool parseBench(const std::string& text, BenchSpec* out, std::string* error) {
    // Everything is built in a local spec and moved into *out only once the whole text is valid,
    // so a failed parse leaves *out untouched.
    BenchSpec b;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    // Model/serial keys of simulated modules across all crates, used to refuse two modules that
    // would share one state.
    std::set<std::string> serials;
    while (std::getline(in, raw)) {
        ++lineNo;
        auto hash = raw.find('#');
        // Everything from the first # on is a comment, so no value can contain #.
        if (hash != std::string::npos) raw.erase(hash);
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (w.empty()) continue;
        const std::string& key = w[0];
        if (key == "generation") {
            long v;
            if (w.size() != 2 || !toInt(w[1], &v) || v < 0 || v > 255)
                return fail(error, lineNo, "generation N (0-255)");
            b.generation = static_cast<int>(v);
        } else if (key == "source") {
            double v;
            if (w.size() != 2 || !toDouble(w[1], &v))
                return fail(error, lineNo, "source MILLIVOLTS");
            b.sourceMv = v;
        } else if (key == "crate") {
            // The serial must be 1-15 characters; optional key/value pairs follow it in any order.
            if (w.size() < 2 || w[1].size() > 15)
                return fail(error, lineNo,
                            "crate SERIAL (1-15 characters) [type CODE] [firmware TEXT]");
            // A 17th crate line fails even if it is otherwise valid.
            if (b.crates.size() >= 16) return fail(error, lineNo, "at most 16 crates");
            CrateSpec c;
            c.serial = w[1];
            if (!serialUsable(c.serial))
                return fail(error, lineNo, "crate serial must be printable text without / or \\");
            for (const auto& other : b.crates)
                if (other.serial == c.serial)
                    return fail(error, lineNo, "duplicate crate serial " + c.serial);
            // Words after the serial come in pairs; a repeated key overwrites, so "type 10 type
            // 31" keeps 31.
            for (size_t i = 2; i < w.size(); i += 2) {
                if (i + 1 >= w.size()) return fail(error, lineNo, "missing value after " + w[i]);
                long v;
                if (w[i] == "type") {
                    if (!toInt(w[i + 1], &v) || v < 0 || v > 255)
                        return fail(error, lineNo, "type must be 0-255");
                    c.typeCode = static_cast<int>(v);
                } else if (w[i] == "firmware") {
                    // Firmware is kept as text and is not checked against the packFirmware format
                    // here.
                    if (w[i + 1].size() > 31) return fail(error, lineNo, "firmware text too long");
                    c.firmware = w[i + 1];
                } else {
                    return fail(error, lineNo, "unknown crate key " + w[i]);
                }
            }
            b.crates.push_back(c);
        } else if (key == "slot") {
            if (b.crates.empty()) return fail(error, lineNo, "slot before any crate");
            long slot;
            if (w.size() < 3 || !toInt(w[1], &slot) || slot < 1 || slot > 16)
                return fail(error, lineNo, "slot N (1-16) MODEL [key value]...");
            CrateSpec& c = b.crates.back();
            // Uses the type of the crate line above; with type 31 only slots 1 and 2 exist, so
            // "slot 3" fails.
            if (slot > crateSlotCount(c.typeCode))
                return fail(error, lineNo, "crate " + c.serial + " has no slot " + w[1]);
            for (const auto& m : c.modules)
                if (m.slot == slot) return fail(error, lineNo, "slot " + w[1] + " used twice");
            BenchModule m;
            m.slot = static_cast<int>(slot);
            m.model = w[2];
            m.moduleId = moduleIdOfModel(m.model);
            // Default module serial is the crate serial, a dash and the slot: crate "A7", slot 3
            // gives "A7-3". Its length is checked only after a serial key has had the chance to
            // replace it.
            m.serial = c.serial + "-" + std::to_string(slot);
            size_t i = 3;
            // A model unknown to the registry is allowed only as the literal word ID followed by a
            // number from 1 to 0xFFFE, e.g. "ID 0x1234"; key/value pairs then start at the fifth
            // word.
            if (m.moduleId == 0) {
                long id;
                if (m.model != "ID" || w.size() < 4 || !toInt(w[3], &id) || id <= 0 || id >= 0xFFFF)
                    return fail(error, lineNo, "unknown model " + m.model + " (or ID 0xNNNN)");
                m.moduleId = static_cast<uint16_t>(id);
                i = 4;
            }
            const ModelRow* row = findModel(m.model);
            for (; i < w.size(); i += 2) {
                if (i + 1 >= w.size()) return fail(error, lineNo, "missing value after " + w[i]);
                const std::string& k = w[i];
                const std::string& v = w[i + 1];
                if (k == "serial") {
                    if (v.size() > 16)
                        return fail(error, lineNo, "serial longer than 16 characters");
                    if (!serialUsable(v))
                        return fail(error, lineNo, "serial must be printable text without / or \\");
                    m.serial = v;
                    continue;
                }
                // When the model has no registry row or no check, only the serial key is accepted;
                // any other key must pass the model's check, which supplies the error text.
                if (!row || !row->checkSetting) return fail(error, lineNo, "unknown slot key " + k);
                std::string why;
                if (!row->checkSetting(k, v, &why)) return fail(error, lineNo, why);
                // Settings keep their order, duplicates included; BenchModule::setting reads the
                // last one.
                m.settings.emplace_back(k, v);
            }
            if (m.serial.size() > 16)
                return fail(error, lineNo,
                            "module serial " + m.serial +
                                " longer than 16 characters; give one with 'serial'");
            // Simulated modules keep their state per model and serial, so two never share one.
            if (row && row->make && !serials.insert(m.model + "/" + m.serial).second)
                return fail(error, lineNo, "duplicate " + m.model + " serial " + m.serial);
            c.modules.push_back(m);
        } else {
            return fail(error, lineNo, "unknown keyword " + key);
        }
    }
    // A text without any crate line, including an empty text, is refused.
    if (b.crates.empty()) {
        if (error) *error = "bench holds no crate";
        return false;
    }
    *out = std::move(b);
    return true;
}

bool loadBenchFile(const std::string& path, BenchSpec* out, std::string* error) {
    std::vector<uint8_t> bytes;
    std::string e;
    // A missing file is reported with the system text for ENOENT; any other failure carries the
    // reader's own message.
    const FileRead r = readRegularFile(path, MAX_BENCH_FILE_BYTES, false, &bytes, &e);
    if (r != FileRead::Read) {
        if (error)
            *error = r == FileRead::Missing
                         ? "cannot read bench file " + path + ": " + std::strerror(ENOENT)
                         : "cannot read bench file: " + e;
        return false;
    }
    // Parse errors are prefixed with the path, giving "path: line N: ...".
    if (!parseBench(std::string(bytes.begin(), bytes.end()), out, &e)) {
        if (error) *error = path + ": " + e;
        return false;
    }
    return true;
}

}  // namespace qmbd
