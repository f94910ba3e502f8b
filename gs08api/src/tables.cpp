// Tables published for callers; the library reads some of them itself.
#include "gs08api.h"

extern "C" {

// Each voltmeter and ammeter _FULL entry from the third on is 2.5 times its partner, for example
// 625 = 2.5 × 250 and 0.7972 ≈ 2.5 × 0.3189. The first two voltmeter entries are equal.
const double _RAM_FREQ[5] = {20000000, 2000000, 200000, 20000, 2000};
const double _FDAC_RANGE[9] = {10000, 5000, 2000, 1000, 500, 250, 200, 100, 0};
const double _FDAC_FILTER[4] = {1000000, 20000, 5000, 400};
const double _SDAC_RANGE[4] = {10000, 4096, 250, 0};
const double _UADC_RANGE[5] = {12200, 6100, 250, 62.5, 15.625};
const double _UADC_RANGE_FULL[5] = {12200, 6100, 625, 156.25, 39.0625};
const double _IADC_RANGE[8] = {0.3189, 0.6378, 1.2755, 2.551, 5.0201, 10.0402, 20.0803, 250};
const double _IADC_RANGE_FULL[8] = {0.7972, 1.5944, 3.1888, 6.3776, 12.5502, 25.1004, 50.2008, 625};
const double _IADC_SHUNT[8] = {392, 392, 392, 392, 49.8, 49.8, 49.8, 2};

// The last row is all zeros with a null name and closes the list. A reader can stop at the null
// name instead of counting to 9.
const GS08ObjectType _OBJECTS[9] = {
    {1, 1, 1, -10000, 10000, "MZ63-A1"},
    {1, 1, 2, 0, 20000, "MZ63-A2"},
    {1, 1, 3, -25, 75, "MZ63-A3"},
    {1, 2, 1, 0, 3920, "MZ63-B1"},
    {1, 2, 2, -2000, 2000, "MZ63-B2"},
    {1, 2, 3, 0, 4000, "MZ63-B3"},
    {1, 3, 1, 0, 1000, "MZ63-C1"},
    {1, 3, 2, 0, 1000, "MZ63-C2"},
    {0, 0, 0, 0, 0, nullptr},
};

}  // extern "C"
