/*
 * Checks the end-of-test mapping: each result's LED, end line text and colours, and clearsStop
 * flag, plus which interface test values are kept as final.
 */
#include <gtest/gtest.h>

#include "qmb229metrology/adjust_result.h"
#include "qmb229metrology/grading.h"

namespace {

// Every end line is white on a coloured background; only the aborted case, shown on magenta, sets
// clearsStop.
TEST(TestEnd, LedAndEndLinePerResult) {
    struct Case {
        int result;
        int led;
        const char* text;
        int back;
        int clearsStop;
    } cases[] = {
        {TEST_PASSED, TEST_LED_PASSED, "Тест успешно завершён!!!", 0x008000, 0},
        {TEST_OUT_OF_TOLERANCE, TEST_LED_FAILED, "Тест полностью провален!!!", COLOUR_RED, 0},
        {TEST_ERROR, TEST_LED_FAILED, "Тест полностью провален!!!", COLOUR_RED, 0},
        {TEST_KEPT_BY_INTERFACE, TEST_LED_FAILED, "Тест полностью провален!!!", COLOUR_RED, 0},
        {TEST_ABORTED, TEST_LED_FAILED, "Кто-то злобно прервал тест!!!", COLOUR_MAGENTA, 1},
    };
    for (const Case& c : cases) {
        TestEnd end = TestEndFor(c.result);
        EXPECT_EQ(end.led, c.led) << c.result;
        EXPECT_EQ(end.line.text, c.text) << c.result;
        EXPECT_EQ(end.line.coloured, 1) << c.result;
        EXPECT_EQ(end.line.textColour, COLOUR_WHITE) << c.result;
        EXPECT_EQ(end.line.backColour, c.back) << c.result;
        EXPECT_EQ(end.clearsStop, c.clearsStop) << c.result;
    }
    EXPECT_EQ(kTestLedColours[TEST_LED_PASSED], 0x00FF00);
    EXPECT_EQ(kTestLedColours[TEST_LED_FAILED], 0xFF0000);
    EXPECT_EQ(kTestLedColours[TEST_LED_RUNNING], 0xFFFF00);
}

// Values 0, 3 and 7 pass through unchanged; every other tested value, negatives and 255 included,
// becomes TEST_ABORTED.
TEST(TestEnd, InterfaceTestKeepsOnlyItsFinalValues) {
    const int kept[] = {0, 3, 7};
    for (int r : kept) EXPECT_EQ(InterfaceFinalResult(r), r);
    const int aborted[] = {1, 2, 4, 10, -1, 255};
    for (int r : aborted) EXPECT_EQ(InterfaceFinalResult(r), TEST_ABORTED) << r;
}

}  // namespace
