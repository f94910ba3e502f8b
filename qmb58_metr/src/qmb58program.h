// What makes the class library this program's: its policy and its one module class.
#pragma once

#include "nqmeaspolicy.h"

// QMB58_metr opens and closes crate connections silently (no operation report, not even on a
// failure), lists crates of unknown type as "Unknown", names no model in its warnings.
NQMeasPolicy qmb58Policy();

// Sets the policy and registers QMB58 for the module id 0x3A3A; once, before any device exists.
void installQmb58Program();
