/*
 * Maps a test result code to an LED state, a coloured closing log line and a flag that is set only
 * for an aborted test. InterfaceFinalResult passes passed, error and kept-by-interface codes
 * through unchanged and turns every other code into TEST_ABORTED.
 */
#include "qmb229metrology/adjust_result.h"

#include "qmb229metrology/grading.h"

const int kTestLedColours[4] = {0, COLOUR_GREEN, COLOUR_RED, COLOUR_YELLOW};

TestEnd TestEndFor(int result) {
    if (result == TEST_PASSED)
        return {TEST_LED_PASSED,
                ColouredLogLine("Тест успешно завершён!!!", COLOUR_WHITE, 0x008000), 0};
    if (result == TEST_ABORTED)
        return {TEST_LED_FAILED,
                ColouredLogLine("Кто-то злобно прервал тест!!!", COLOUR_WHITE, COLOUR_MAGENTA), 1};
    return {TEST_LED_FAILED,
            ColouredLogLine("Тест полностью провален!!!", COLOUR_WHITE, COLOUR_RED), 0};
}

int InterfaceFinalResult(int result) {
    if (result == TEST_PASSED || result == TEST_ERROR || result == TEST_KEPT_BY_INTERFACE)
        return result;
    return TEST_ABORTED;
}
