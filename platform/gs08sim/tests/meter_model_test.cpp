// The measurement model over the byte stream: raw codes are the inverse of the true
// coefficients, so correcting them with the truth gives the ideal code of what is connected.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "gs08sim/gs08sim.h"
#include "wire_helpers.h"

using namespace gs08sim;
using namespace gs08sim::test;

namespace {

// Largest 24-bit code, 2^24 - 1. A corrected code of FULL reads +full scale and a code of 0 reads
// -full scale.
constexpr double FULL = 16777215.0;
// Mid-scale code 8388607.5, where a corrected code reads zero volts or zero amps.
constexpr double HALF = FULL * 0.5;

// A quiet instrument with the typical errors and a configuration to edit.
struct Bench08 {
    // Each Bench08 owns a fresh instrument, so a case that builds a new bench starts again from
    // the default configuration and the default wiring.
    Instrument inst;
    // A copy of the instrument's configuration. Edits to it do nothing until apply() writes the
    // whole image back.
    std::array<std::uint8_t, cfg::SIZE> image;
    // A snapshot of the coefficients, taken once at construction. Every reading helper below
    // corrects its raw codes with this copy.
    TrueCoefficients truth;
    Bench08() {
        inst.setPacing(Pacing::quiet());
        image = inst.configImage();
        truth = inst.trueCoefficients();
    }
    // Sends the whole edited image. Range, input and mode changes only take effect after this
    // call, so every case calls apply() after editing image.
    void apply() { writeConfig(inst, image); }
    // Voltmeter reading in millivolts, corrected with the true coefficients of its range.
    double voltmeterMv(int range) {
        // Each call polls a new record, so the reading follows the last apply() and the current
        // bench setting.
        const DataRecord d = poll(inst);
        // Applies gain and offset to the raw code, then maps 0..FULL onto -FS..+FS. For example, a
        // corrected code of HALF gives 0 mV and FULL gives +UADC_FULL_SCALE_MV[range].
        return ((truth.uadcGain[range] * d.uCode + truth.uadcOffset[range]) / HALF - 1.0) *
               UADC_FULL_SCALE_MV[range];
    }
    // Uses the same mapping for the ammeter's current code, with the ammeter's own coefficients
    // and milliamp full scale.
    double ammeterMa(int range) {
        const DataRecord d = poll(inst);
        return ((truth.iadcGain[range] * d.iCode + truth.iadcOffset[range]) / HALF - 1.0) *
               IADC_FULL_SCALE_MA[range];
    }
    // The code a calibrated driver sends for `mv` on a DAC of full scale `fs`.
    static std::uint16_t dacCode(double mv, double fs, double gain, double offset) {
        // Ideal 16-bit code: -fs maps to 0, 0 mV to 32767.5 and +fs to 65535.
        const double ideal = (mv / fs + 1.0) * 65535.0 * 0.5;
        // The true gain and offset are applied forward and the result is rounded. Once the
        // instrument inverts them, the output lands within about half a code of mv.
        return static_cast<std::uint16_t>(std::lround(gain * ideal + offset));
    }
    // One DAC code in millivolts, used as the tolerance for readings of a DAC output.
    static double dacLsbMv(double fs) { return 2.0 * fs / 65535.0; }
};

// One voltmeter code in millivolts on the given range; a full scale S gives 2S / 16777215.
double meterLsbMv(int range) { return 2.0 * UADC_FULL_SCALE_MV[range] / FULL; }

}  // namespace

// Range codes above 4 stand for lower ranges: 5, 6 and 11 read with range 0, 8 with range 2 and 10
// with range 4. Each reading is corrected with the coefficients of the range its code stands for.
TEST(MeterModel, VoltmeterCodesInvertTheTruthOnEveryRangeCode) {
    struct Case {
        int rangeCode;
        int range;  // the range the code stands for
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3},  {4, 4},
                          {5, 0}, {6, 0}, {8, 2}, {10, 4}, {11, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rangeCode);
        Bench08 b;
        b.inst.setBench(Bench::Signal);
        // The fractions cover both signs and stay inside full scale, so no reading rails.
        for (double fraction : {-0.9, -0.25, 0.0, 0.6}) {
            const double mv = fraction * UADC_FULL_SCALE_MV[c.range];
            b.inst.setBenchSignalMv(mv);
            b.image[cfg::UADC_RANGE] = static_cast<std::uint8_t>(c.rangeCode);
            b.apply();
            // The tolerance is one code of the range, which covers the quantisation of the 24-bit
            // reading.
            EXPECT_NEAR(b.voltmeterMv(c.range), mv, meterLsbMv(c.range)) << fraction;
        }
        // A raw, uncorrected reading is off by the range's error.
        const DataRecord raw = poll(b.inst);
        // The signal is still 0.6 of full scale from the last pass, so its ideal code is 1.6 ×
        // HALF. The raw code must miss it by more than 50 codes, so the truth is far from identity
        // on every tested range code.
        EXPECT_GT(std::fabs(raw.uCode - ((0.6 + 1.0) * HALF)), 50.0);
    }
}

