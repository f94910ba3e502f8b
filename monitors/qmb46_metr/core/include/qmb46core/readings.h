// One block of one channel turned into its readings.
#pragma once

#include <vector>

#include "qmb46core/display_rule.h"

// Fewer values than this per channel make no reading: such a block is skipped, not shown.
constexpr int MIN_VALUES_TO_SHOW = 16;

// Dominant frequency (Hz) of `count` samples taken `samplingRate` times a second: the samples
// are centred between their extremes, windowed (4-term Blackman-Harris) and searched for their
// strongest spectral line. The samples are changed in place. -1 when it cannot be found.
double FindFRQ(double* samples, int count, double samplingRate);

// Readings of `count` samples in volts by the channel's mode; DC and RMS come from the samples
// as they are, before the frequency finder changes them. False when the block makes none.
bool ComputeReading(int mode, double* samples, int count, int samplingRate, ChannelReading* out);
