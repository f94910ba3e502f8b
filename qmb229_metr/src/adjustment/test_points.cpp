/*
 * Runs one point of the calibrator tests through the RunDev hooks: set the source, let it settle,
 * read the calibrator's voltmeter, then measure all eight channels. After each step it returns
 * TEST_ABORTED if a stop is requested. A missing hook counts as a failure. WriteRangeHeader prints
 * the range title and column header that precede each range's points.
 */
#include "test_points.h"

#include "adjust_tests.h"
#include "qmb229metr_run_devices.h"
#include "qmb229metr_state.h"

#include "qmb229metrology/adjust_calibration.h"
#include "qmb229metrology/adjust_result.h"
#include "qmb229metrology/fabric_coeffs.h"
#include "qmb229metrology/grading.h"
#include "station_timing.h"

// The program's close stops a test as Esc does: the close may have answered a prompt whose plug
// was never fitted.
bool StopRequested() { return IsEscPressed != 0 || CloseBegun(); }

// The job lists channels 0..METR_CHANNELS-1 in order; without a measuring hook the result is -1.
int MeasureAllChannels(int range, int useFactoryCoeffs, int reference, double mV[8]) {
    AutoJob job{};
    job.range = range;
    job.count = METR_CHANNELS;
    for (int c = 0; c < METR_CHANNELS; ++c) job.channels[c] = c;
    return RunDev.measureChannels ? RunDev.measureChannels(job, useFactoryCoeffs, reference, mV)
                                  : -1;
}

int PrepareTestCalibrator() {
    // A missing hook and a nonzero return both give TEST_ERROR with the same log line.
    if (RunDev.prepareCalibrator && RunDev.prepareCalibrator() == 0) return TEST_PASSED;
    WriteTestText("  Ошибка GS08SetConfiguration(): невозможно настроить калибратор!");
    return TEST_ERROR;
}

int MeasureTestPoint(int range, int useFactoryCoeffs, int reference, double point, double *uref,
                     double u[8]) {
    if (!RunDev.setSource || RunDev.setSource(point) != 0) {
        WriteTestText("  Ошибка SET_SDAC(): калибратор не установил напряжение источника!");
        return TEST_ERROR;
    }
    // The stop check comes after the settle delay, so a stop requested during it waits up to
    // testPointSettleS.
    Delay(Timing.testPointSettleS);
    if (StopRequested()) return TEST_ABORTED;
    if (!RunDev.readMeter || RunDev.readMeter(uref) != 0) {
        WriteTestText("  Ошибка GET_UDAC(): вольтметр калибратора не дал отсчёта!");
        return TEST_ERROR;
    }
    if (StopRequested()) return TEST_ABORTED;
    // A module failure writes nothing to the log here, unlike the calibrator failures above.
    if (MeasureAllChannels(range, useFactoryCoeffs, reference, u) != 0) return TEST_ERROR;
    if (StopRequested()) return TEST_ABORTED;
    return TEST_PASSED;
}

void WriteRangeHeader(int range, bool withErrors) {
    WriteTestBlank();
    WriteTestLine(
        ColouredLogLine(std::string("    Входной диапазон ") + kAdjustRangeNames[range & 7] + ":",
                        COLOUR_WHITE, COLOUR_TEAL));
    WriteTestLine(ColouredLogLine(AdjustColumnHeader(withErrors), COLOUR_WHITE, COLOUR_BLACK));
}