// ±1e6 mV lies outside the full scale of the image's default range, so the codes clamp to 0 and
// 16777215 instead of wrapping.
TEST(MeterModel, MeterCodesRailAtTheEndsOfTheirRange) {
    Bench08 b;
    b.inst.setBench(Bench::Signal);
    b.inst.setBenchSignalMv(1.0e6);
    EXPECT_EQ(poll(b.inst).uCode, 16777215u);
    b.inst.setBenchSignalMv(-1.0e6);
    EXPECT_EQ(poll(b.inst).uCode, 0u);
}

TEST(MeterModel, VoltmeterInputsSeeTheirSources) {
    Bench08 b;
    // Slow DAC range 1 at a code, fast DAC range 3 at a code, ammeter mode 3 on range 5.
    b.image[cfg::SDAC_RANGE] = 1;
    put16(b.image, cfg::SDAC_CODE, 45000);
    b.image[cfg::FDAC_RANGE] = 3;
    b.image[cfg::FDAC_FILTER] = 2;  // coefficient set 1
    put16(b.image, cfg::FDAC_CODE_A, 20000);
    b.image[cfg::IADC_MODE] = 3;
    b.image[cfg::IADC_RANGE] = 5;
    const TrueCoefficients& t = b.truth;
    // Inverts Bench08::dacCode: strips the true offset and gain from the code, then maps 0..65535
    // onto -fs..+fs.
    auto dacMv = [](double code, double gain, double offset, double fs) {
        return (2.0 * ((code - offset) / gain) / 65535.0 - 1.0) * fs;
    };
    // The same code gives different voltages on the two slow outputs, because each output has its
    // own coefficients per range.
    const double sdac0 = dacMv(45000, t.sdacGain[0][1], t.sdacOffset[0][1], 4096.0);
    const double sdac1 = dacMv(45000, t.sdacGain[1][1], t.sdacOffset[1][1], 4096.0);
    const double fdac = dacMv(20000, t.fdacGain[1][3], t.fdacOffset[1][3], 1000.0);
    // In mode 3 the expected shunt voltage is 0.6 of range 5's full-scale current times its shunt
    // resistance; mA × Ω gives mV.
    const double shunt = 0.6 * IADC_FULL_SCALE_MA[5] * IADC_SHUNT_OHM[5];
    const struct {
        int input;
        double mv;
    } cases[] = {
        {UADC_INPUT_TERMINALS, sdac0},  // the normal bench: source on the terminals
        {UADC_INPUT_DIVIDER, sdac0 / t.dividerRatio},
        {UADC_INPUT_FDAC, fdac},
        {UADC_INPUT_SDAC0, sdac0},
        {UADC_INPUT_SDAC1, sdac1},
        {5, shunt},
        {6, shunt},
        {7, shunt},
        {8, 0.0},
        {9, 0.0},
        {10, 0.0},
        {UADC_INPUT_SCALE_REFERENCE, SCALE_REFERENCE_MV},
        {12, 0.0},
        {13, 0.0},
    };
    // Input codes 0 to 13 are all checked: 5 to 7 see the shunt, and 8 to 10, 12 and 13 see
    // nothing.
    for (const auto& c : cases) {
        b.image[cfg::UADC_INPUT] = static_cast<std::uint8_t>(c.input);
        b.apply();
        // First checks the model's exact input voltage, then the same value through the ADC to one
        // code of range 0. That second check corrects with range 0's coefficients, so the default
        // image must select a range code standing for range 0.
        EXPECT_NEAR(b.inst.voltmeterInputMv(), c.mv, 1e-9) << "input " << c.input;
        EXPECT_NEAR(b.voltmeterMv(0), c.mv, meterLsbMv(0)) << "input " << c.input;
    }
    // sdacOutputVolts reports output 0, in volts.
    EXPECT_NEAR(b.inst.sdacOutputVolts() * 1000.0, sdac0, 1e-9);
    EXPECT_GT(std::fabs(sdac0 - sdac1), 1.0);  // the two outputs have their own errors
}

