/*
 * Checks and reads the bench-file keys of a QMB187 slot: signalField maps a key such as "amp2" to
 * a field of a two-channel InputSignal array, and limitsOf gives that field's allowed range. The
 * check resolves keys against a scratch array, so checking changes nothing, while qmb187Settings
 * writes every known key over the defaults and skips unknown ones.
 */
#include "qmb187_settings.h"

#include <cstdlib>

#include "qmbd/admin.h"

namespace qmbd::qmb187 {
namespace {

constexpr double MAX_VOLTS = 100.0;
constexpr double MAX_HZ = 5e6;

// The field of channel `ch` a key names ("dc1" ... "noise2"), or null.
double* signalField(InputSignal* inputs, const std::string& key) {
    if (key.size() < 2) return nullptr;
    const char last = key.back();
    if (last != '1' && last != '2') return nullptr;
    // The last character picks the channel: '1' gives index 0 and '2' gives index 1.
    InputSignal& s = inputs[last - '1'];
    const std::string name = key.substr(0, key.size() - 1);
    if (name == "dc") return &s.dc;
    if (name == "amp") return &s.amplitude;
    if (name == "freq") return &s.frequency;
    if (name == "noise") return &s.noiseRms;
    return nullptr;
}

bool limitsOf(const std::string& key, double* low, double* high) {
    // The key must already have passed signalField; "dc1" allows -100 to 100, "freq2" 0 to 5e6,
    // and every other field 0 to 100.
    const std::string name = key.substr(0, key.size() - 1);
    *low = name == "dc" ? -MAX_VOLTS : 0.0;
    *high = name == "freq" ? MAX_HZ : MAX_VOLTS;
    return true;
}

}  // namespace

bool checkQmb187Setting(const std::string& key, const std::string& value, std::string* error) {
    if (key == "fpga") {
        if (value == "loaded" || value == "unloaded") return true;
        *error = "fpga must be loaded or unloaded";
        return false;
    }
    InputSignal probe[2];
    if (!signalField(probe, key)) {
        *error = "unknown slot key " + key;
        return false;
    }
    double low = 0, high = 0, v = 0;
    limitsOf(key, &low, &high);
    if (adminReal(value, low, high, &v)) return true;
    *error = key + " must be a number from " + std::to_string(low) + " to " + std::to_string(high);
    return false;
}

Qmb187Settings qmb187Settings(const BenchModule& desc) {
    Qmb187Settings s;
    for (const auto& [key, value] : desc.settings) {
        if (key == "fpga") {
            s.fpgaLoaded = value == "loaded";
        } else if (double* field = signalField(s.inputs.data(), key)) {
            *field = std::strtod(value.c_str(), nullptr);
        }
    }
    return s;
}

}  // namespace qmbd::qmb187
