// The pure core of QMB46_metr: channel bytes, block sizes, readings and what a row shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "qmb46_protocol.h"
#include "qmb46core/channel_plan.h"
#include "qmb46core/display_rule.h"
#include "qmb46core/readings.h"

namespace {

// Each case builds the byte from row, range and rows in use, then reads it back: the input must be
// row + 1 and the range must be unchanged, so the encoder and both decoders are checked against
// each other.
TEST(ChannelPlan, LogicalChannelBytesCarryInputGroupAndRange) {
    struct Case {
        int row, range, rowsInUse;
        uint8_t byte;
        int input;  // what the module reads
    };
    const Case cases[] = {
        {0, 0, 16, 0x00, 1},   {15, 3, 16, 0xCF, 16},  // 16 inputs: group 0
        {0, 1, 32, 0x60, 1},   {15, 0, 32, 0x2F, 16},  // 32 inputs: inputs 1-16 in group 2
        {16, 2, 32, 0xB0, 17}, {31, 3, 32, 0xFF, 32},  // and 17-32 in group 3
    };
    for (const Case& c : cases) {
        // Tags a failure with its row, since all cases share one loop.
        SCOPED_TRACE(c.row);
        EXPECT_EQ(LogicalChannelByte(c.row, c.range, c.rowsInUse), c.byte);
        EXPECT_EQ(qmb46_channel_input(c.byte), c.input);
        EXPECT_EQ(qmb46_channel_range(c.byte), c.range);
    }
}

TEST(ChannelPlan, RatesAndBlocks) {
    EXPECT_EQ(EffectiveRate(1, 36), 400000);  // not 405,405: a block stays one second
    EXPECT_EQ(EffectiveRate(1, 149), 100000);
    EXPECT_EQ(EffectiveRate(3, 249), 20000);
    // Not capped: 202702 is 405405 halved and rounded down, below the 400000 that caps the first
    // case.
    EXPECT_EQ(EffectiveRate(2, 36), 202702);

    struct Case {
        int rate, channels, capacity, perChannel, words;
    };
    // Words are whole frames only, perChannel times channels: 20000 over 3 channels gives 6666 per
    // channel and 19998 words, not 20000. A capacity of 3 cannot hold one 4-channel frame, so that
    // case gives 0 and 0, as a zero rate or zero channels do.
    const Case cases[] = {
        {20000, 3, 400000, 6666, 19998},
        {400000, 1, 400000, 400000, 400000},
        {405405, 1, 400000, 400000, 400000},  // clamped to the buffer
        {100000, 32, 100000, 3125, 100000},
        {0, 3, 400000, 0, 0},
        {20000, 0, 400000, 0, 0},
        {20000, 4, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        BlockPlan p = PlanBlock(c.rate, c.channels, c.capacity);
        EXPECT_EQ(p.perChannel, c.perChannel);
        EXPECT_EQ(p.words, c.words);
    }
}

// Returns a copy of a zeroed record with AC digits 1-4 and DC digits 5-8 by range, and frequency
// digits 0 and 2, so each expected string shows which entry was used.
Qmb46Defs DigitDefs() {
    static Qmb46Defs d;
    std::memset(&d, 0, sizeof d);
    const int ac[4] = {1, 2, 3, 4}, dc[4] = {5, 6, 7, 8};
    std::memcpy(d.acDigits, ac, sizeof ac);
    std::memcpy(d.dcDigits, dc, sizeof dc);
    d.freqDigits[0] = 0;
    d.freqDigits[1] = 2;
    return d;
}

// Traced through DigitDefs: DC on range 0 takes DC digit 5. AC on range 1 takes AC digit 2, and
// 900.4 Hz gets 0 decimals. 1500.456 Hz takes the second frequency entry, 2 decimals, while
// exactly 1000 Hz still takes the first. AC+DC on range 3 shows its second value in mV with DC
// digit 8.
TEST(DisplayRule, EachModeShowsItsNumbersWithTheirDigits) {
    struct Case {
        const char* name;
        int mode, range;
        ChannelReading reading;
        ChannelDisplay shown;
    };
    const Case cases[] = {
        {"DC", MODE_DC, 0, {12.3456789, 0}, {"12.34568", "mV", "- - - -", ""}},
        {"AC at 900 Hz", MODE_AC, 1, {7.07107, 900.4}, {"7.07", "mV", "900", "Hz"}},
        {"AC at 1500 Hz", MODE_AC, 2, {7.07107, 1500.456}, {"7.071", "mV", "1500.46", "Hz"}},
        {"AC at 1000 Hz", MODE_AC, 0, {1.0, 1000.0}, {"1.0", "mV", "1000", "Hz"}},
        {"AC+DC", MODE_AC_DC, 3, {0.5, -150.0}, {"0.5000", "mV", "-150.00000000", "mV"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelDisplay d = DisplayChannel(c.mode, c.range, c.reading, DigitDefs());
        EXPECT_EQ(d.value, c.shown.value);
        EXPECT_EQ(d.valueLabel, c.shown.valueLabel);
        EXPECT_EQ(d.second, c.shown.second);
        EXPECT_EQ(d.secondLabel, c.shown.secondLabel);
    }
}

TEST(DisplayRule, AFreshRecordShowsNoDecimalsAndABadDigitCountShowsNothing) {
    Qmb46Defs zero;
    std::memset(&zero, 0, sizeof zero);
    // With every digit count 0, 3.6 rounds to 4 and 50.2 to 50.
    EXPECT_EQ(DisplayChannel(MODE_AC, 0, {3.6, 50.2}, zero).value, "4");
    EXPECT_EQ(DisplayChannel(MODE_AC, 0, {3.6, 50.2}, zero).second, "50");
    Qmb46Defs odd = zero;
    odd.dcDigits[1] = 9;
    odd.dcDigits[2] = -1;
    // A DC digit count of 9 gives an empty value, and one of -1 gives a single space.
    EXPECT_EQ(DisplayChannel(MODE_DC, 1, {3.6, 0}, odd).value, "");
    EXPECT_EQ(DisplayChannel(MODE_DC, 2, {3.6, 0}, odd).value, " ");
}

// Samples dc + peak·sin(2π·hz·i/rate) for i from 0 to count - 1.
std::vector<double> Sine(double dc, double peak, double hz, int rate, int count) {
    std::vector<double> v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        v[static_cast<size_t>(i)] = dc + peak * std::sin(2 * M_PI * hz * i / rate);
    return v;
}

TEST(Readings, DcAcAndFrequencyOfAKnownSignal) {
    struct Case {
        int mode;
        double primary, secondary, tolerance2;
    };
    // 0.2 V DC and a 0.1 V peak sine at 123 Hz, one second at 6666 values per second.
    const Case cases[] = {
        {MODE_DC, 200.0, 0.0, 1e-9},
        {MODE_AC, 100.0 / std::sqrt(2.0), 123.0, 0.05},
        {MODE_AC_DC, 100.0 / std::sqrt(2.0), 200.0, 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // 6666 samples at 6666 per second make one second, 123 whole periods of the sine.
        auto samples = Sine(0.2, 0.1, 123.0, 6666, 6666);
        ChannelReading r;
        ASSERT_TRUE(ComputeReading(c.mode, samples.data(), 6666, 6666, &r));
        // 0.2 V DC and a 0.1 V peak read as 200 mV DC and 70.71 mV RMS. AC mode gives 123 Hz
        // second, and AC+DC gives the 200 mV DC part second.
        EXPECT_NEAR(r.primary, c.primary, 0.01);
        EXPECT_NEAR(r.secondary, c.secondary, c.tolerance2);
    }
}

TEST(Readings, ABlockTooShortMakesNoReading) {
    auto samples = Sine(0.0, 1.0, 10.0, 100, MIN_VALUES_TO_SHOW - 1);
    ChannelReading r{-7.0, -7.0};
    // One value short of MIN_VALUES_TO_SHOW makes ComputeReading return false and leave the -7
    // sentinel untouched.
    EXPECT_FALSE(ComputeReading(MODE_AC, samples.data(), MIN_VALUES_TO_SHOW - 1, 100, &r));
    EXPECT_EQ(r.primary, -7.0);
}

}  // namespace
