/*
 * Gives the reference factor new/stored, e.g. 5001/5000 = 1.0002, or 1 when either value is not
 * finite and positive.
 */
#include "qmb229metrology/reference_voltage.h"

#include <cmath>

bool ReferenceUsable(double mV) { return std::isfinite(mV) && mV > 0.0; }

double CalcKref(double newRef_mV, double storedRef_mV) {
    if (!ReferenceUsable(newRef_mV) || !ReferenceUsable(storedRef_mV)) return 1.0;
    double k = newRef_mV / storedRef_mV;
    return std::isfinite(k) ? k : 1.0;
}
