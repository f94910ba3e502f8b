// Calibrator routines and the sample store without an instrument: range and code choices,
// fast DAC clocks, refusal of a port that does not open, a store that never overflows.
#include "gs08_control.h"
#include "qmb229metr_acquisition.h"
#include "qmb229metr_state.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

GS08Context IdealContext() {
    GS08Context ctx;
    GS08Init(&ctx);
    return ctx;
}

TEST(CalibratorControl, SourceValueChoosesRangeAndCode) {
    struct Case {
        double mV;
        int range, code;
    };
    // Gain 1, offset 0: code = mV * 65536 / F + 32768 (F 20000, 8192, 500), clamped.
    const Case cases[] = {{300.0, 1, 35168}, {-300.0, 1, 30368}, {250.0, 2, 65535},
                          {5.0, 2, 33423},   {5000.0, 0, 49152}, {0.0, 3, 32768}};
    for (const Case &c : cases) {
        GS08Context ctx = IdealContext();  // not open: the send fails, the choice is kept
        EXPECT_NE(SetSDAC_Value(&ctx, c.mV), 0);
        EXPECT_EQ(int(ctx.config.sdacRange), c.range) << c.mV;
        EXPECT_EQ(int(ctx.config.sdacCode), c.code) << c.mV;
    }
}

// A calibrated instrument's store: gains and offsets in code units, as its calibrations find them.
GS08Context CalibratedContext() {
    GS08Context ctx = IdealContext();
    ctx.coeffs.uadcGain[3] = 1.0005;
    ctx.coeffs.uadcOffset[3] = -600.0;
    ctx.coeffs.sdacGain[2] = 1.002;
    ctx.coeffs.sdacOffset[2] = -40.0;
    return ctx;
}

TEST(CalibratorControl, StoreCorrectionsApplyToCodesAsTheLibraryAppliesThem) {
    GS08Context ctx = CalibratedContext();
    ctx.config.uadcRange = 3;
    // Meter: the value of 1.0005 × code - 600 on the ±156.25 mV range.
    EXPECT_NEAR(CorrectedMeterMv(&ctx, 8388608.0), 0.06695844632139542, 1e-12);
    // Source on ±250 mV: 1.002 × code - 40 is the code.
    struct Case {
        double mV;
        int code;
    } cases[] = {{100.0, 45926}, {-100.0, 19660}, {0.0, 32793}};
    for (const Case &c : cases) EXPECT_EQ(SdacCodeFor(ctx, 2, c.mV), c.code) << c.mV;

    // The library's own corrections (switched on here only) agree.
    GS08Context library = CalibratedContext();
    library.config.uadcRange = 3;
    library.calibFlags = 0x01 | 0x04;
    for (double code : {0.0, 4000000.0, 8388608.0, 16777215.0})
        EXPECT_NEAR(CorrectedMeterMv(&ctx, code), GS08UModuleValue(&library, code, 1), 1e-9)
            << code;
    for (const Case &c : cases) {
        ASSERT_EQ(GS08SetSDACConfiguration(&library, 2, c.mV, 1), 0);
        ASSERT_EQ(SetSdacCorrected(&ctx, 2, c.mV), 0);
        EXPECT_NEAR(int(ctx.config.sdacCode), int(library.config.sdacCode), 1) << c.mV;
    }
}

TEST(CalibratorControl, FastDacRangeHoldsTheAmplitude) {
    EXPECT_EQ(GetFDAC_Range(150, 0), 6);
    EXPECT_EQ(GetFDAC_Range(150, 1), 5);
    EXPECT_EQ(GetFDAC_Range(12000, 0), 0);
    EXPECT_EQ(GetFDAC_Range(12000, 1), 1);
    EXPECT_EQ(GetFDAC_Range(-99.9, 0), 7);
}

TEST(CalibratorControl, SineClockStepAndProducedFrequency) {
    struct Case {
        double asked;
        int clock, step;
        double produced;
    };
    const Case cases[] = {
        {1234.5, 0, 1, 1000.0}, {55.5, 2, 5, 50.0}, {7.9, 3, 7, 7.0}, {25000.0, 0, 25, 25000.0}};
    for (const Case &c : cases) {
        GS08Context ctx = IdealContext();
        double f = c.asked;
        SetFDAC_Sinus(&ctx, &f, 100.0, 0, 0);
        EXPECT_EQ(int(ctx.config.fdacClock), c.clock) << c.asked;
        EXPECT_EQ(int(ctx.config.fdacStep), c.step) << c.asked;
        EXPECT_EQ(int(ctx.config.fdacPoints), 20000);
        EXPECT_DOUBLE_EQ(f, c.produced);
    }
    // Below 1 Hz a table of its own: 0.5 Hz at clock 4 (2000 Hz) has 4000 points.
    GS08Context ctx = IdealContext();
    double f = 0.5;
    SetFDAC_Sinus(&ctx, &f, 100.0, 0, 0);
    EXPECT_EQ(int(ctx.config.fdacClock), 4);
    EXPECT_EQ(int(ctx.config.fdacPoints), 4000);
    EXPECT_EQ(int(ctx.config.fdacStep), 1);
    EXPECT_DOUBLE_EQ(f, 0.5);
}

TEST(CalibratorControl, PortThatDoesNotOpenLeavesTheCalibratorOff) {
    unsetenv("GS08_PORT200");
    PORT = 200;
    GS08ONLINE = 0;
    EXPECT_EQ(SETONGS08(0, 2), -1);
    EXPECT_EQ(GS08ONLINE, 0);
    EXPECT_EQ(SETOFFGS08(), 0);
}

TEST(SampleStore, FullStoreDropsSetsInsteadOfWritingPastItsEnd) {
    const double set[MASS_ROWS] = {1, 2, 3, 4, 5, 6, 7, 8};
    MASS_LEN = MASS_CAPACITY - 2;
    EXPECT_EQ(AppendSampleSet(set, MASS_ROWS), 1);
    EXPECT_EQ(AppendSampleSet(set, MASS_ROWS), 1);
    EXPECT_EQ(AppendSampleSet(set, MASS_ROWS), 0);
    EXPECT_EQ(MASS_LEN, MASS_CAPACITY);
    EXPECT_EQ(MASS[7][MASS_CAPACITY - 1], 8.0);
    MASS_LEN = 0;
    EXPECT_EQ(AppendSampleSet(set, 0), 0);
    EXPECT_EQ(AppendSampleSet(set, MASS_ROWS + 1), 0);
    EXPECT_EQ(MASS_LEN, 0);
}

}  // namespace
