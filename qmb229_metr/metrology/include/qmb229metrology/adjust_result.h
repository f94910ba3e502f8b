// Result codes of the adjustment tests and what the page shows for each.
#pragma once

#include "qmb229metrology/log_lines.h"

enum {
    TEST_PASSED = 0,
    TEST_OUT_OF_TOLERANCE = 1,  // a value beyond its tolerance or limits
    TEST_ERROR = 3,             // the module, the crate server, the calibrator or the EEPROM failed
    TEST_KEPT_BY_INTERFACE = 7,  // a final value the interface test passes on unchanged
    TEST_ABORTED = 10,           // stopped by the operator, or unable to go on
};

// LED states of a test: off, passed (green), failed (red), running (yellow).
enum { TEST_LED_OFF = 0, TEST_LED_PASSED = 1, TEST_LED_FAILED = 2, TEST_LED_RUNNING = 3 };
extern const int kTestLedColours[4];

struct TestEnd {
    int led;         // TEST_LED_PASSED or TEST_LED_FAILED
    LogLine line;    // the end line, coloured
    int clearsStop;  // 1: the stop request is taken back (the test was aborted)
};

TestEnd TestEndFor(int result);

// The interface test keeps 0, 3 and 7; any other value becomes aborted.
int InterfaceFinalResult(int result);
