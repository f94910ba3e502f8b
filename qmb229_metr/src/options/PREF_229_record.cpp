/*
 * Holds the voltage limits of each range and maps a table number to the DefsRecord array it names.
 * It also forces the counts and indices of a record into the bounds that other code indexes arrays
 * and controls with.
 */
#include "qmb229settings/PREF_229_record.h"

#include <cmath>

// Ranges 0-3 span ±limit. Ranges 4-7 have the same maximum but start above zero.
const double MAX_RANGES[RANGES] = {9.5, 19.0, 38.0, 76.0, 9.5, 19.0, 38.0, 76.0};
const double MIN_RANGES[RANGES] = {-9.5, -19.0, -38.0, -76.0, 0.5, 1.0, 2.0, 4.0};

// Table numbers 0-6 name the seven per-range arrays in this fixed order. Any other number gives
// nullptr.
double *AutoTable(DefsRecord &d, int t) {
    switch (t) {
    case 0: return d.maxValue;
    case 1: return d.minValue;
    case 2: return d.zeroValue;
    case 3: return d.maxOffset;
    case 4: return d.minOffset;
    case 5: return d.maxScale;
    case 6: return d.minScale;
    default: return nullptr;
    }
}

const double *AutoTable(const DefsRecord &d, int t) {
    // Shares the mapping with the non-const overload. The pointer it returns is const, so callers
    // only read through it.
    return AutoTable(const_cast<DefsRecord &>(d), t);
}

namespace {

void Clamp(int32_t &v, int32_t lo, int32_t hi) {
    if (v < lo)
        v = lo;
    else if (v > hi)
        v = hi;
}

}  // namespace

// Clamps each bounded field into its range. For example, a pointCount of 99 becomes MAX_POINTS and
// a digits value of -7 becomes -1.
void ClampDefs(DefsRecord &d) {
    for (int32_t &n : d.pointCount) Clamp(n, 0, MAX_POINTS);
    Clamp(d.refIndex, 0, 1);
    for (int32_t &p : d.meterDigits) Clamp(p, -1, 8);
    for (int32_t &p : d.moduleDigits) Clamp(p, -1, 8);
    Clamp(d.errorDigits, -1, 8);
    Clamp(d.indicatorInterval, 0, MAX_INDICATOR_INTERVAL_MS);
    Clamp(d.comPortIndex, 0, COM_PORT_ITEMS - 1);
    Clamp(d.meterRangeIndex, 0, RANGE_RING_ITEMS - 1);
    Clamp(d.sourceRangeIndex, 0, RANGE_RING_ITEMS - 1);
    Clamp(d.userChannelMode, 0, CHANNEL_MODES - 1);
    Clamp(d.errorType, 0, ERROR_TYPES - 1);
    // The source value goes to the calibrator as it is.
    if (!std::isfinite(d.sourceVoltage)) d.sourceVoltage = 0.0;
}
