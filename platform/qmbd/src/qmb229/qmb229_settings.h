// The QMB229's own keys of a bench slot line: `type M1|M2|M3`, `preset ...`, `noise UV`.
#pragma once

#include <string>

#include "qmbd/bench.h"

namespace qmbd {

struct Qmb229Settings {
    int type = 1;                         // 0 "M3", 1 "M1", 2 "M2"
    std::string preset = "uncalibrated";  // EEPROM while the state directory holds none
    double noiseUv = 0.0;                 // Gaussian reading noise, microvolts rms
};

// "M1" -> 1, "M2" -> 2, "M3" -> 0 (the digits too); -1 when unknown.
int qmb229TypeOfName(const std::string& name);
const char* qmb229TypeName(int type);
bool isQmb229Preset(const std::string& name);

bool checkQmb229Setting(const std::string& key, const std::string& value, std::string* error);
// The settings of a slot whose keys have passed the check.
Qmb229Settings qmb229Settings(const BenchModule& desc);

}  // namespace qmbd
