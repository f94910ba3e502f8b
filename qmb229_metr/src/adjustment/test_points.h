// One point of the calibration tests: the calibrator's source, its voltmeter and a one-shot
// measurement of all eight channels, with the stop request checked after every step.
#pragma once

#include <atomic>

// Every channel 1..8 on `range` at once (bridge mode 0), ten samples each, DC in mV. 0, 1
// when too few words arrived, else the module library's code. The module is stopped again.
int MeasureAllChannels(int range, int useFactoryCoeffs, int reference, double mV[8]);

// Sets the source to point, waits Timing.testPointSettleS, reads the voltmeter into *uref and
// measures the channels into u. TEST_PASSED, TEST_ERROR (a calibrator failure is written to the
// log; a module failure is not) or TEST_ABORTED.
int MeasureTestPoint(int range, int useFactoryCoeffs, int reference, double point, double *uref,
                     double u[8]);

// Puts the calibrator's source and voltmeter on the ranges of the tests: 0, or TEST_ERROR
// with the reason in the log.
int PrepareTestCalibrator();

bool StopRequested();

// Empty line, the range line (white on teal) and the column header (white on black), with
// the error columns for the check.
void WriteRangeHeader(int range, bool withErrors);
