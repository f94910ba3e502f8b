// The station's calibration against the simulated module's own gain and offset errors: the
// codes it computes from three readings per range and writes make an uncalibrated module read
// the source to a microvolt, on every range and at both references.
#include "run_fixture.h"
#include "sim_bench.h"

#include "qmb229metr_coeff_write.h"
#include "qmb229metr_coeffs.h"
#include "qmb229metr_measure.h"
#include "qmb229metr_run_devices.h"

#include "qmb229metrology/calibration.h"
#include "qmb229metrology/grading.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int SLOT_M1 = 1;  // type M1: a coefficient set for each reference

// Each test starts the program from QuickRunDefs. Read and AllChannels drive the module library's
// one-shot measurement over all eight channels.
class SimCalibrationTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        StartWith(QuickRunDefs());
    }
    // The module's readings of every channel on `range` with the source at `mV`.
    static std::vector<double> Read(double mV, int range, int useFactoryCoeffs, int reference) {
        EXPECT_EQ(RunDev.setSource(mV), 0);
        EXPECT_EQ(GET_CHANNEL_VAL(AllChannels(range), useFactoryCoeffs, reference), 0);
        // The readings land in RECIVED_229_U; copying them into a vector keeps them from changing
        // on the next Read.
        return std::vector<double>(RECIVED_229_U, RECIVED_229_U + 8);
    }
    static AutoJob AllChannels(int range) {
        AutoJob job{};
        // Channel indices 0 to 7 go in order, so reading k lands at channel k.
        for (int c = 0; c < 8; ++c) job.channels[c] = c;
        job.range = range;
        job.count = 8;
        return job;
    }
};

TEST_F(SimCalibrationTest, CalibratedCodesMakeTheModuleReadTheSourceToAMicrovolt) {
    SimBench bench;
    ASSERT_EQ(bench.OpenModule(SLOT_M1), 0);
    bench.UseForRuns();
    // Reference 1 uses COEFF_SET_5V0 and 0 uses COEFF_SET_2V5; each set is calibrated over every
    // range and written before the next reference starts.
    for (int reference : {1, 0}) {
        const int set = reference == 1 ? COEFF_SET_5V0 : COEFF_SET_2V5;
        for (int r = 0; r < RANGES; ++r) {
            SCOPED_TRACE(testing::Message() << "reference " << reference << " range " << r);
            const double span = U_MAX_VAL[r];
            const CalibrationPoints p =
                CalibrationPointsFor(r, 0.9 * span, 0.0, r < 4 ? -0.9 * span : 0.0);
            CalibrationJobReadings in{};
            // If no third point is used, p2 is read twice so that all three reading slots are
            // filled.
            const double points[3] = {p.p1, p.p2, p.usesPoint3 ? p.p3 : p.p2};
            double worstUncalibrated = 0.0;
            for (int k = 0; k < 3; ++k) {
                in.U[k] = points[k];
                const std::vector<double> m = Read(points[k], r, 0, reference);
                for (int c = 0; c < 8; ++c) {
                    in.M[k][c] = m[static_cast<size_t>(c)];
                    worstUncalibrated = std::max(worstUncalibrated,
                                                 std::fabs(m[static_cast<size_t>(c)] - points[k]));
                }
            }
            // 0.01 mV is 10 µV. This check makes sure the simulated module really has errors, so a
            // pass cannot come from a module that already reads true.
            EXPECT_GT(worstUncalibrated, 0.01) << "an uncalibrated module reads true";
            CalibrationJobResult result{};
            const AutoJob job = AllChannels(r);
            // Computes codes into coeffs[set] for range r from the three source values and the
            // per-channel readings.
            CalibrateJob(&coeffs[set], r, job.channels, 8, in, 0.9, 1.1, &result);
            EXPECT_EQ(result.anyRefused, 0);
        }
        EepromWriteOutcome outcome = EEPROM_WRITE_NOT_STARTED;
        // Writes only after every range of the set has codes; the outcome must show a new write.
        ASSERT_EQ(WriteFabricCoeffs(set, &outcome), 0);
        EXPECT_EQ(outcome, EEPROM_WRITE_NEW);
        for (int r = 0; r < RANGES; ++r) {
            const double span = U_MAX_VAL[r];
            // These check points (0.37 of the span, then -0.61 or 0.83) differ from the
            // calibration points, so a pass shows the fit holds between points. The tolerance of
            // 1e-3 mV is one microvolt.
            for (double point : {0.37 * span, r < 4 ? -0.61 * span : 0.83 * span}) {
                const std::vector<double> corrected = Read(point, r, 1, reference);
                for (int c = 0; c < 8; ++c)
                    EXPECT_NEAR(corrected[static_cast<size_t>(c)], point, 1e-3)
                        << "reference " << reference << " range " << r << " channel " << c << " at "
                        << point << " mV";
            }
        }
    }
}

}  // namespace
