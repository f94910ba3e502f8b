// The instrument's own calibrations against the simulated GS-08, whose meters and sources carry
// known "true" correction coefficients: a correct calibration recovers them. The progress
// callback plays the operator and rewires the bench when a prompt asks for it.
#include <cmath>
#include <cstring>

#include "sim_fixture.h"

using namespace gs08sim;
using gs08test::SimFixture;

namespace {

// This is the refusal text for bad arguments, with its closing full stop. GS08Init(nullptr)
// reports the same words without the stop, so the two texts are compared separately.
const char* const BAD_INPUT_DOT = "Ошибка входных параметров.";
// A procedure ends with this text when the callback answers nonzero. It is both the final message
// and the last text the callback receives.
const char* const ABORTED = "Прервано пользователем";
// This is 2^24 − 1, the top 24-bit code. The fullMv formula below scales it through the true gain
// and offset.
constexpr double FULL = 16777215.0;

// rfind starting at position 0 can only match at the very start, so this is a prefix test. An
// empty prefix matches every text.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

class Calibrate : public SimFixture {
protected:
    void SetUp() override {
        SimFixture::SetUp();
        // truth is taken before the test touches the simulator, so tests that swap in other true
        // coefficients can restore these.
        truth = sim().trueCoefficients();
        // Start from the instrument's own store: the procedures measure with these corrections.
        ASSERT_EQ(GS08ReadCoeffFromEEPROM(&ctx), 0) << message();
        // The log is cleared after the EEPROM read, so a test that expects no traffic sees only
        // its own requests.
        sim().clearRequestLog();
    }
    // Texts the procedure passed that are not the measurements' own progress.
    std::vector<std::string> procedureTexts() const {
        std::vector<std::string> out;
        // Measurement progress texts begin with this word. Dropping them leaves only the texts the
        // procedure writes itself.
        for (const std::string& t : recorder.texts)
            if (!startsWith(t, "Измерение")) out.push_back(t);
        return out;
    }
    // The operator: rewires the bench as each "!" prompt asks.
    void operatorDoes(std::function<void(const std::string&)> action) {
        // This replaces any earlier answer. Returning 0 lets the procedure go on, because any
        // nonzero answer aborts it.
        recorder.answer = [action](const std::string& t) {
            if (!t.empty() && t[0] == '!') action(t);
            return 0;
        };
    }
    bool coeffsEqual(const GS08Coeffs& a) const {
        // The whole block is compared byte by byte, so a change to any coefficient, however small,
        // fails the check.
        return std::memcmp(&a, &ctx.coeffs, sizeof a) == 0;
    }

    TrueCoefficients truth;
};

}  // namespace

// Types 0, 1 and 2 are the zero calibrations: internal, at the terminals, and on the plug-in
// module. Only type 1 prompts with '!'. Types 0 and 2 keep the Source bench they start on and must
// still find the offset.
TEST_F(Calibrate, VoltmeterZeroRecoversTheOffsetOfEachRange) {
    struct Case {
        int type, range;
        Bench before;  // the bench as the operator finds it
    };
    const Case cases[] = {{0, 0, Bench::Source},
                          {0, 4, Bench::Source},
                          {1, 2, Bench::Signal},
                          {1, 3, Bench::Signal},
                          {2, 1, Bench::Source}};
    for (const Case& c : cases) {
        sim().setBench(c.before);
        // A nonzero signal is applied so that a terminal zero taken before the operator shorts the
        // inputs would miss the true offset badly.
        sim().setBenchSignalMv(37.0);
        operatorDoes([this](const std::string&) { sim().setBench(Bench::Shorted); });
        ctx.coeffs.uadcOffset[c.range] = 0.0;
        ASSERT_EQ(GS08CalibrateUADCModule(&ctx, c.range, c.type, 0.0, cb()), 0)
            << c.type << "/" << c.range << " " << message();
        EXPECT_NEAR(+ctx.coeffs.uadcOffset[c.range], truth.uadcOffset[c.range], 1.0)
            << c.type << "/" << c.range;
        char end[128];
        std::snprintf(end, sizeof end, "Калибровка вольтметра завершена(диапазон %i).",
                      c.range + 1);
        EXPECT_EQ(message(), end);
        EXPECT_EQ(+ctx.calibFlags, 0);
        EXPECT_EQ(+ctx.config.uadcRange, c.range);
        EXPECT_EQ(+ctx.config.uadcRate, 1920);
    }
    // These are checked once after the loop, so they are what the last case, the type 2 module
    // zero, left behind.
    EXPECT_EQ(+ctx.config.uadcInput, 9);  // the plug-in module's input, with its settings {0, 3, 0}
    EXPECT_EQ(+ctx.config.aModuleControl[14], 0x60);
}

