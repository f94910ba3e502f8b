// The verification points of a range in the settings record: the editor and the generator
// behind the "Verification" options page. Ranges outside 0..RANGES-1 are refused.
#pragma once

#include "qmb229settings/PREF_229_record.h"

// Appends value to the range unless the range is full or already holds exactly that value.
bool AddPoint(DefsRecord &d, int range, double value);
// Removes point index; the later points move up one place.
bool DeletePoint(DefsRecord &d, int range, int index);
void DeleteAllPoints(DefsRecord &d, int range);
// n points evenly spread over MIN_RANGES..MAX_RANGES of the range, ends included. n is
// limited to MAX_POINTS; n <= 0 leaves the range's points as they are; n = 1 gives the span's
// middle.
void GeneratePoints(DefsRecord &d, int range, int n);
