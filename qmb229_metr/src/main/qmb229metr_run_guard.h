// A run owns the module and the calibrator. While a calibration, verification or adjustment
// test run is active, no acquisition worker, connect sequence, reference measurement or
// second run may touch either device; the multimeter page's workers wait for the run's end.
#pragma once

#include "device_holders.h"

// Starts the workers of the multimeter page that are not running yet: the module worker with
// an open module, the calibrator worker with the calibrator in use and open. Nothing starts
// while a run owns the devices or a connect sequence runs.
void StartMultimeterWorkers();
// Wired as the station's "devices released": the multimeter page's workers start again on the
// UI thread if that page is then shown.
void MultimeterWorkersAfterRun();