TEST(MeterModel, BenchWiringOnTheTerminals) {
    Bench08 b;
    b.image[cfg::SDAC_RANGE] = 0;
    put16(b.image, cfg::SDAC_CODE, 50000);
    b.apply();
    // The source is measured after apply(), so it reflects slow DAC range 0 at code 50000.
    const double source = b.inst.sdacOutputVolts() * 1000.0;
    // The bench signal is set once; only Bench::Signal puts it on the terminals.
    b.inst.setBenchSignalMv(-2345.0);
    const struct {
        Bench bench;
        double terminals;
        double dividerInput;
    } cases[] = {
        {Bench::Source, source, source / b.truth.dividerRatio},
        {Bench::Shorted, 0.0, 0.0},
        {Bench::Signal, -2345.0, -2345.0 / b.truth.dividerRatio},
        {Bench::Divider, source / b.truth.dividerRatio, source / b.truth.dividerRatio},
        {Bench::Open, OPEN_TERMINALS_MV, OPEN_TERMINALS_MV / b.truth.dividerRatio},
    };
    // Outside Bench::Divider the divider input reads the terminal voltage divided by the true
    // ratio. Under Divider, both inputs read source / ratio.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.bench));
        b.inst.setBench(c.bench);
        EXPECT_EQ(b.inst.bench(), c.bench);
        b.image[cfg::UADC_INPUT] = UADC_INPUT_TERMINALS;
        b.apply();
        EXPECT_NEAR(b.voltmeterMv(0), c.terminals, meterLsbMv(0));
        b.image[cfg::UADC_INPUT] = UADC_INPUT_DIVIDER;
        b.apply();
        EXPECT_NEAR(b.voltmeterMv(0), c.dividerInput, meterLsbMv(0));
    }
}

TEST(MeterModel, CalibratedDacCodesPutOutTheIdealVoltage) {
    Bench08 b;
    const TrueCoefficients& t = b.truth;
    // Each slow output and range is driven by a code computed from that output's own truth. It is
    // read back through its own voltmeter input, UADC_INPUT_SDAC0 + output.
    for (int output = 0; output < 2; ++output)
        for (int r = 0; r < 3; ++r)
            for (double mv : {-0.8 * SDAC_FULL_SCALE_MV[r], 0.0, 0.5 * SDAC_FULL_SCALE_MV[r]}) {
                b.image[cfg::SDAC_RANGE] = static_cast<std::uint8_t>(r);
                put16(b.image, cfg::SDAC_CODE,
                      Bench08::dacCode(mv, SDAC_FULL_SCALE_MV[r], t.sdacGain[output][r],
                                       t.sdacOffset[output][r]));
                b.image[cfg::UADC_INPUT] = static_cast<std::uint8_t>(UADC_INPUT_SDAC0 + output);
                b.apply();
                EXPECT_NEAR(b.inst.voltmeterInputMv(), mv, Bench08::dacLsbMv(SDAC_FULL_SCALE_MV[r]))
                    << "slow DAC output " << output << " range " << r;
            }
    for (int set = 0; set < 2; ++set)
        for (int r = 0; r < 8; ++r)
            for (double mv : {-0.8 * FDAC_FULL_SCALE_MV[r], 0.3 * FDAC_FULL_SCALE_MV[r]}) {
                b.image[cfg::FDAC_RANGE] = static_cast<std::uint8_t>(r);
                // Filter value 0 selects coefficient set 0, and values 1 to 3 select set 1. The
                // expression 1 + r % 3 cycles through all three values across the ranges.
                b.image[cfg::FDAC_FILTER] = static_cast<std::uint8_t>(set == 0 ? 0 : 1 + r % 3);
                put16(b.image, cfg::FDAC_CODE_A,
                      Bench08::dacCode(mv, FDAC_FULL_SCALE_MV[r], t.fdacGain[set][r],
                                       t.fdacOffset[set][r]));
                b.image[cfg::UADC_INPUT] = UADC_INPUT_FDAC;
                b.apply();
                EXPECT_NEAR(b.inst.voltmeterInputMv(), mv, Bench08::dacLsbMv(FDAC_FULL_SCALE_MV[r]))
                    << "fast DAC set " << set << " range " << r;
            }
    // Range codes beyond the last range switch the outputs off.
    b.image[cfg::SDAC_RANGE] = 3;
    // UADC_INPUT is still the fast DAC from the loop, so a zero voltmeter input shows that the
    // fast DAC is off as well.
    b.image[cfg::FDAC_RANGE] = 8;
    b.apply();
    EXPECT_EQ(b.inst.sdacOutputVolts(), 0.0);
    EXPECT_EQ(b.inst.voltmeterInputMv(), 0.0);
}

