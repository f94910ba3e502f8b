// A whole verification run against a simulated module with known errors,
// before and after a calibration run: the main job of the station in small.
#include <gtest/gtest.h>

#include <cmath>

#include "qmb229metrology/calibration.h"
#include "qmb229metrology/coeff_codes.h"
#include "qmb229metrology/verify_run.h"

namespace {

// A module with a known gain and offset for each range and channel. Read returns the raw reading,
// or the reading passed through coeff_apply_codes with the module's stored codes once useCoeffs is
// set.
struct SimulatedModule {
    double gain[8][8];    // [range][channel]
    double offset[8][8];  // mV
    CoeffSet coeffs;
    bool useCoeffs = false;

    SimulatedModule() {
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                // The gain runs from 1 - 0.014 on channel 0 to 1 + 0.014 on channel 7, plus 0.001
                // per range. For example, range 0 channel 0 has a gain of 0.986.
                gain[r][c] = 1.0 + 0.004 * (c - 3.5) + 0.001 * r;
                // The offset runs from -0.08 mV on channel 0 to +0.06 mV on channel 7, lowered by
                // 0.005 mV per range.
                offset[r][c] = 0.02 * (c - 4) - 0.005 * r;
            }
        SetIdentityCoeffs(&coeffs);
    }
    double Read(int r, int c, double u) const {
        double raw = gain[r][c] * u + offset[r][c];
        if (!useCoeffs) return raw;
        const FabricCoeff& k = coeffs.rec[r][c];
        return coeff_apply_codes(raw, k.scaleCode, k.offsetCode, r);
    }
};

// Five points spread over each range, as the point generator makes them.
double PointOf(int r, int j) {
    // Ranges 0–3 span -hi..hi and ranges 4–7 start just above zero. The middle point of range 0 is
    // -9.5 + 2 * 19 / 4 = 0.
    const double lo[8] = {-9.5, -19.0, -38.0, -76.0, 0.5, 1.0, 2.0, 4.0};
    const double hi[8] = {9.5, 19.0, 38.0, 76.0, 9.5, 19.0, 38.0, 76.0};
    return lo[r] + j * (hi[r] - lo[r]) / 4.0;
}

// Every range gets a 0.1 % class value. With kref at 1 the shown readings are unscaled.
VerifySettings Settings(int errorType) {
    VerifySettings s{};
    s.errorType = errorType;
    for (int r = 0; r < 8; ++r) {
        s.classValue[r] = 0.1;
        s.moduleDigits[r] = 4;
    }
    for (int m = 0; m < 5; ++m) s.meterDigits[m] = 3;
    s.errorDigits = 4;
    s.kref = 1.0;
    return s;
}

// Runs all ranges on all channels; returns the pictures [range][channel] and the summary.
void RunVerification(const SimulatedModule& module, int errorType, int pictures[8][8],
                     std::vector<LogLine>* summary) {
    AutoJobList jobs{};
    JobGenerator(&jobs, SELECT_ALL, SELECT_ALL);
    VerifyRun run{};
    // One run on the 5.0 V reference for module type 1.
    ASSERT_EQ(StartVerifyRun(&run, Settings(errorType), 1, REF_5V0), 0);
    for (int j = 0; j < jobs.quantity; ++j) {
        const AutoJob& job = jobs.jobs[j];
        BeginVerifyJob(&run, job);
        for (int k = 0; k < 5; ++k) {
            // VerifyPointValue turns the zero middle point of the bipolar ranges into 0.05 mV
            // before it is applied and read.
            double p = VerifyPointValue(PointOf(job.range, k));
            double u[8];
            for (int i = 0; i < job.count; ++i) u[i] = module.Read(job.range, job.channels[i], p);
            // The same value is passed as the applied point and as the meter reading.
            VerifyPoint(&run, REF_5V0, job, p, p, u, 3);
        }
        VerifyJobPictures(run, job, pictures[job.range]);
    }
    *summary = VerifySummary(run);
}

