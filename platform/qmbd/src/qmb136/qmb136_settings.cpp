/*
 * Checks a QMB136 bench slot key and its value, and turns a slot's keys into the inputs and noise
 * the simulator uses. The readers call strtod without checks, so they rely on checkQmb136Setting
 * having already accepted the values.
 */
#include "qmb136_settings.h"

#include <cstdlib>

#include "qmbd/admin.h"

namespace qmbd {

namespace {

// The input number of a key "<prefix>K" with K in 1..count, else 0.
int inputOfKey(const std::string& key, const std::string& prefix, int count) {
    // The key must start with prefix, and the rest must be an integer from 1 to count. So "in17"
    // or "r0" gives 0, which callers treat as no match.
    if (key.compare(0, prefix.size(), prefix) != 0) return 0;
    long k = 0;
    return adminInteger(key.substr(prefix.size()), 1, count, &k) ? static_cast<int>(k) : 0;
}

}  // namespace

bool checkQmb136Setting(const std::string& key, const std::string& value, std::string* error) {
    double v = 0;
    if (inputOfKey(key, "in", qmb136::INPUTS)) {
        if (adminReal(value, -100.0, 100.0, &v)) return true;
        *error = key + " must be a voltage within +-100 V";
    } else if (inputOfKey(key, "r", qmb136::RES_INPUTS)) {
        if (adminReal(value, 0.0, 1e7, &v)) return true;
        *error = key + " must be a resistance of 0 to 1e7 ohms";
    } else if (key == "noise") {
        if (adminReal(value, 0.0, 1e6, &v)) return true;
        *error = "noise must be >= 0 (uV rms)";
    } else {
        *error = "unknown slot key " + key;
    }
    return false;
}

qmb136::Inputs qmb136Inputs(const BenchModule& desc) {
    qmb136::Inputs in = qmb136::defaultInputs();
    for (int k = 1; k <= qmb136::INPUTS; ++k) {
        std::string v = desc.setting("in" + std::to_string(k));
        // Keys not given keep the values from defaultInputs. EMF values are never taken from the
        // bench.
        if (!v.empty()) in.volts[static_cast<size_t>(k - 1)] = std::strtod(v.c_str(), nullptr);
    }
    for (int k = 1; k <= qmb136::RES_INPUTS; ++k) {
        std::string v = desc.setting("r" + std::to_string(k));
        if (!v.empty()) in.ohms[static_cast<size_t>(k - 1)] = std::strtod(v.c_str(), nullptr);
    }
    return in;
}

// A missing noise key reads as "0", which means no noise.
double qmb136NoiseUv(const BenchModule& desc) {
    return std::strtod(desc.setting("noise", "0").c_str(), nullptr);
}

}  // namespace qmbd
