/*
 * Tests a module's per-channel acquisition status, its list of enabled channels and its start and
 * stop reports, using the test module with kTestModuleId. Each table case builds a fresh started
 * module, runs its action, then reads the status with clear once for each entry of its expected
 * list. A case's list therefore fixes both the answers and how many reads are made. The other
 * tests check the enabled-channel queries against the configuration mask, and check that a failed
 * before-start hook blocks the start but still writes the statuses.
 */
#include "log_capture.h"
#include "test_modules.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Four channels, 0 and 2 enabled, started.
struct StartedAdc {
    // pendingMask has to be set before adcSetConfig: only a successful configuration copies it
    // into the enabled list. The later test shows that a rejected configuration leaves the old
    // list.
    StartedAdc() {
        adc.pendingMask = 0b0101;
        const unsigned cfg = 0;
        EXPECT_TRUE(adc.adcSetConfig(&cfg, sizeof cfg).isSuccess());
        EXPECT_TRUE(adc.adcStart().isSuccess());
    }
    TestModule adc{nullptr, 1, kTestModuleId, 4};
};

// One row of the status table: a label for the trace, an action on the started module, the channel
// to read and the answers expected.
struct StatusCase {
    const char *name;
    std::function<void(TestModule &)> act;
    int channel;
    std::vector<int> readsWithClear;  // successive adcChStatus(channel, true)
};

TEST(NQMeasAdcStatus, MachineAsTable) {
    const StatusCase cases[] = {
        {"enabled channel after start", [](TestModule &) {}, 0, {1, 1}},
        {"disabled channel after start", [](TestModule &) {}, 1, {2, 2}},
        {"new data, then read", [](TestModule &a) { a.setChannelStatus(0, 0); }, 0, {0, 1}},
        {"new data on a disabled channel is ignored",
         [](TestModule &a) { a.setChannelStatus(1, 0); },
         1,
         {2, 2}},
        {"flag 5 survives new data",
         [](TestModule &a) {
             // Status 5 is written first, then 0. The first read with clear still gives 5, and
             // after the clear the channel reads 1, its enabled value.
             a.setChannelStatus(2, 5);
             a.setChannelStatus(2, 0);
         },
         2,
         {5, 1}},
        {"non-zero replaces new data",
         [](TestModule &a) {
             a.setChannelStatus(0, 0);
             a.setChannelStatus(0, 5);
         },
         0,
         {5, 1}},
        {"status for a channel out of range is dropped",
         [](TestModule &a) {
             // Channel 4 equals the four-channel count and -1 is negative, so neither write
             // reaches channel 0, which still reads 1.
             a.setChannelStatus(4, 0);
             a.setChannelStatus(-1, 5);
         },
         0,
         {1}},
        {"channel equal to the count answers 6", [](TestModule &) {}, 4, {6, 6}},
        {"negative channel answers 6", [](TestModule &) {}, -1, {6}},
        {"restart resets statuses",
         [](TestModule &a) {
             // A second adcStart rewrites every status, so the 5 written to channel 2 reads back
             // as 1.
             a.setChannelStatus(2, 5);
             a.adcStart();
         },
         2,
         {1}},
    };
    for (const StatusCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new module per case, so a status or clear left by one row cannot change the next.
        StartedAdc s;
        c.act(s.adc);
        std::vector<int> reads;
        for (std::size_t i = 0; i < c.readsWithClear.size(); ++i)
            reads.push_back(s.adc.adcChStatus(c.channel, true));
        EXPECT_EQ(reads, c.readsWithClear);
    }
}

// Reading without clear never changes the status. The clearing read still returns the 0, and only
// the read after it sees 1.
TEST(NQMeasAdcStatus, ReadingWithoutClearKeepsTheStatus) {
    StartedAdc s;
    s.adc.setChannelStatus(0, 0);
    EXPECT_EQ(s.adc.adcChStatus(0, false), 0);
    EXPECT_EQ(s.adc.adcChStatus(0, false), 0);
    EXPECT_EQ(s.adc.adcChStatus(0, true), 0);
    EXPECT_EQ(s.adc.adcChStatus(0, false), 1);
}

