// Calibration check: every reference the module has, every range and every point of the
// settings, graded with the stored coefficients applied; the worst channels as a summary.
#include "adjust_tests.h"
#include "test_points.h"

#include "qmb229log/log_writers.h"
#include "qmb229metr_state.h"
#include "qmb229settings/PREF_229_file.h"

#include "qmb229metrology/adjust_calibration.h"
#include "qmb229metrology/adjust_result.h"
#include "qmb229metrology/calibration_check.h"
#include "qmb229metrology/grading.h"

namespace {

constexpr int THIS_TEST = 3;

// Clamps the settings' point count for this range: a negative count checks no points, and a count
// above MAX_POINTS checks only MAX_POINTS points, so points[range] is never read past its end.
int CheckRange(CheckRecord *record, int ref, int range, int *result) {
    WriteRangeHeader(range, true);
    const int count = DEFS.pointCount[range] < 0            ? 0
                      : DEFS.pointCount[range] > MAX_POINTS ? MAX_POINTS
                                                            : DEFS.pointCount[range];
    for (int k = 0; k < count; ++k) {
        const double p = VerifyPointValue(DEFS.points[range][k]);
        double uref = 0.0, u[METR_CHANNELS];
        const int rc = MeasureTestPoint(range, 1, ref, p, &uref, u);
        // A failed measurement ends the whole check with its code, but a point out of tolerance
        // only marks *result, so every later point is still measured and graded.
        if (rc != TEST_PASSED) return rc;
        const CheckRow row =
            GradeCheckPoint(record, ref, range, DEFS.errorType, DEFS.classValue[range], p, uref, u);
        WriteTestLine(row.line);
        if (row.outOfTolerance) *result = TEST_OUT_OF_TOLERANCE;
    }
    return TEST_PASSED;
}

int CheckModule() {
    // The calibrator's result is kept while the module line is written, so the log names the
    // module even when the calibrator could not be prepared; a pass stays TEST_PASSED unless some
    // point is out of tolerance.
    int result = PrepareTestCalibrator();
    CheckRecord record{};
    WriteTestText(LineF("  Проверяется  модуль QMB-229-%s", ModuleTypeName(ModuleType())));
    if (result != TEST_PASSED) return result;
    if (!ErrorTypeValid(DEFS.errorType)) {
        WriteTestText("  Неправильный метод проверки калибровки!!!");
        return TEST_ABORTED;
    }
    WriteTestText("  " + ErrorTypeLine(DEFS.errorType));

    int refs[COEFF_SET_COUNT];
    int refCount = 0;
    for (int ref = COEFF_SET_2V5; ref <= COEFF_SET_5V0; ++ref) {
        if (StopRequested()) return TEST_ABORTED;
        // A type-0 module has no 2.5 V set, so that reference is skipped and left out of refs.
        if (ref == COEFF_SET_2V5 && ModuleType() == 0) continue;
        refs[refCount++] = ref;
        WriteTestLines(ReferenceHeaderLines(ref));
        for (int range = 0; range < METR_RANGES; ++range) {
            const int rc = CheckRange(&record, ref, range, &result);
            if (rc != TEST_PASSED) return rc;
        }
    }
    // The summary comes from the record filled over all checked references, with refCount telling
    // how many entries of refs are valid.
    WriteTestLines(CheckSummaryLines(record, refs, refCount));
    return result;
}

int CalibrationCheckWorker(void *) {
    TestResult = CheckModule();
    return 0;
}

}  // namespace

int RunCalibrationCheck() { return RunTestWorker(THIS_TEST, CalibrationCheckWorker); }
