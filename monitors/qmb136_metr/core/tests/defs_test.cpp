// The QMB136 settings record: defaults and what the program makes of a loaded record.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "qmb136core/defs.h"

namespace {

// Zeroed on the heap, so fields InitDefs does not set have known contents.
std::unique_ptr<Qmb136Defs> zeroRecord() {
    auto d = std::make_unique<Qmb136Defs>();
    std::memset(d.get(), 0, sizeof *d);
    return d;
}

// Index 0 of the default table picks 4000 Hz, and the eleventh entry is 5 Hz.
TEST(Qmb136Defs, FreshStartDefaults) {
    auto d = zeroRecord();
    InitDefs(d.get());
    EXPECT_EQ(d->freqCount, 11);
    EXPECT_EQ(ChosenFrequency(*d), 4000.0);
    EXPECT_EQ(d->freqTable[10], 5.0);
    EXPECT_EQ(d->correctionMode, 1);
    EXPECT_EQ(d->interval, 0);
    EXPECT_EQ(d->sampleTime, 1000.0);
    EXPECT_EQ(d->resetAfterStart, 0);
    for (int g = 0; g < 3; ++g) EXPECT_EQ(d->dcDigits[g], 4);
    for (const Qmb136ChannelSettings& ch : d->channels) {
        EXPECT_EQ(ch.enable, 0);
        EXPECT_EQ(ch.mode, 0);
        EXPECT_EQ(ch.range, 0);
    }
}

// Values planted in fields without a default must survive InitDefs unchanged.
TEST(Qmb136Defs, DefaultsLeaveFieldsWithoutADefault) {
    auto d = zeroRecord();
    d->lastPage = 5;
    d->freqDigits = 7;
    d->reserved264[10] = 0xAB;
    InitDefs(d.get());
    EXPECT_EQ(d->lastPage, 5);
    EXPECT_EQ(d->freqDigits, 7);
    EXPECT_EQ(d->reserved264[10], 0xAB);
}

// Each case starts from the defaults, spoils one field as a file might, and runs the start-up
// adjustment for a tab of one page. Index 40 drops to the last entry, 10. A count of 0 rises to 1,
// with index 0. Page 3 falls to 0, the only page.
TEST(Qmb136Defs, StartAdjustmentsBringFileValuesIntoTheTables) {
    struct Case {
        const char* what;
        void (*set)(Qmb136Defs&);
        bool (*check)(const Qmb136Defs&);
    } cases[] = {
        {"correction 3 starts as AutoCalibration", [](Qmb136Defs& d) { d.correctionMode = 3; },
         [](const Qmb136Defs& d) { return d.correctionMode == 2; }},
        {"negative correction", [](Qmb136Defs& d) { d.correctionMode = -4; },
         [](const Qmb136Defs& d) { return d.correctionMode == 0; }},
        {"sample time always 1000 ms", [](Qmb136Defs& d) { d.sampleTime = 5.0; },
         [](const Qmb136Defs& d) { return d.sampleTime == 1000.0; }},
        {"frequency index past the table", [](Qmb136Defs& d) { d.freqIndex = 40; },
         [](const Qmb136Defs& d) { return d.freqIndex == 10; }},
        {"empty frequency table", [](Qmb136Defs& d) { d.freqCount = 0; },
         [](const Qmb136Defs& d) { return d.freqCount == 1 && d.freqIndex == 0; }},
        {"frequency table beyond its room", [](Qmb136Defs& d) { d.freqCount = 1000; },
         [](const Qmb136Defs& d) { return d.freqCount == QMB136_FREQ_CAPACITY; }},
        {"negative interval", [](Qmb136Defs& d) { d.interval = -3; },
         [](const Qmb136Defs& d) { return d.interval == 0; }},
        {"R on input 11 has no ring item", [](Qmb136Defs& d) { d.channels[10].mode = 3; },
         [](const Qmb136Defs& d) { return d.channels[10].mode == 0; }},
        {"R on input 8 stays", [](Qmb136Defs& d) { d.channels[7].mode = 3; },
         [](const Qmb136Defs& d) { return d.channels[7].mode == 3; }},
        {"unknown mode", [](Qmb136Defs& d) { d.channels[0].mode = 1; },
         [](const Qmb136Defs& d) { return d.channels[0].mode == 0; }},
        {"range past the ring", [](Qmb136Defs& d) { d.channels[3].range = 9; },
         [](const Qmb136Defs& d) { return d.channels[3].range == 2; }},
        {"last page past the tab", [](Qmb136Defs& d) { d.lastPage = 3; },
         [](const Qmb136Defs& d) { return d.lastPage == 0; }},
    };
    // A fresh record per case keeps one case's change from leaking into the next.
    for (const Case& c : cases) {
        auto d = zeroRecord();
        InitDefs(d.get());
        c.set(*d);
        AdjustDefsAtStart(d.get(), 1);
        EXPECT_TRUE(c.check(*d)) << c.what;
    }
}

// Index 11 equals the count and -1 lies below the table. ChosenFrequency returns 0 for both
// without clamping the record.
TEST(Qmb136Defs, ChosenFrequencyOutsideTheTableIsZero) {
    auto d = zeroRecord();
    InitDefs(d.get());
    d->freqIndex = 11;
    EXPECT_EQ(ChosenFrequency(*d), 0.0);
    d->freqIndex = -1;
    EXPECT_EQ(ChosenFrequency(*d), 0.0);
}

}  // namespace
