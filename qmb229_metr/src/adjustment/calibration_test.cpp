// Calibration test: three points per range, a line through each channel's readings, the new
// codes into the coefficient table, and the set of a reference into the module EEPROM only
// when all eight ranges are within the limits.
#include "adjust_tests.h"
#include "test_points.h"

#include "qmb229log/log_writers.h"
#include "qmb229metr_coeffs.h"
#include "qmb229metr_state.h"

#include "qmb229metrology/adjust_calibration.h"
#include "qmb229metrology/adjust_result.h"
#include "qmb229metrology/grading.h"

namespace {

constexpr int THIS_TEST = 2;

int CalibrateRange(int ref, int range) {
    WriteRangeHeader(range, false);
    double uref[ADJUST_POINTS];
    double u[ADJUST_POINTS][METR_CHANNELS];
    for (int k = 0; k < ADJUST_POINTS; ++k) {
        const double point = kAdjustCalibrationPoints[range][k];
        const int rc = MeasureTestPoint(range, 0, ref, point, &uref[k], u[k]);
        if (rc != TEST_PASSED) return rc;
        WriteTestText(AdjustReadingsText(point, uref[k], u[k]));
    }

    AdjustChannelFit fits[METR_CHANNELS];
    for (int c = 0; c < METR_CHANNELS; ++c) {
        const double y[ADJUST_POINTS] = {u[0][c], u[1][c], u[2][c]};
        double slope = 0.0, intercept = 0.0;
        if (!LinearFit(uref, y, ADJUST_POINTS, &slope, &intercept)) {
            WriteTestText("  LinearFit() --> Bad!!!");
            return TEST_ABORTED;
        }
        fits[c] = FitToCoeffs(range, slope, intercept);
        // The table keeps every range's new codes, also when a later range fails.
        if (fits[c].codesOk)
            SetCoeffCodes(&coeffs[ref].rec[range][c], range, fits[c].scaleCode, fits[c].offsetCode);
    }
    if (StopRequested()) return TEST_ABORTED;

    bool scaleOk = false, offsetOk = false;
    WriteTestLine(AdjustScaleRow(fits, &scaleOk));
    if (!scaleOk) return TEST_OUT_OF_TOLERANCE;
    WriteTestLine(AdjustOffsetRow(fits, &offsetOk));
    return offsetOk ? TEST_PASSED : TEST_OUT_OF_TOLERANCE;
}

// The 5.0 V set at 100 on every module; the 2.5 V set at 600 only where the module has one.
int WriteAdjustCoeffs(int ref) {
    if (ModuleType() == 0 && ref == COEFF_SET_2V5) return TEST_ERROR;
    return WriteFabricCoeffs(ref);
}

int CalibrateModule() {
    WriteTestText(LineF("  Проверяется  модуль QMB-229-%s", ModuleTypeName(ModuleType())));
    int rc = PrepareTestCalibrator();
    if (rc != TEST_PASSED) return rc;
    for (int ref = COEFF_SET_2V5; ref <= COEFF_SET_5V0; ++ref) {
        if (StopRequested()) return TEST_ABORTED;
        if (ref == COEFF_SET_2V5 && ModuleType() == 0) continue;
        WriteTestLines(ReferenceHeaderLines(ref));
        for (int range = 0; range < METR_RANGES; ++range) {
            rc = CalibrateRange(ref, range);
            if (rc != TEST_PASSED) return rc;
        }
        WriteTestBlank();
        if (WriteAdjustCoeffs(ref) != 0) {
            WriteTestLine(
                ColouredLogLine(LineF("    Ошибка записи калибровочных коэффициентов для опорного "
                                      "напряжения %s !!!",
                                      RefVoltageStr[ref]),
                                COLOUR_BLACK, COLOUR_RED));
            return TEST_ERROR;
        }
        WriteTestLine(ColouredLogLine(
            LineF("    Запись калибровочных коэффициентов для опорного напряжения %s "
                  "успешно завершена!!!",
                  RefVoltageStr[ref]),
            COLOUR_WHITE, 0x008000));
    }
    return TEST_PASSED;
}

int AdjustCalibrateWorker(void *) {
    TestResult = CalibrateModule();
    return 0;
}

}  // namespace

int RunCalibrationTest() { return RunTestWorker(THIS_TEST, AdjustCalibrateWorker); }
