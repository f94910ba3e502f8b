/*
 * Defines the single timing record that every wait and settle reads.
 */
#include "station_timing.h"

StationTiming Timing;