// Type 3 scales with internal means. Type 4 scales at the terminals in two operator steps. Both
// start from gain 1 and offset 0 and must recover gain to within 2e-6 and offset to within 2
// codes.
TEST_F(Calibrate, VoltmeterScaleRecoversGainAndOffset) {
    // Internal means on range 0: zero, then the internal reference.
    ctx.coeffs.uadcGain[0] = 1.0;
    ctx.coeffs.uadcOffset[0] = 0.0;
    ASSERT_EQ(GS08CalibrateUADCModule(&ctx, 0, 3, 0.0, cb()), 0) << message();
    EXPECT_NEAR(+ctx.coeffs.uadcGain[0], truth.uadcGain[0], 2e-6);
    EXPECT_NEAR(+ctx.coeffs.uadcOffset[0], truth.uadcOffset[0], 2.0);

    // At the terminals: shorted for the first step, -6100 mV applied for the second.
    ctx.coeffs.uadcGain[0] = 1.0;
    ctx.coeffs.uadcOffset[0] = 0.0;
    // The shorted step gives the offset. The step with -6100 mV applied gives the gain. Each bench
    // change is made only when its own prompt arrives.
    operatorDoes([this](const std::string& t) {
        if (startsWith(t, "!(1/2)")) sim().setBench(Bench::Shorted);
        if (startsWith(t, "!(2/2)")) {
            sim().setBenchSignalMv(-6100.0);
            sim().setBench(Bench::Signal);
        }
    });
    ASSERT_EQ(GS08CalibrateUADCModule(&ctx, 0, 4, 0.0, cb()), 0) << message();
    EXPECT_NEAR(+ctx.coeffs.uadcGain[0], truth.uadcGain[0], 2e-6);
    EXPECT_NEAR(+ctx.coeffs.uadcOffset[0], truth.uadcOffset[0], 2.0);
    EXPECT_EQ(recorder.prompts().size(), 2u);  // both steps stopped for the operator

    // Internal means on range 1: the value names the millivolts of the full code, and every
    // range gets that gain.
    const double fullMv =
        ((truth.uadcGain[1] * FULL + truth.uadcOffset[1]) / (FULL * 0.5) - 1.0) * 6100.0;
    // fullMv is what the true coefficients make of FULL on the 6100 mV scale of range 1. For
    // example, with gain 1 and offset 0 it is (FULL / (FULL·0.5) − 1)·6100 = 6100 mV.
    ASSERT_EQ(GS08CalibrateUADCModule(&ctx, 1, 3, fullMv, cb()), 0) << message();
    for (int r = 0; r < 5; ++r) {
        EXPECT_NEAR(+ctx.coeffs.uadcGain[r], truth.uadcGain[1], 2e-6) << r;
        // This uses exact equality, not a tolerance: after an internal scale on range 1, every
        // other range's offset is exactly 0.0.
        if (r != 1) {
            EXPECT_EQ(+ctx.coeffs.uadcOffset[r], 0.0) << r;
        }
    }
    EXPECT_NEAR(+ctx.coeffs.uadcOffset[1], truth.uadcOffset[1], 2.0);
    EXPECT_EQ(message(), "Калибровка вольтметра завершена(диапазон 2).");
}

