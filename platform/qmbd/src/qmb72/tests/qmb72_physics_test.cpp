// What the simulated QMB72 counts and how its bench keys read, against known answers.
#include <gtest/gtest.h>

#include <string>

#include "qmb72_physics.h"
#include "qmb72_protocol.h"

namespace qmbd::qmb72 {
namespace {

TEST(Qmb72Physics, GateCountsAreWholePeriodsBetweenTheFirstAndLastEdge) {
    struct Case {
        double frequency, phase;
        uint64_t gate;
        double gateSeconds;
        uint64_t periods, ticks;
    } cases[] = {
        // Edges at 0.37 ms + k ms: 1000 edges in the first second, 999 periods between them.
        {1000.0, 0.37, 0, 1.0, 999, 99900000},
        // Gate 2 of 1 s at 3 Hz: edges at 6/3, 7/3, 8/3 s; two periods of 1/3 s, ticks rounded.
        {3.0, 0.0, 2, 1.0, 2, 66666667},
        // One edge only in the gate: no whole period.
        {0.5, 0.37, 0, 1.0, 0, 0},
        {0.0, 0.0, 0, 1.0, 0, 0},
        {1000.0, 0.0, 0, 0.0, 0, 0},
        // 100 MHz over 200 s: counts beyond 32 bits.
        {100e6, 0.5, 0, 200.0, 19999999999ull, 19999999999ull},
        // A later gate of 10 ms at 1234.5 Hz: 12 periods.
        {1234.5, 0.74, 57, 0.01, 12, 972053},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frequency) + " Hz, gate " + std::to_string(c.gate));
        const qmb72_counts got = gateCounts(c.frequency, c.phase, c.gate, c.gateSeconds);
        EXPECT_EQ(got.periods, c.periods);
        EXPECT_EQ(got.ticks, c.ticks);
    }
}

TEST(Qmb72Physics, AnInputTriggersWhenItCrossesBothThresholdsWithinTheBand) {
    const uint32_t low10 = qmb72_lchannel(1, 0.1, -0.1, QMB72_RANGE_10V, 1, QMB72_BAND_LOW);
    const uint32_t high10 = qmb72_lchannel(1, 0.1, -0.1, QMB72_RANGE_10V, 1, QMB72_BAND_HIGH);
    const uint32_t low1 = qmb72_lchannel(1, 0.01, -0.01, QMB72_RANGE_1V, 1, QMB72_BAND_LOW);
    const uint32_t offset = qmb72_lchannel(1, 2.0, 1.0, QMB72_RANGE_10V, 1, QMB72_BAND_LOW);
    struct Case {
        double frequency, amplitude;
        uint32_t lchannel;
        bool triggers;
    } cases[] = {
        {1000.0, 1.0, low10, true},
        {1000.0, 0.05, low10, false},  // below the thresholds of the 10 V range
        {1000.0, 0.05, low1, true},    // ... but not of the 1 V range
        {1000.0, 0.005, low1, false},
        {1e6, 1.0, low10, true},
        {2e6, 1.0, low10, false},  // beyond the low band's filter
        {2e6, 1.0, high10, true},
        {100e6, 1.0, high10, true},
        {5.0, 1.0, high10, false},  // below the high band's coupling
        {5.0, 1.0, low10, true},
        {0.0, 1.0, low10, false},      // no signal
        {1000.0, 1.5, offset, false},  // below the upper threshold of +2 V
        {1000.0, 2.5, offset, true},   // a lower threshold above 0 V is crossed all the same
    };
    for (const Case& c : cases)
        EXPECT_EQ(triggers({c.frequency, c.amplitude}, c.lchannel), c.triggers)
            << c.frequency << " Hz " << c.amplitude << " V";
    EXPECT_EQ(channelCounts({1000.0, 1.0}, false, low10, 0, 1.0).periods, 0u);  // no board
    EXPECT_EQ(channelCounts({1000.0, 0.01}, true, low10, 0, 1.0).periods, 0u);
    EXPECT_EQ(channelCounts({1000.0, 1.0}, true, low10, 0, 1.0).periods, 999u);
}

TEST(Qmb72Physics, BenchKeys) {
    struct Case {
        const char *key, *value;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {"modification", "0", nullptr},
        {"modification", "1", nullptr},
        {"modification", "M", "modification must be 0"},
        {"firmware", "255", nullptr},
        {"firmware", "256", "firmware must be 0-255"},
        {"pos1", "empty", nullptr},
        {"pos8", "FC2-HF,72M-9", nullptr},
        {"pos3", "FC2-LF", nullptr},
        {"pos3", "FC2,A,B", "pos3 must be empty or NAME[,SERIAL]"},
        {"pos3", "FC2,", "pos3 must be empty"},
        {"pos3", "SIXTEEN-CHARS-XX", "pos3 must be empty"},
        {"pos0", "FC2", "QMB72 has no setting pos0"},
        {"pos9", "FC2", "QMB72 has no setting pos9"},
        {"in1", "1000", nullptr},
        {"in16", "2.5e6,0.2", nullptr},
        {"in3", "-1", "in3 must be FREQ[,AMP]"},
        {"in3", "1e9", "in3 must be FREQ[,AMP]"},
        {"in3", "1000,200", "in3 must be FREQ[,AMP]"},
        {"in3", "nan", "in3 must be FREQ[,AMP]"},
        {"in17", "1000", "QMB72 has no setting in17"},
        {"in01", "1000", "QMB72 has no setting in01"},
        {"type", "M1", "QMB72 has no setting type"},
    };
    for (const Case& c : cases) {
        std::string error;
        const bool ok = checkSetting(c.key, c.value, &error);
        EXPECT_EQ(ok, c.error == nullptr) << c.key << " " << c.value;
        if (c.error) {
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        }
    }
}

TEST(Qmb72Physics, SlotSettingsOverTheDefaults) {
    BenchModule desc;
    desc.model = "QMB72";
    desc.serial = "72-X";
    desc.settings = {{"pos1", "empty"},
                     {"pos4", "FC2-HF,SN-4"},
                     {"in3", "5,2"},
                     {"in3", "7"},
                     {"modification", "0"}};
    const Settings s = settingsOf(desc);
    EXPECT_FALSE(s.modificationM);
    EXPECT_FALSE(s.boards[0].fitted);
    EXPECT_TRUE(s.boards[1].fitted);  // a default board stays
    EXPECT_TRUE(s.boards[3].fitted);
    EXPECT_EQ(s.boards[3].name, "FC2-HF");
    EXPECT_EQ(s.boards[3].serial, "SN-4");
    EXPECT_FALSE(s.boards[6].fitted);
    EXPECT_EQ(s.sources[2].frequency, 7.0);  // the last value given
    EXPECT_EQ(s.sources[2].amplitude, 1.0);
    EXPECT_EQ(s.sources[3].frequency, 4000.0);
}

}  // namespace
}  // namespace qmbd::qmb72