// The mask 0b0101 gives two enabled channels: index 0 maps to channel 0 and index 1 to channel 2.
// An index past the end, a negative index or a disabled channel all answer -1.
TEST(NQMeasAdc, EnabledChannelListFollowsSuccessfulConfigurations) {
    StartedAdc s;
    EXPECT_EQ(s.adc.adcEnabledChCnt(), 2);
    EXPECT_EQ(s.adc.adcEnabledChNum(0), 0);
    EXPECT_EQ(s.adc.adcEnabledChNum(1), 2);
    EXPECT_EQ(s.adc.adcEnabledChNum(2), -1);
    EXPECT_EQ(s.adc.adcEnabledChNum(-1), -1);
    EXPECT_EQ(s.adc.adcEnabledChIdx(2), 1);
    EXPECT_EQ(s.adc.adcEnabledChIdx(1), -1);

    // A rejected configuration leaves the list as it was.
    s.adc.pendingMask = 0b1000;
    // Three bytes instead of sizeof(unsigned) is refused with -2, before the new mask 0b1000 is
    // taken.
    const char wrongSize[3] = {};
    EXPECT_EQ(s.adc.adcSetConfig(wrongSize, sizeof wrongSize).code, -2);
    EXPECT_EQ(s.adc.adcEnabledChCnt(), 2);

    const unsigned cfg = 0;
    EXPECT_TRUE(s.adc.adcSetConfig(&cfg, sizeof cfg).isSuccess());
    EXPECT_EQ(s.adc.adcEnabledChCnt(), 1);
    EXPECT_EQ(s.adc.adcEnabledChNum(0), 3);
    EXPECT_DOUBLE_EQ(s.adc.adcChFreq(), 1e5);  // frequency not shared
}

// A successful start and stop each log one debug line, prefixed with the module's model and
// serial, in call order.
TEST(NQMeasAdc, StartAndStopReportAndTrackRunning) {
    TestModule adc(nullptr, 1, kTestModuleId, 2);
    LogCapture log;
    EXPECT_TRUE(adc.adcStart().isSuccess());
    EXPECT_TRUE(adc.adcIsRunning());
    EXPECT_TRUE(adc.adcStop().isSuccess());
    EXPECT_FALSE(adc.adcIsRunning());
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].first, QxtLogger::DebugLevel);
    EXPECT_EQ(log.lines[0].second, QString("QMB187, 1234: Сбор данных запущен успешно"));
    EXPECT_EQ(log.lines[1].second, QString("QMB187, 1234: Сбор данных остановлен успешно"));
}

// The hook's error code is returned as it is, and startCalls stays 0 because the module's start is
// never reached.
TEST(NQMeasAdc, FailedBeforeStartHookSkipsTheStart) {
    TestModule adc(nullptr, 1, kTestModuleId, 2);
    adc.pendingMask = 0b01;
    const unsigned cfg = 0;
    adc.adcSetConfig(&cfg, sizeof cfg);
    adc.beforeStartResult = NQMeasError(-5, "invalid acquisition configuration");
    LogCapture log;
    EXPECT_EQ(adc.adcStart().code, -5);
    EXPECT_EQ(adc.startCalls, 0);
    EXPECT_FALSE(adc.adcIsRunning());
    // Statuses are written even though the start failed.
    EXPECT_EQ(adc.adcChStatus(0, false), 1);
    EXPECT_EQ(adc.adcChStatus(1, false), 2);
    // Only one error-level line is logged, joining the module prefix to the hook's own text.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].first, QxtLogger::ErrorLevel);
    EXPECT_EQ(
        log.lines[0].second,
        QString("QMB187, 1234: Ошибка запуска сбора данных: invalid acquisition configuration"));
}

}  // namespace
