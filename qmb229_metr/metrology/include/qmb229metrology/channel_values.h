// Per-channel DC values of a one-shot measurement.
#pragma once

// `volts` holds `count` values from the module library, channel-interleaved
// over n channels (value j belongs to job channel j mod n). Only complete
// sample sets are used. out_mV[i] := 1000 * DC estimate of channel i.
// Returns 0; -1 when n is not 1..8 or not one complete set arrived (out_mV
// untouched); else the estimator's negative code.
int ChannelDcValues(const double* volts, int count, int n, double out_mV[8]);