TEST(MeterModel, AmmeterCurrentPerMode) {
    // A new bench per range keeps mode and current settings from carrying over between ranges.
    for (int r = 0; r < 8; ++r) {
        SCOPED_TRACE(r);
        Bench08 b;
        b.image[cfg::IADC_RANGE] = static_cast<std::uint8_t>(r);
        b.image[cfg::SDAC_RANGE] = 1;
        put16(b.image, cfg::SDAC_CODE, 36000);
        // Input 5 on range 1 routes the shunt voltage to the voltmeter for the mode 3 check.
        b.image[cfg::UADC_INPUT] = 5;
        b.image[cfg::UADC_RANGE] = 1;
        // One ammeter code in milliamps on range r.
        const double lsb = 2.0 * IADC_FULL_SCALE_MA[r] / FULL;

        b.image[cfg::IADC_MODE] = 0;  // nothing flows
        b.apply();
        EXPECT_NEAR(b.ammeterMa(r), 0.0, lsb);

        b.image[cfg::IADC_MODE] = 1;  // the bench's current
        // The bench current is only seen in mode 1. It is set to 0.4 of full scale so it stays on
        // scale.
        b.inst.setBenchCurrentMa(0.4 * IADC_FULL_SCALE_MA[r]);
        b.apply();
        EXPECT_NEAR(b.ammeterMa(r), 0.4 * IADC_FULL_SCALE_MA[r], lsb);

        b.image[cfg::IADC_MODE] = 3;  // the internal calibration current, seen on the shunt
        b.apply();
        const double shuntMv = b.inst.voltmeterInputMv();
        EXPECT_NE(shuntMv, 0.0);
        // The ammeter must agree with Ohm's law on the shunt: current = mV / Ω.
        EXPECT_NEAR(b.ammeterMa(r), shuntMv / IADC_SHUNT_OHM[r], lsb);
        EXPECT_LT(std::fabs(shuntMv / IADC_SHUNT_OHM[r]), IADC_FULL_SCALE_MA[r]);  // on scale
    }
}

