/*
 * Names and checks the QMB229's slot keys. checkQmb229Setting vets each key and value, and
 * qmb229Settings then reads them with defaults. It converts without further checks, relying on the
 * check having passed.
 */
#include "qmb229_settings.h"

#include <cstdlib>

#include "qmbd/admin.h"

namespace qmbd {

int qmb229TypeOfName(const std::string& name) {
    if (name == "M3" || name == "0") return 0;
    if (name == "M1" || name == "1") return 1;
    if (name == "M2" || name == "2") return 2;
    return -1;
}

const char* qmb229TypeName(int type) {
    switch (type) {
    case 0: return "M3";
    case 1: return "M1";
    case 2: return "M2";
    default: return "?";
    }
}

bool isQmb229Preset(const std::string& name) {
    return name == "uncalibrated" || name == "calibrated" || name == "blank";
}

bool checkQmb229Setting(const std::string& key, const std::string& value, std::string* error) {
    double noise = 0;
    if (key == "type") {
        if (qmb229TypeOfName(value) >= 0) return true;
        *error = "type must be M1, M2 or M3";
    } else if (key == "preset") {
        if (isQmb229Preset(value)) return true;
        *error = "preset must be uncalibrated, calibrated or blank";
    } else if (key == "noise") {
        // Noise is accepted from 0 to 1e6 µV rms.
        if (adminReal(value, 0.0, 1e6, &noise)) return true;
        *error = "noise must be >= 0 (uV rms)";
    } else {
        *error = "unknown slot key " + key;
    }
    return false;
}

Qmb229Settings qmb229Settings(const BenchModule& desc) {
    Qmb229Settings s;
    // Without a type key the module is an M1 (type 1).
    s.type = qmb229TypeOfName(desc.setting("type", "M1"));
    s.preset = desc.setting("preset", s.preset);
    s.noiseUv = std::strtod(desc.setting("noise", "0").c_str(), nullptr);
    return s;
}

}  // namespace qmbd