// Type 5 measures the external divider's ratio. Range 3 is passed, yet the message names range 2
// and the run leaves the slow DAC on range 1.
TEST_F(Calibrate, DividerRatioThroughTheBench) {
    sim().setBench(Bench::Shorted);
    operatorDoes([this](const std::string& t) {
        // The first prompt wires the slow DAC straight to the meter, and the second wires it
        // through the divider. The bench starts shorted, so skipping either prompt would miss the
        // signal.
        sim().setBench(startsWith(t, "!(1/2)") ? Bench::Source : Bench::Divider);
    });
    ctx.coeffs.dividerRatio = 10.0;
    ASSERT_EQ(GS08CalibrateUADCModule(&ctx, 3, 5, 0.0, cb()), 0) << message();
    EXPECT_NEAR(+ctx.coeffs.dividerRatio, truth.dividerRatio, 1e-4);
    // Type 5 leaves calibFlags at 0x01, where the zero calibrations leave 0.
    EXPECT_EQ(+ctx.calibFlags, 0x01);
    EXPECT_EQ(message(), "Калибровка вольтметра завершена(диапазон 2).");
    EXPECT_EQ(+ctx.config.sdacRange, 1);
}

// The procedure's own texts must match these exactly in count, order and every character. A '!'
// marks a text that stops for the operator, and (1/2) and (2/2) name the step.
TEST_F(Calibrate, VoltmeterPromptsVerbatim) {
    struct Case {
        int type, range;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {0, 2, {"Калибровка внутреннего нуля(диапазон 3)"}},
        {1, 2, {"!Калибровка нуля на клеммах(диапазон 3).\nЗамкните клеммы вольтметра U и U#!!!"}},
        {2, 0, {"Калибровка нуля на внешнем модуле(диапазон 1)"}},
        {3,
         1,
         {"(1/2)Калибровка масштаба внутренними средствами(диапазон 2)",
          "(2/2)Калибровка масштаба внутренними средствами(диапазон 2)."}},
        {4,
         0,
         {"!(1/2)Калибровка масштаба на клеммах(диапазон 1).\nЗамкните клеммы вольттметра U и "
          "U#!!!",
          "!(2/2)Калибровка масштаба на клеммах(диапазон 1).\nПодайте сигнал на входы вольтметра U "
          "и U#"}},
        {5,
         0,
         {"!(1/2)Калибровка коэффициента деления внешнего делителя.\nСоедените выход делителя со "
          "входом вольтметра "
          "U.\nПодключите выход U медленного ЦАП ко входу вольтметра U,\nа 0 медленного ЦАП ко "
          "входу вольтметра U#.",
          "!(2/2)Калибровка коэффициента деления внешнего делителя.\nСоедините выход делителя со "
          "входом вольтметра "
          "U.\nПодключите выход U медленного ЦАП ко входу делителя,\nа 0 медленного ЦАП ко входу "
          "вольтметра U#."}},
    };
    for (const Case& c : cases) {
        recorder.texts.clear();
        // Type 4 with the bench left alone divides by zero; the prompts are what counts here.
        sim().setBench(c.type == 5 ? Bench::Source : Bench::Shorted);
        operatorDoes([this, c](const std::string& t) {
            if (c.type == 4 && startsWith(t, "!(2/2)")) {
                sim().setBenchSignalMv(-6100.0);
                sim().setBench(Bench::Signal);
            }
            if (c.type == 5 && startsWith(t, "!(2/2)")) sim().setBench(Bench::Divider);
        });
        // 1000.0 is the full-code millivolts that type 3 needs. It is passed to every type alike.
        EXPECT_EQ(GS08CalibrateUADCModule(&ctx, c.range, c.type, 1000.0, cb()), 0)
            << c.type << " " << message();
        EXPECT_EQ(procedureTexts(), c.texts) << c.type;
    }
}

