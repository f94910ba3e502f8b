// Continuous acquisition of the multimeter page: the module receive worker fills the sample
// store, the indicator worker turns it into the channel displays, the calibrator receive
// worker drives the GS-08 source and shows its auto-ranged voltmeter.
#pragma once

constexpr int MASS_ROWS = 8;
constexpr int MASS_CAPACITY = 20000;

// Sample store, guarded by cs: row k holds the k-th acquired channel's samples (volts).
extern double MASS[MASS_ROWS][MASS_CAPACITY];
extern int MASS_LEN;

// Appends one complete sample set (n values, row k gets values[k]) under cs. A full store
// keeps what it has and drops the set (the indicator empties it every interval). Returns 1
// when stored, 0 when dropped.
int AppendSampleSet(const double *values, int n);

int ModuleRecvWorker(void *unused);
int IndicateWorker(void *unused);
int CalibratorRecvWorker(void *unused);