// The bench procedures derive coefficients from raw codes alone; with this model their
// arithmetic lands on the truth.
TEST(MeterModel, ProcedureArithmeticRecoversTheTruth) {
    // Ammeter: internal zero of the voltmeter, zero current, then the internal current measured
    // both as shunt voltage and as ammeter code.
    for (int r = 0; r < 8; ++r) {
        SCOPED_TRACE(r);
        Bench08 b;
        const TrueCoefficients& t = b.truth;
        // Slow DAC voltage per ammeter range for this procedure; ranges 3 to 7 use 0 mV.
        const double sdacMv[8] = {155, 625, 155, 0, 0, 0, 0, 0};
        b.image[cfg::SDAC_RANGE] = 1;
        put16(b.image, cfg::SDAC_CODE,
              Bench08::dacCode(sdacMv[r], 4096.0, t.sdacGain[0][1], t.sdacOffset[0][1]));
        b.image[cfg::UADC_RANGE] = 1;
        b.image[cfg::IADC_RANGE] = static_cast<std::uint8_t>(r);
        // Voltmeter input per ammeter range: 5 for ranges 0 and 1, 6 for range 2, and 7 for ranges
        // 3 to 7.
        b.image[cfg::UADC_INPUT] = static_cast<std::uint8_t>(r < 2 ? 5 : r == 2 ? 6 : 7);
        b.apply();
        // The zero-current code is taken in the image's default ammeter mode, before mode 3 is
        // set.
        const double mI0 = poll(b.inst).iCode;
        b.image[cfg::IADC_MODE] = 3;
        b.apply();
        const DataRecord d = poll(b.inst);
        // Voltmeter code corrected with the range 1 truth.
        const double mU = t.uadcGain[1] * d.uCode + t.uadcOffset[1];
        // kU and cU turn a corrected code into millivolts: HALF gives 0 and FULL gives +6100.
        const double kU = 2 * 6100.0 / FULL, cU = -6100.0;
        // kI and cI do the same for ammeter codes. Here cI / kI equals -HALF on every range.
        const double kI = 2 * IADC_FULL_SCALE_MA[r] / FULL, cI = -IADC_FULL_SCALE_MA[r];
        // Shunt voltage over resistance gives the current in mA, and dividing that by kI gives the
        // ideal code step. Dividing the ideal step by the measured step (d.iCode - mI0) gives the
        // gain.
        const double gain = ((mU * kU + cU) / (d.iCode - mI0)) / kI / IADC_SHUNT_OHM[r];
        // The offset is chosen so the zero-current code corrects to HALF: -(cI / kI) - gain × mI0
        // = HALF - gain × mI0.
        const double offset = -(cI / kI + gain * mI0);
        // The procedure's own resolution: half a code on each step it divides by, and the
        // offset inherits the gain's error times the zero code.
        const double relative = 0.5 / std::fabs(mU - HALF) + 0.5 / std::fabs(d.iCode - mI0);
        EXPECT_NEAR(gain, t.iadcGain[r], 1.01 * relative * gain);
        // The extra 1.0 allows one code of rounding in the model's own codes.
        EXPECT_NEAR(offset, t.iadcOffset[r], 1.01 * relative * gain * mI0 + 1.0);
    }

    // Divider: the source measured straight, then through the divider (corrected voltmeter).
    {
        Bench08 b;
        const TrueCoefficients& t = b.truth;
        b.image[cfg::SDAC_RANGE] = 1;
        // The code uses unit gain and zero offset. The exact voltage does not matter, because only
        // the ratio of two readings is used.
        put16(b.image, cfg::SDAC_CODE, Bench08::dacCode(2000.0, 4096.0, 1.0, 0.0));
        b.image[cfg::UADC_RANGE] = 1;
        b.apply();
        // The bench wiring is chosen by parsing the operator prompt text with benchAskedFor.
        b.inst.setBench(
            *benchAskedFor("!...Подключите выход U медленного ЦАП ко входу вольтметра U,"));
        const DataRecord direct = poll(b.inst);
        b.inst.setBench(*benchAskedFor("!...Подключите выход U медленного ЦАП ко входу делителя,"));
        const DataRecord divided = poll(b.inst);
        const double m1 = t.uadcGain[1] * direct.uCode + t.uadcOffset[1];
        const double m2 = t.uadcGain[1] * divided.uCode + t.uadcOffset[1];
        // 8388607 is HALF less half a code. Both readings are taken relative to that mid-scale
        // point, so the ratio of their distances from it is the divider ratio.
        EXPECT_NEAR((m1 - 8388607) / (m2 - 8388607), t.dividerRatio, 1e-4);
    }

    // Voltmeter scale on range 0 by internal means (zero, then the scale reference) and at the
    // terminals (shorted, then the reference signal applied).
    for (bool internal : {true, false}) {
        SCOPED_TRACE(internal ? "internal" : "terminals");
        Bench08 b;
        // The reference signal is set up front, but it only reaches the terminals under
        // Bench::Signal.
        b.inst.setBenchSignalMv(SCALE_REFERENCE_MV);
        b.image[cfg::UADC_RANGE] = 0;
        // Input 10 reads 0 mV and gives the internal zero; the terminal variant takes its zero
        // from the shorted bench.
        b.image[cfg::UADC_INPUT] = internal ? 10 : UADC_INPUT_TERMINALS;
        b.inst.setBench(Bench::Shorted);
        b.apply();
        const double m1 = poll(b.inst).uCode;
        if (internal) {
            b.image[cfg::UADC_INPUT] = UADC_INPUT_SCALE_REFERENCE;
            b.apply();
        } else {
            b.inst.setBench(Bench::Signal);
        }
        const double m2 = poll(b.inst).uCode;
        // The expected code step is -6100/12200 of HALF, about -4194303.75 codes. Dividing it by
        // the measured step m2 - m1 gives the gain.
        const double gain = -6100.0 * FULL * 0.5 / 12200.0 / (m2 - m1);
        // One code of quantisation across the two readings, as a fraction of the step.
        const double relative = 1.0 / std::fabs(m2 - m1);
        EXPECT_NEAR(gain, b.truth.uadcGain[0], 1.01 * relative * gain);
        // The offset makes the zero reading m1 correct to HALF.
        EXPECT_NEAR(HALF - gain * m1, b.truth.uadcOffset[0], 1.01 * relative * gain * m1 + 1.0);
    }

    // Voltmeter scale on range 1 by internal means takes the raw full-scale voltage as reference.
    {
        Bench08 b;
        b.image[cfg::UADC_RANGE] = 1;
        b.image[cfg::UADC_INPUT] = 10;
        b.apply();
        const double m1 = poll(b.inst).uCode;
        // The step from the internal zero m1 up to FULL is matched against the true raw full-scale
        // voltage to give the gain.
        const double g = b.truth.rawFullScaleMv(1) * FULL * 0.5 / 6100.0 / (FULL - m1);
        EXPECT_NEAR(g, b.truth.uadcGain[1], 1e-6);
    }
}

