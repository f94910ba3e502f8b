// What makes the class library this program's: its policy and its one module class.
#pragma once

#include "nqmeaspolicy.h"

// QMB72_metr opens and closes crate connections silently, leaves out crates of unknown type,
// names the model in the no-module warning, shows the date with the time in the log and leaves
// hidden cells out of a copied selection.
NQMeasPolicy qmb72Policy();

// Sets the policy and registers QMB72 for the module id 0x4848; once, before any device exists.
void installQmb72Program();
