// The QMB136's own keys of a bench slot line: `inK VOLTS` (K 1-16) the DC voltage of an input,
// `rK OHMS` (K 1-8) the resistor on an input, `noise UV` the reading noise in microvolts rms.
#pragma once

#include <string>

#include "qmb136_physics.h"
#include "qmbd/bench.h"

namespace qmbd {

bool checkQmb136Setting(const std::string& key, const std::string& value, std::string* error);
// The inputs of a slot whose keys have passed the check (defaults for the keys not given).
qmb136::Inputs qmb136Inputs(const BenchModule& desc);
double qmb136NoiseUv(const BenchModule& desc);

}  // namespace qmbd