// These refusals cover terminal scale on range 1, internal scale on range 2, types 6 and -1, and
// ranges 5 and -1. Each refusal must leave every coefficient as it was.
TEST_F(Calibrate, VoltmeterRefusals) {
    struct Case {
        int range, type;
    };
    for (const Case c :
         {Case{1, 4}, Case{2, 3}, Case{0, 6}, Case{5, 0}, Case{-1, 0}, Case{0, -1}}) {
        const GS08Coeffs kept = ctx.coeffs;
        EXPECT_EQ(GS08CalibrateUADCModule(&ctx, c.range, c.type, 0.0, cb()), -1)
            << c.range << "/" << c.type;
        EXPECT_EQ(message(), BAD_INPUT_DOT);
        EXPECT_TRUE(coeffsEqual(kept));
    }
    EXPECT_EQ(GS08CalibrateUADCModule(nullptr, 0, 0, 0.0, cb()), -1);

    // The plug-in module zero checks the board identifiers first. BID 2 is refused as a missing
    // module, and BID 1 with MID 4 as an unsupported one.
    ctx.config.BID = 2;
    EXPECT_EQ(GS08CalibrateUADCModule(&ctx, 0, 2, 0.0, cb()), -1);
    EXPECT_EQ(message(), "Ошибка!!! Сменный модуль отсутствует или не поддерживается библиотекой.");
    ctx.config.BID = 1;
    ctx.config.MID = 4;
    EXPECT_EQ(GS08CalibrateUADCModule(&ctx, 0, 2, 0.0, cb()), -1);
    EXPECT_EQ(message(), "Ошибка!!! Сменный модуль не поддерживается библиотекой.");
    // recorder.texts is never cleared in this test, so this proves that no refusal above passed
    // any text to the callback. The cleared log shows that none sent a request.
    EXPECT_TRUE(recorder.texts.empty());  // no prompt before the refusal
    EXPECT_TRUE(sim().requestLog().empty());
}

// With the inputs shorted for both steps, the two scale readings are equal. Their difference would
// be the gain's divisor, so the run is refused and the coefficients are kept.
TEST_F(Calibrate, EqualScaleReadingsAreRefusedNotDividedBy) {
    Pacing still;
    // Any noise would make the two readings differ by a few codes and give a finite gain instead
    // of the refusal tested here.
    still.noiseCodes = 0.0;
    sim().setPacing(still);
    sim().setBench(Bench::Shorted);  // the operator applies no signal: both steps read the same
    const GS08Coeffs kept = ctx.coeffs;
    EXPECT_EQ(GS08CalibrateUADCModule(&ctx, 0, 4, 0.0, cb()), -1);
    EXPECT_EQ(message(), BAD_INPUT_DOT);
    EXPECT_TRUE(coeffsEqual(kept));
}

// Each case answers nonzero to the first text with its prefix. Wherever the abort lands, the call
// returns -1, ends with the abort text and keeps every coefficient.
TEST_F(Calibrate, AbortsLeaveTheCoefficients) {
    struct Case {
        const char* name;
        const char* abortOn;  // prefix of the text answered with nonzero
        int type;
    };
    const Case cases[] = {
        {"first prompt", "!(1/2)", 4},
        {"second prompt", "!(2/2)", 4},
        {"second prompt, internal", "(2/2)", 3},
        {"inside a measurement", "Измерение", 1},
    };
    for (const Case& c : cases) {
        recorder.texts.clear();
        const GS08Coeffs kept = ctx.coeffs;
        const std::string prefix = c.abortOn;
        recorder.answer = [prefix](const std::string& t) {
            return startsWith(t, prefix.c_str()) ? 1 : 0;
        };
        EXPECT_EQ(GS08CalibrateUADCModule(&ctx, 0, c.type, 0.0, cb()), -1) << c.name;
        EXPECT_EQ(message(), ABORTED) << c.name;
        EXPECT_EQ(recorder.texts.back(), ABORTED) << c.name;
        EXPECT_TRUE(coeffsEqual(kept)) << c.name;
    }
}

