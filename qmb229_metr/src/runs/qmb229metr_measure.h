// One-shot measurements for the calibration, verification and reference runs: set the
// GS-08 source, read its voltmeter, measure a job's channels once. Callers get a result code
// and use a reading only when it is 0; a failing calibrator call marks it offline.
#pragma once

#include "qmb229metr_jobs.h"

#include <atomic>

// Sample sets of one one-shot measurement: ten words per channel, two per channel and set.
constexpr int ONE_SHOT_SETS = 5;

extern double RECIVED_229_U[8];           // one-shot module values per job channel, mV
extern std::atomic<double> RECIVED_GS_U;  // last corrected voltmeter reading, mV
extern double voltage[1024];              // module library output (volts)

// Fills the module record's acquisition fields before a configuration (QMB229_SetADC): the
// record size, the channel mode and the coefficient switches; the channel table is the caller's.
void PrepareModuleRecord(int acquisitionMode, int useFactoryCoeffs, int reference);

// Source range 2 (±250 mV) at value mV, corrected by the range's gain and offset.
// 0, or the library's nonzero result (GS08ONLINE := 0).
int SET_SDAC(double mV);
// Voltmeter reading in mV, corrected by gain and offset of the current range, into *mV.
// 0, or the library's nonzero result (*mV untouched, GS08ONLINE := 0).
int GET_UDAC(double *mV);
// Measures the job's channels on its range once (10 sample sets, 10 s at most) into
// RECIVED_229_U[0 .. count-1]. 0; 1 when too few words arrived; else the module library's
// code. The module is stopped on every way out once it started.
int GET_CHANNEL_VAL(const AutoJob &job, int useFactoryCoeffs, int reference);
