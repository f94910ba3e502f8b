// Settled meter readings over the pseudo-terminal: the stopping rule (n + 8 new samples within
// the limit), the poll limit, aborts, progress texts and the correction of the result.
#include <cmath>
#include <cstdio>

#include "sim_fixture.h"

using namespace gs08sim;
using gs08test::SimFixture;

namespace {

constexpr double UNTOUCHED = -12345.0;
const char* const ACCURACY_TEXT =
    "Измерение не может быть произведено с заданной точностью  Du=%.2f  Di=%.2f";

// Formats the two limits into a 256-byte buffer; snprintf cuts off output longer than 255 bytes.
std::string format(const char* fmt, double a, double b) {
    char text[256];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

class Measure : public SimFixture {
protected:
    // Replaces the whole Pacing, so every field not set here goes back to its default;
    // ammeterPollsPerSample is one example. noise spreads the codes, drift steps each new sample,
    // frozen stops the sample counters and settling keeps the value moving for that many samples.
    void pace(double noise, double drift = 0.0, bool frozen = false, int settling = 0) {
        Pacing p;
        p.noiseCodes = noise;
        p.driftCodesPerSample = drift;
        p.frozen = frozen;
        p.settlingSamples = settling;
        sim().setPacing(p);
    }
    // Unsigned subtraction, so the difference is right even if exchangeCount wrapped between the
    // two reads.
    std::uint32_t exchangesSince(std::uint32_t before) const { return ctx.exchangeCount - before; }
};

}  // namespace

// With n = 1 the rule needs 1 + 8 = 9 new samples, and drift 3 gives one new sample per poll. That
// means nine exchanges, the counter advanced by 9, and a result near code0 + 9 × 3 = 27.
TEST_F(Measure, OneSampleWindowGivesTheNinthNewCode) {
    pace(0.0, 3.0);  // every new sample 3 codes above the one before: each is distinguishable
    ASSERT_EQ(GS08GetData(&ctx, nullptr), 0);
    // A GetData beforehand fixes the counter and code as they stood before the measurement starts.
    const std::uint32_t counter0 = ctx.data.uCounter, code0 = ctx.data.uCode;
    const std::uint32_t before = ctx.exchangeCount;
    double u = UNTOUCHED;
    ASSERT_EQ(GS08UMeasurement(&ctx, &u, 1, 1000.0, nullptr), 0) << message();
    EXPECT_EQ(exchangesSince(before), 9u);
    EXPECT_EQ(+ctx.data.uCounter, counter0 + 9);
    EXPECT_EQ(u, static_cast<double>(ctx.data.uCode));
    EXPECT_NEAR(u, code0 + 27.0, 1.0);
    EXPECT_EQ(message(), "Запрос обработан");  // the last exchange's text
}

// Asking for neither meter returns 0 at once. An empty window or a null context returns -1 with
// the bad-input text, and none of these cases sends a request or calls back.
TEST_F(Measure, NothingRequestedOrAnEmptyWindowNeedsNoExchange) {
    EXPECT_EQ(GS08UIMeasurement(&ctx, nullptr, nullptr, 0, 0, 0, 0, cb()), 0);
    double u = UNTOUCHED, i = UNTOUCHED;
    EXPECT_EQ(GS08UMeasurement(&ctx, &u, 0, 10.0, cb()), -1);
    EXPECT_EQ(message(), "Ошибка входных параметров");
    EXPECT_EQ(GS08UIMeasurement(&ctx, &u, &i, 4, 0, 10.0, 10.0, cb()), -1);
    EXPECT_EQ(GS08IMeasurement(nullptr, &i, 4, 10.0, cb()), -1);
    EXPECT_EQ(u, UNTOUCHED);
    EXPECT_EQ(i, UNTOUCHED);
    EXPECT_TRUE(sim().requestLog().empty());
    EXPECT_TRUE(recorder.texts.empty());
}

// The rule can be met no earlier than 16 + 8 = 24 samples; the bound of 40 leaves room for windows
// that miss the limit of 12 under noise 3.
TEST_F(Measure, StopsAsSoonAsTheWindowIsWithinTheLimit) {
    pace(3.0);
    const std::uint32_t before = ctx.exchangeCount;
    double u = UNTOUCHED;
    ASSERT_EQ(GS08UMeasurement(&ctx, &u, 16, 12.0, nullptr), 0) << message();
    EXPECT_GE(exchangesSince(before), 24u);
    EXPECT_LT(exchangesSince(before), 40u);
    // Inverts the true range-0 conversion at mid-scale of the 24-bit code, 16777215 × 0.5.
    const double truth = (16777215.0 * 0.5 - sim().trueCoefficients().uadcOffset[0]) /
                         sim().trueCoefficients().uadcGain[0];
    EXPECT_NEAR(u, truth, 4.0);  // terminals on the switched-off source: 0 mV
}

// With 40 settling samples the early windows still move, so more than 4 + 8 = 12 exchanges pass
// before a window holds within 2.0.
TEST_F(Measure, WaitsForTheSettlingAfterAConfigurationChange) {
    pace(0.0, 0.0, false, 40);
    ASSERT_EQ(GS08GetData(&ctx, nullptr), 0);  // the meter shows the old input
    ASSERT_EQ(GS08SetSDACConfiguration(&ctx, 1, 3000.0, 1), 0);
    ASSERT_EQ(GS08SetUADCConfiguration(&ctx, 3, 1, 1920), 0);
    ASSERT_EQ(GS08SetConfiguration(&ctx, CFG_MASK_METER), 0);
    const std::uint32_t before = ctx.exchangeCount;
    double settled = UNTOUCHED;
    ASSERT_EQ(GS08UMeasurement(&ctx, &settled, 4, 2.0, nullptr), 0) << message();
    EXPECT_GT(exchangesSince(before), 12u);  // the first n + 8 samples were still moving
    // With settling and noise off, a limit of 0.5 reads the resting value for comparison.
    pace(0.0);
    double final = UNTOUCHED;
    ASSERT_EQ(GS08UMeasurement(&ctx, &final, 4, 0.5, nullptr), 0);
    EXPECT_NEAR(settled, final, 6.0);
}

// Frozen counters mean no new sample ever arrives. The window never fills, so only the poll limit
// ends the call, and the message carries both limits, Du=5.00 and Di=7.50.
TEST_F(Measure, FrozenCountersGiveUpAfter1026Polls) {
    pace(0.0, 0.0, true);
    const std::uint32_t before = ctx.exchangeCount;
    double u = UNTOUCHED, i = UNTOUCHED;
    EXPECT_EQ(GS08UIMeasurement(&ctx, &u, &i, 4, 6, 5.0, 7.5, cb()), -1);
    EXPECT_EQ(exchangesSince(before), 1026u);
    // Pins ACCURACY_TEXT to a literal so that the constant and the library text cannot change
    // together unnoticed.
    const std::string accuracy = format(ACCURACY_TEXT, 5.0, 7.5);
    EXPECT_EQ(accuracy,
              "Измерение не может быть произведено с заданной точностью  Du=5.00  Di=7.50");
    ASSERT_FALSE(recorder.texts.empty());
    EXPECT_EQ(recorder.texts.back(), accuracy);
    EXPECT_EQ(message(), accuracy);  // the failure's own text, not the last poll's
    EXPECT_EQ(u, UNTOUCHED);
    EXPECT_EQ(i, UNTOUCHED);
}

TEST_F(Measure, DriftBeyondTheLimitRunsToThePollLimit) {
    pace(0.0, 10.0);  // neighbours 10 codes apart: a window of 4 deviates by about 11
    const std::uint32_t before = ctx.exchangeCount;
    double u = UNTOUCHED;
    EXPECT_EQ(GS08UMeasurement(&ctx, &u, 4, 5.0, nullptr), -1);
    EXPECT_EQ(exchangesSince(before), 1026u);
    // Only voltage was asked for, so Di is printed as 0.00.
    EXPECT_EQ(message(), format(ACCURACY_TEXT, 5.0, 0.0));
    EXPECT_EQ(u, UNTOUCHED);

    // The same stream meets a wider limit.
    EXPECT_EQ(GS08UMeasurement(&ctx, &u, 4, 12.0, nullptr), 0);
}

// rfind at position 0 is a prefix test. The first progress text ends the call after a single poll,
// and the abort text becomes both the message and the second recorded text.
TEST_F(Measure, CallbackAbortReturnsItsAnswer) {
    recorder.answer = [](const std::string& t) { return t.rfind("Измерение", 0) == 0 ? 7 : 0; };
    const std::uint32_t before = ctx.exchangeCount;
    double u = UNTOUCHED;
    EXPECT_EQ(GS08UMeasurement(&ctx, &u, 8, 100.0, cb()), 7);
    EXPECT_EQ(exchangesSince(before), 1u);
    EXPECT_EQ(message(), "Прервано пользователем");
    ASSERT_EQ(recorder.texts.size(), 2u);
    EXPECT_EQ(recorder.texts[1], "Прервано пользователем");
    EXPECT_EQ(u, UNTOUCHED);
}

TEST_F(Measure, PollFailureEndsTheMeasurement) {
    sim().injectFault({Fault::NoReply, 5, 1, 0});
    double u = UNTOUCHED;
    EXPECT_EQ(GS08UMeasurement(&ctx, &u, 2, 100.0, nullptr), -1);
    EXPECT_EQ(message(), "Ошибка обмена с модулем");
    EXPECT_EQ(u, UNTOUCHED);
}

// A still stream makes every window one repeated code, so each progress text shows a deviation of
// 0.00 beside its limit and a mean equal to the final result.
TEST_F(Measure, ProgressTextsCarryMeanDeviationAndLimit) {
    pace(0.0);
    struct Case {
        const char* name;
        bool u, i;
    };
    for (const Case c :
         {Case{"voltmeter", true, false}, Case{"ammeter", false, true}, Case{"both", true, true}}) {
        recorder.texts.clear();
        double u = UNTOUCHED, i = UNTOUCHED;
        ASSERT_EQ(
            GS08UIMeasurement(&ctx, c.u ? &u : nullptr, c.i ? &i : nullptr, 3, 5, 3.0, 4.0, cb()),
            0)
            << c.name;
        // Constant input: every window is the same code with no deviation.
        char expected[256];
        if (c.u && c.i)
            std::snprintf(
                expected, sizeof expected,
                "Измерение напяжения и тока. Mu=%.2f Du=0.00 (3.00)    Mi=%.2f Di=0.00 (4.00) ", u,
                i);
        else if (c.u)
            std::snprintf(expected, sizeof expected, "Измерение напряжения. Mu=%.2f Du=0.00 (3.00)",
                          u);
        else
            std::snprintf(expected, sizeof expected, "Измерение тока. Mi=%.2f Di=0.00 (4.00)", i);
        // At least the smaller window's 3 + 8 = 11 texts are expected.
        ASSERT_GE(recorder.texts.size(), 11u) << c.name;
        for (const std::string& t : recorder.texts) EXPECT_EQ(t, expected) << c.name;
        EXPECT_EQ(u, c.u ? static_cast<double>(ctx.data.uCode) : UNTOUCHED) << c.name;
        EXPECT_EQ(i, c.i ? static_cast<double>(ctx.data.iCode) : UNTOUCHED) << c.name;
    }
}

// Range 2 and range 6 get known coefficients. With calibFlags 0x03 both results are corrected: for
// example, raw u = 1000 gives 1000 × 0.5 + 100 = 600, and raw i = 10 gives 10 × 2 − 3 = 17.
TEST_F(Measure, ResultIsCorrectedByTheCurrentRangeWhenAsked) {
    pace(0.0);
    ctx.config.uadcRange = 2;
    ctx.config.iadcRange = 6;
    ASSERT_EQ(GS08SetConfiguration(&ctx, 0), 0);
    ctx.coeffs.uadcGain[2] = 0.5;
    ctx.coeffs.uadcOffset[2] = 100.0;
    ctx.coeffs.iadcGain[6] = 2.0;
    ctx.coeffs.iadcOffset[6] = -3.0;
    double u = 0, i = 0;
    ctx.calibFlags = 0;
    ASSERT_EQ(GS08UIMeasurement(&ctx, &u, &i, 2, 2, 1.0, 1.0, nullptr), 0);
    const double rawU = u, rawI = i;
    ctx.calibFlags = 0x03;
    ASSERT_EQ(GS08UIMeasurement(&ctx, &u, &i, 2, 2, 1.0, 1.0, nullptr), 0);
    EXPECT_DOUBLE_EQ(u, rawU * 0.5 + 100.0);
    EXPECT_DOUBLE_EQ(i, rawI * 2.0 - 3.0);
    // The conversion corrects whatever it gets once more.
    EXPECT_DOUBLE_EQ(GS08UModuleValue(&ctx, u, 0), u * 0.5 + 100.0);
}

TEST_F(Measure, HugeWindowsCannotWrapTheSampleTarget) {
    pace(0.0);
    double u = UNTOUCHED;
    // n + 8 would wrap to 7 in 32 bits; the window can never fill, so the poll limit ends it.
    EXPECT_EQ(GS08UMeasurement(&ctx, &u, 0xFFFFFFFFu, 1000.0, nullptr), -1);
    EXPECT_EQ(u, UNTOUCHED);
    // The accuracy text names the requested limit 1000.00, and Di is 0.00.
    EXPECT_EQ(message(), format(ACCURACY_TEXT, 1000.0, 0.0));
}

TEST_F(Measure, EachMeterCountsOnlyItsOwnNewSamples) {
    Pacing p;
    p.ammeterPollsPerSample = 3;  // the voltmeter samples every poll, the ammeter every third
    sim().setPacing(p);
    double u = UNTOUCHED, i = UNTOUCHED;
    std::uint32_t before = ctx.exchangeCount;
    ASSERT_EQ(GS08IMeasurement(&ctx, &i, 2, 100.0, nullptr), 0) << message();
    // Ten ammeter samples (the first poll may already bring one): about three polls each.
    EXPECT_GE(exchangesSince(before), 27u);
    EXPECT_LE(exchangesSince(before), 30u);
    sim().setPacing(p);
    before = ctx.exchangeCount;
    ASSERT_EQ(GS08UIMeasurement(&ctx, &u, &i, 2, 2, 100.0, 100.0, nullptr), 0) << message();
    EXPECT_GE(exchangesSince(before), 27u);  // both done only when the slower one is
    sim().setPacing(p);
    before = ctx.exchangeCount;
    ASSERT_EQ(GS08UMeasurement(&ctx, &u, 2, 100.0, nullptr), 0);
    // The voltmeter alone needs 2 + 8 = 10 samples at one per poll, so exactly 10 exchanges,
    // however slow the ammeter is.
    EXPECT_EQ(exchangesSince(before), 10u);
}