// Output 0 fills sdacGain and sdacOffset, and output 1 fills sdacGain2 and sdacOffset2. Both are
// checked against truth indexed [output][range]. Each sweep point gives one progress text, the
// first at 0.00%, and one residual.
TEST_F(Calibrate, SlowDacSweepRecoversBothOutputs) {
    struct Case {
        int range, output, count;
    };
    for (const Case c : {Case{0, 0, 5}, Case{1, 1, 4}, Case{2, 0, 3}}) {
        recorder.texts.clear();
        double residuals[8];
        // 99.0 marks untouched slots. count is at most 5 here, so residuals[count] lies within the
        // 8 slots and must keep the mark.
        std::fill(std::begin(residuals), std::end(residuals), 99.0);
        ASSERT_EQ(GS08CalibrateSDACModule(&ctx, c.range, c.output, c.count, residuals, cb()), 0)
            << message();
        const double gain = c.output ? ctx.coeffs.sdacGain2[c.range] : ctx.coeffs.sdacGain[c.range];
        const double offset =
            c.output ? ctx.coeffs.sdacOffset2[c.range] : ctx.coeffs.sdacOffset[c.range];
        EXPECT_NEAR(gain, truth.sdacGain[c.output][c.range], 1e-5) << c.range;
        EXPECT_NEAR(offset, truth.sdacOffset[c.output][c.range], 0.5) << c.range;
        for (int k = 0; k < c.count; ++k) EXPECT_LT(std::fabs(residuals[k]), 0.05) << k;
        EXPECT_EQ(residuals[c.count], 99.0);  // nothing beyond the sweep
        char end[128];
        std::snprintf(end, sizeof end, "Калибровка медленного ЦАП завершена(диапазон %i).",
                      c.range + 1);
        EXPECT_EQ(message(), end);
        EXPECT_EQ(+ctx.calibFlags, 0x01);
        EXPECT_EQ(+ctx.config.uadcInput, 3 + c.output);
        char first[128];
        std::snprintf(first, sizeof first,
                      "Калибровка медленного ЦАП (диапазон %i). Завершено 0.00%%", c.range + 1);
        ASSERT_FALSE(procedureTexts().empty());
        EXPECT_EQ(procedureTexts().front(), first);
        EXPECT_EQ(procedureTexts().size(), static_cast<std::size_t>(c.count));
    }
    // Range 2 with two points sets -250 mV and then +250 mV: the last code is the top one.
    ASSERT_EQ(GS08CalibrateSDACModule(&ctx, 2, 0, 2, nullptr, nullptr), 0);
    EXPECT_EQ(+ctx.config.sdacCode, 65535);
}

// kept is taken once before all cases, so the final check also proves that the refusals changed
// nothing. One point and 257 points are both refused.
TEST_F(Calibrate, SlowDacRefusalsAndAbort) {
    const GS08Coeffs kept = ctx.coeffs;
    struct Case {
        int range, output, count;
    };
    for (const Case c :
         {Case{0, 0, 1}, Case{0, 0, 257}, Case{3, 0, 4}, Case{0, 2, 4}, Case{-1, 0, 4}}) {
        EXPECT_EQ(GS08CalibrateSDACModule(&ctx, c.range, c.output, c.count, nullptr, cb()), -1);
        EXPECT_EQ(message(), BAD_INPUT_DOT);
    }
    // Answering 2 to the 50.00% progress text stops the sweep partway through.
    recorder.answer = [](const std::string& t) {
        return t.find("Завершено 50.00%") != std::string::npos ? 2 : 0;
    };
    EXPECT_EQ(GS08CalibrateSDACModule(&ctx, 1, 0, 4, nullptr, cb()), -1);
    EXPECT_EQ(message(), ABORTED);
    EXPECT_TRUE(coeffsEqual(kept));
}

