// The mezzanine type table that fits the default bench's carrier: one type per kind of board it
// holds (a pair of voltage boards forms one selection set), the unknown board left out.
#pragma once

#include "qmb63core/sett.h"

// Fills the type table and the count; the other fields stay.
void FillBenchTypes(Qmb63Sett* sett);
