#include "qmb229metrology/calibrator_ranges.h"

#include <cmath>

int SourceAutoRange(double value_mV) {
    double a = std::fabs(value_mV);
    if (a <= 0.0) return 3;
    if (a < 250.0) return 2;
    if (a < 4096.0) return 1;
    return 0;
}

int MeterAutoRange(int range, double reading_mV) {
    double a = std::fabs(reading_mV);
    // Up first, then down, in this order: a reading far off the range walks it in one pass.
    if (range == 3 && a > 150.0) range = 2;
    if (range == 2 && a > 500.0) range = 1;
    if (range == 1 && a > 2500.0) range = 0;
    if (range == 0 && a < 2500.0) range = 1;
    if (range == 1 && a < 500.0) range = 2;
    if (range == 2 && a < 150.0) range = 3;
    return range;
}