// Only prompts that start with "!" ask for a connection. benchAskedFor maps the wording to a
// Bench, and gives nullopt for other text, a lone "!" and the empty string.
TEST(MeterModel, OperatorPromptsNameTheBenchConnection) {
    const struct {
        const char* prompt;
        std::optional<Bench> bench;
    } cases[] = {
        {"!Калибровка нуля на клеммах(диапазон 1).\nЗамкните клеммы вольтметра U и U#!!!",
         Bench::Shorted},
        {"!(1/2)Калибровка масштаба на клеммах(диапазон 1).\nЗамкните клеммы вольттметра U и U#!!!",
         Bench::Shorted},
        {"!(2/2)Калибровка масштаба на клеммах(диапазон 1).\nПодайте сигнал на входы вольтметра U "
         "и U#",
         Bench::Signal},
        {"!(1/2)Калибровка коэффициента деления внешнего делителя.\nСоедените выход делителя со "
         "входом вольтметра U.\n"
         "Подключите выход U медленного ЦАП ко входу вольтметра U,\nа 0 медленного ЦАП ко входу "
         "вольтметра U#.",
         Bench::Source},
        {"!(2/2)Калибровка коэффициента деления внешнего делителя.\nСоедините выход делителя со "
         "входом вольтметра U.\n"
         "Подключите выход U медленного ЦАП ко входу делителя,\nа 0 медленного ЦАП ко входу "
         "вольтметра U#.",
         Bench::Divider},
        // Progress texts and prompts without "!" ask for nothing.
        {"(1/2)Калибровка масштаба на клеммах(диапазон 1).\nЗамкните клеммы вольттметра U и U#!!!",
         std::nullopt},
        {"Калибровка внутреннего нуля(диапазон 2)", std::nullopt},
        {"!", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(benchAskedFor(c.prompt), c.bench) << c.prompt;
}

// Each case spoils one coefficient of an otherwise ideal set. setTrueCoefficients must return
// false and keep the previous coefficients, which is checked through uadcGain.
TEST(MeterModel, UnusableTrueCoefficientsAreRefused) {
    const struct {
        const char* name;
        std::function<void(TrueCoefficients&)> spoil;
    } cases[] = {
        {"zero voltmeter gain", [](TrueCoefficients& t) { t.uadcGain[3] = 0.0; }},
        {"zero slow DAC gain of output 1", [](TrueCoefficients& t) { t.sdacGain[1][2] = 0.0; }},
        {"zero fast DAC gain", [](TrueCoefficients& t) { t.fdacGain[0][8] = 0.0; }},
        {"zero divider", [](TrueCoefficients& t) { t.dividerRatio = 0.0; }},
        {"not a number", [](TrueCoefficients& t) { t.iadcOffset[7] = std::nan(""); }},
        {"infinite", [](TrueCoefficients& t) { t.fdacOffset[1][0] = INFINITY; }},
    };
    for (const auto& c : cases) {
        Instrument inst;
        const TrueCoefficients before = inst.trueCoefficients();
        TrueCoefficients t = TrueCoefficients::ideal();
        c.spoil(t);
        EXPECT_FALSE(inst.setTrueCoefficients(t)) << c.name;
        EXPECT_EQ(inst.trueCoefficients().uadcGain, before.uadcGain) << c.name;
    }
    TrueCoefficients extreme = TrueCoefficients::ideal();
    extreme.iadcOffset[2] = 1e9;  // a dead meter is a legitimate test case
    // A huge but finite offset is accepted, unlike the zero and non-finite values above.
    EXPECT_TRUE(Instrument().setTrueCoefficients(extreme));
}