// Each case pairs a fast DAC range and coefficient set with the meter range the procedure must
// pick and the limit it prints. The set also ends up in fdacFilter, and the configuration goes out
// with mask 0x2C00.
TEST_F(Calibrate, FastDacSweepRecoversBothSets) {
    struct Case {
        int range, set, count, meterRange;
        double limit;
    };
    for (const Case c : {Case{0, 0, 4, 1, 30.0}, Case{5, 1, 3, 2, 80.0}, Case{7, 1, 2, 3, 200.0}}) {
        recorder.texts.clear();
        ASSERT_EQ(GS08CalibrateFDACModule(&ctx, c.range, c.set, c.count, nullptr, cb()), 0)
            << message();
        EXPECT_NEAR(+ctx.coeffs.fdac[c.set].gain[c.range], truth.fdacGain[c.set][c.range], 2e-5)
            << c.range;
        EXPECT_NEAR(+ctx.coeffs.fdac[c.set].offset[c.range], truth.fdacOffset[c.set][c.range], 1.0)
            << c.range;
        EXPECT_EQ(+ctx.config.uadcRange, c.meterRange);
        EXPECT_EQ(+ctx.config.fdacFilter, c.set);
        EXPECT_EQ(sim().lastConfigMask(), 0x2C00);
        char text[160];
        std::snprintf(text, sizeof text, "(%.2f)", c.limit);
        // texts[1] is the second text of any kind. It must print the limit with two decimals, for
        // example "(30.00)" for range 0.
        EXPECT_NE(recorder.texts[1].find(text), std::string::npos) << recorder.texts[1];
        const std::vector<std::string> own = procedureTexts();
        // There are count + 1 own texts, from 0% to 100.00%. The last text's wording differs from
        // the first and is compared character for character.
        ASSERT_EQ(own.size(), static_cast<std::size_t>(c.count + 1));
        std::snprintf(text, sizeof text, "Автокалибровка быстрого ЦАП (диапазон %i). Завершено 0%%",
                      c.range + 1);
        EXPECT_EQ(own.front(), text);
        std::snprintf(text, sizeof text,
                      "Автокалибровка быстрого  ЦАП (диапазон %i). Завершено 100.00%%",
                      c.range + 1);
        EXPECT_EQ(own.back(), text);
        std::snprintf(text, sizeof text, "Калибровка быстрого ЦАП завершена(диапазон %i).",
                      c.range + 1);
        EXPECT_EQ(message(), text);
    }
    // Range 8 is refused even though _FDAC_RANGE has a ninth entry. Set 2 is refused too.
    EXPECT_EQ(GS08CalibrateFDACModule(&ctx, 8, 0, 4, nullptr, cb()), -1);
    EXPECT_EQ(GS08CalibrateFDACModule(&ctx, 0, 2, 4, nullptr, cb()), -1);
    EXPECT_EQ(message(), BAD_INPUT_DOT);
}

// One ammeter run recovers the range's gain and offset and also measures the voltmeter offset of
// range 1. All three are reset before each run, and the run leaves calibFlags at 0x05.
TEST_F(Calibrate, AmmeterRecoversGainAndOffsetAndTheVoltmeterZero) {
    for (int range : {0, 1, 4, 7}) {
        ctx.coeffs.iadcGain[range] = 1.0;
        ctx.coeffs.iadcOffset[range] = 0.0;
        ctx.coeffs.uadcOffset[1] = 0.0;
        recorder.texts.clear();
        ASSERT_EQ(GS08CalibrateIADCModule(&ctx, range, cb()), 0) << range << " " << message();
        EXPECT_NEAR(+ctx.coeffs.iadcGain[range], truth.iadcGain[range], 2e-5) << range;
        EXPECT_NEAR(+ctx.coeffs.iadcOffset[range], truth.iadcOffset[range], 3.0) << range;
        EXPECT_NEAR(+ctx.coeffs.uadcOffset[1], truth.uadcOffset[1], 1.0) << range;
        EXPECT_EQ(+ctx.calibFlags, 0x05);
        char text[128];
        std::snprintf(text, sizeof text, "Автокалибровка амперметра (диапазон %i). Завершено 0%%",
                      range + 1);
        // This is the first of all texts, not just the procedure's own: the 0% text comes before
        // any measurement.
        EXPECT_EQ(recorder.texts.front(), text);
        std::snprintf(text, sizeof text, "Калибровка амперметра завершена(диапазон %i).",
                      range + 1);
        EXPECT_EQ(message(), text);
    }
    EXPECT_EQ(GS08CalibrateIADCModule(&ctx, 8, cb()), -1);
    EXPECT_EQ(message(), BAD_INPUT_DOT);
}

