// Pieces the calibration and verification runs of page 1 share: their log, how they start
// and how every way out of them ends.
#pragma once

#include "qmb229metrology/log_lines.h"

#include <atomic>
#include <vector>

// Log list of page 1.
constexpr int RUN_LOG_LIST = 0;

void WriteRunLine(const LogLine &line);
void WriteRunLines(const std::vector<LogLine> &lines);

// Every way out of a run: the run flag cleared, the controls redrawn, the options usable.
void EndRun();

// True (and the operator told) while a run uses the module: the coefficient table and the
// EEPROM must not be read, changed or written under it.
bool RefusedDuringRun();

// Sets of coefficients the last calibration run changed (bit s = set s), for "Write".
extern std::atomic<int> CalibratedSets;

// The verification and calibration workers, for tests that run them directly.
int VerifyWorker(void *unused);
int CalibrateWorker(void *unused);