void Calibrate(SimulatedModule* module) {
    // The three calibration points for each range come from these maximum, zero and minimum values
    // through CalibrationPointsFor.
    const double maxValue[8] = {9, 18, 36, 76, 9, 18, 37, 76};
    const double minValue[8] = {-9, -18, -36, -76, 0.5, 1, 2, 4};
    const double zeroValue[8] = {0, 0, 0, 0, 0.05, 0.05, 0.05, 0.05};
    AutoJobList jobs{};
    JobGenerator(&jobs, SELECT_ALL, SELECT_ALL);
    module->useCoeffs = false;  // calibration measures without the stored coefficients
    for (int j = 0; j < jobs.quantity; ++j) {
        const AutoJob& job = jobs.jobs[j];
        int r = job.range;
        CalibrationPoints p = CalibrationPointsFor(r, maxValue[r], zeroValue[r], minValue[r]);
        const double applied[3] = {p.p1, p.p2, p.p3};
        CalibrationJobReadings in{};
        for (int k = 0; k < 3; ++k) {
            in.U[k] = applied[k];
            for (int i = 0; i < job.count; ++i)
                in.M[k][i] = module->Read(r, job.channels[i], applied[k]);
        }
        CalibrationJobResult result{};
        // With gains between 0.986 and 1.021, every calibration stays inside the 0.9..1.1 limits,
        // so no channel may be refused.
        CalibrateJob(&module->coeffs, r, job.channels, job.count, in, 0.9, 1.1, &result);
        ASSERT_EQ(result.anyRefused, 0) << "range " << r;
    }
    // From here on Read applies the new codes, as the second verification run needs.
    module->useCoeffs = true;
}

// For both error types, the uncalibrated module must fail in more than half of the 64 range and
// channel cells. The summary then has three heading lines and one red line per range. After
// calibration every cell must reach PICTURE_HALF and every summary line must be green.
TEST(VerifyRun, UncalibratedModuleFailsAndPassesAfterCalibration) {
    for (int errorType : {ERROR_REDUCED, ERROR_RELATIVE}) {
        SCOPED_TRACE(errorType);
        SimulatedModule module;
        int pictures[8][8] = {};
        std::vector<LogLine> summary;
        RunVerification(module, errorType, pictures, &summary);
        int failed = 0;
        for (auto& range : pictures)
            for (int pic : range) failed += pic == PICTURE_FAILED;
        EXPECT_GT(failed, 32);
        ASSERT_EQ(summary.size(), 3u + 8u);  // every range has an error line
        EXPECT_EQ(summary[3].backColour, COLOUR_RED);

        Calibrate(&module);
        RunVerification(module, errorType, pictures, &summary);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                EXPECT_EQ(pictures[r][c], PICTURE_HALF) << "range " << r << " channel " << c;
        for (size_t i = 3; i < summary.size(); ++i)
            EXPECT_EQ(summary[i].backColour, COLOUR_GREEN) << summary[i].text;
    }
}

// Type 2 is refused with -1 and no references set. Module type 0 with both references selected
// runs 5.0 V only.
TEST(VerifyRun, UnknownErrorTypeDoesNotStart) {
    VerifyRun run{};
    EXPECT_EQ(StartVerifyRun(&run, Settings(2), 1, REF_SELECT_BOTH), -1);
    EXPECT_EQ(run.refCount, 0);
    EXPECT_EQ(StartVerifyRun(&run, Settings(ERROR_REDUCED), 0, REF_SELECT_BOTH), 0);
    EXPECT_EQ(run.refCount, 1);  // type "M3": 5.0 V only
    EXPECT_EQ(run.refs[0], REF_5V0);
}

// Kref 1.5 shows the 5.0 mV reading as 7.5000 (four module digits). Grading still compares the
// unscaled 5.0 with 5.0, so the line stays green and the picture is PICTURE_HALF.
TEST(VerifyRun, KrefScalesTheShownReadingsButNotTheGrade) {
    VerifySettings s = Settings(ERROR_REDUCED);
    s.kref = 1.5;
    VerifyRun run{};
    ASSERT_EQ(StartVerifyRun(&run, s, 1, REF_5V0), 0);
    AutoJob job{};
    job.range = 0;
    job.count = 1;
    BeginVerifyJob(&run, job);
    const double u[1] = {5.0};
    LogLine line = VerifyPoint(&run, REF_5V0, job, 5.0, 5.0, u, 3);
    EXPECT_NE(line.text.find("7.5000"), std::string::npos) << line.text;
    EXPECT_EQ(line.backColour, COLOUR_GREEN);
    int pictures[8] = {};
    VerifyJobPictures(run, job, pictures);
    EXPECT_EQ(pictures[0], PICTURE_HALF);
}

}  // namespace