// kept is the SetUp state throughout, so each of the three failures below must leave every
// coefficient as it was on entry.
TEST_F(Calibrate, AmmeterFailureRestoresTheVoltmeterOffset) {
    const GS08Coeffs kept = ctx.coeffs;
    // Abort in the current step, after the voltmeter zero was already measured.
    recorder.answer = [](const std::string& t) { return startsWith(t, "Измерение тока") ? 3 : 0; };
    EXPECT_EQ(GS08CalibrateIADCModule(&ctx, 2, cb()), -1);
    EXPECT_EQ(message(), ABORTED);
    EXPECT_TRUE(coeffsEqual(kept));

    // A meter that reads no current step: zero divisor, refused, nothing changed.
    recorder.answer = nullptr;
    Pacing still;
    still.noiseCodes = 0.0;
    sim().setPacing(still);
    TrueCoefficients dead = truth;
    dead.iadcOffset[2] = 1e9;  // every raw code clamps to 0
    sim().setTrueCoefficients(dead);
    // With every code at 0, the current step shows no difference, which would be the divisor. The
    // run is therefore refused as bad input.
    EXPECT_EQ(GS08CalibrateIADCModule(&ctx, 2, cb()), -1);
    EXPECT_EQ(message(), BAD_INPUT_DOT);
    EXPECT_TRUE(coeffsEqual(kept));

    // A failing exchange.
    sim().setTrueCoefficients(truth);
    sim().injectFault({Fault::NoReply, 5, -1, 0});
    EXPECT_EQ(GS08CalibrateIADCModule(&ctx, 2, nullptr), -1);
    EXPECT_EQ(message(), "Ошибка обмена с модулем");
    EXPECT_TRUE(coeffsEqual(kept));
}

// The bench is set Open before each run, so each calibration succeeds only by following its own
// prompts through benchAskedFor.
TEST_F(Calibrate, AnOperatorWhoReadsOnlyThePromptsGetsTheTruth) {
    // The operator acts only on texts that begin with "!", and does what they say; the bench
    // starts with nothing connected.
    recorder.answer = [this](const std::string& t) {
        if (const std::optional<Bench> wanted = benchAskedFor(t)) sim().setBench(*wanted);
        return 0;
    };
    sim().setBenchSignalMv(SCALE_REFERENCE_MV);

    sim().setBench(Bench::Open);
    ctx.coeffs.uadcOffset[1] = 0.0;
    ASSERT_EQ(GS08CalibrateUADCModule(&ctx, 1, 1, 0.0, cb()), 0) << message();
    EXPECT_NEAR(+ctx.coeffs.uadcOffset[1], truth.uadcOffset[1], 1.0);

    sim().setBench(Bench::Open);
    ctx.coeffs.uadcGain[0] = 1.0;
    ctx.coeffs.uadcOffset[0] = 0.0;
    ASSERT_EQ(GS08CalibrateUADCModule(&ctx, 0, 4, 0.0, cb()), 0) << message();
    EXPECT_NEAR(+ctx.coeffs.uadcGain[0], truth.uadcGain[0], 2e-6);
    EXPECT_NEAR(+ctx.coeffs.uadcOffset[0], truth.uadcOffset[0], 2.0);

    sim().setBench(Bench::Open);
    ctx.coeffs.dividerRatio = 10.0;
    ASSERT_EQ(GS08CalibrateUADCModule(&ctx, 0, 5, 0.0, cb()), 0) << message();
    EXPECT_NEAR(+ctx.coeffs.dividerRatio, truth.dividerRatio, 1e-4);
}
