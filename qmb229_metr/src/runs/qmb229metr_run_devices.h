// What the calibration and verification runs need from the calibrator and the module,
// as one table of entries. The program fills it with its calibrator and module routines;
// tests fill it with simulated ones. An empty entry makes a run end with a clear message.
#pragma once

#include "qmb229metrology/jobs.h"

struct RunDevices {
    // Calibrator set up for a run: voltmeter range 3, source range 2. 0 or negative.
    int (*prepareCalibrator)() = nullptr;
    // Applies a source value (mV). 0 or negative (the calibrator went offline).
    int (*setSource)(double mV) = nullptr;
    // Reads the voltmeter, corrected, mV. 0 or negative (nothing may be graded from it).
    int (*readMeter)(double *mV) = nullptr;
    // One-shot measurement of the job's channels with or without the stored coefficients
    // at a reference (0 = 2.5 V, 1 = 5.0 V): 0 and mV per job channel, or nonzero.
    int (*measureChannels)(const AutoJob &job, int useFactoryCoeffs, int reference,
                           double mV[8]) = nullptr;
};
extern RunDevices RunDev;

// The voltmeter range the runs measure on (its digits format the readings).
constexpr int RUN_METER_RANGE = 3;
