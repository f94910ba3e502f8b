// Pieces the calibration and verification runs of page 1 share: their log, how they start
// and how every way out of them ends.
#pragma once

#include "qmb229metrology/jobs.h"
#include "qmb229metrology/log_lines.h"

#include "uirt/uirt.h"

#include <atomic>
#include <string>
#include <vector>

// Log list of page 1.
constexpr int RUN_LOG_LIST = 0;

// A line to log list `list`: coloured, plain, or an empty row when it has no text.
void WriteLogLine(int list, const LogLine &line);

void WriteRunLine(const LogLine &line);
void WriteRunLines(const std::vector<LogLine> &lines);

// A press of a run's start button: claims the run, so a second press before the worker
// starts cannot start a second one, then makes the jobs and schedules `worker`, whose pool
// id lands in `threadHandle` (the previous one is waited for and released first).
void StartRun(ThreadFunctionPtr worker, std::atomic<int> &threadHandle);

// First steps of a run's worker. Without the calibrator or the module it shows `refusal`,
// ends the run and returns false; otherwise the calibrator is set up for the run, and a
// set-up it refuses ends the run with a message too.
bool BeginRun(const char *refusal);

// Applies one point, waits `settleS`, reads the voltmeter and the job's channels (with the
// stored coefficients or without). False, the operator told, when any step failed.
bool MeasureRunPoint(const AutoJob &job, int useFactoryCoeffs, int ref, double point,
                     double settleS, double *uref, double u[8]);

// The failure that ends a run: the popup (naming a lost crate server connection first, with
// the station then marked offline) and the same reason with its time in the run's log.
void ReportRunFailure(const char *title, const std::string &text);

// Every way out of a run: the run flag cleared, the controls redrawn, the options usable.
void EndRun();

// True (and the operator told what holds the module) while a connect sequence, a run, a write
// or an adjustment test (or a test's worker that outlived its bound) uses the module, and during
// the close: the coefficient table and the EEPROM must not be read, changed or written under it.
bool RefusedDuringRun();

// Sets of coefficients the last calibration run changed (bit s = set s), for "Write".
extern std::atomic<int> CalibratedSets;

// The verification and calibration workers, for tests that run them directly.
int VerifyWorker(void *unused);
int CalibrateWorker(void *unused);
