/*
 * Holds the adjustment page's shared state (stop request, selected test, dispatcher id) and drives
 * the four test buttons, LEDs and tick boxes through parallel tables indexed by test number 0..3.
 * ControlNaladkaButtons keeps the buttons dimmed while any worker is still alive, and keeps tests
 * 2 and 3 dimmed while the calibrator is unusable. StopTestThread raises the stop request, waits
 * for the running flag and then for the dispatcher's pool function, and releases the dispatcher id
 * whether or not the test ended.
 */
#include "naladka.h"

#include "qmb229metr_ids.h"
#include "qmb229metr_state.h"
#include "qmb229settings/PREF_229_file.h"
#include "worker_waits.h"

#include "base/deadline.h"
#include "qmb229log/log_writers.h"
#include "station_timing.h"
#include "uirt/uirt.h"

#include <string>

std::atomic<int> IsEscPressed{0};
std::atomic<int> SelectedTest{4};
std::atomic<int> TestDispatcherId{0};

namespace {

// Entry t of each of these three tables belongs to the same test, so they must keep the same
// order.
const int testButtons[ADJUSTMENT_TESTS] = {NALA_TAB_INTERFACE_TEST_BUTTON,
                                           NALA_TAB_CHANNELS_TEST_BUTTON, NALA_TAB_CALIBRATE_BUTTON,
                                           NALA_TAB_VERIFY_BUTTON};
const int testLeds[ADJUSTMENT_TESTS] = {NALA_TAB_TEST_1_LED, NALA_TAB_TEST_2_LED,
                                        NALA_TAB_TEST_3_LED, NALA_TAB_TEST_4_LED};
const int testTicks[ADJUSTMENT_TESTS] = {NALA_TAB_TEST_1_CHECKBOX, NALA_TAB_TEST_2_CHECKBOX,
                                         NALA_TAB_TEST_3_CHECKBOX, NALA_TAB_TEST_4_CHECKBOX};

}  // namespace

bool CalibratorUsable() { return GS08ONLINE && DEFS.useCalibrator; }

void SetTestLed(int test, int state) {
    if (test < 0 || test >= ADJUSTMENT_TESTS) return;
    // Indexed by state; entry 0 is never applied, because state 0 only switches the LED off and
    // leaves its last colour.
    static const int colours[] = {0, 0x00FF00, 0xFF0000, 0xFFFF00};
    if (state >= 1 && state <= 3)
        SetCtrlAttribute(NALA_TAB, testLeds[test], ATTR_ON_COLOR, colours[state]);
    SetCtrlVal(NALA_TAB, testLeds[test], state == 0 ? 0 : 1);
}

void ClearAllTestLeds() {
    for (int t = 0; t < ADJUSTMENT_TESTS; ++t) SetTestLed(t, 0);
}

void ControlNaladkaButtons(int enable) {
    for (int t = 0; t < ADJUSTMENT_TESTS; ++t) {
        // Tests 2 and 3 drive the calibrator, so they also depend on CalibratorUsable.
        bool needsCalibrator = t >= 2;
        // A worker a stopped test left behind still uses the devices until it returns.
        bool dimmed = !enable || AdjustWorkersAlive > 0 || (needsCalibrator && !CalibratorUsable());
        SetCtrlAttribute(NALA_TAB, testButtons[t], ATTR_DIMMED, dimmed ? 1 : 0);
        // Ticks are only ever dimmed here; enabling leaves them as they were.
        if (!enable) SetCtrlAttribute(NALA_TAB, testTicks[t], ATTR_DIMMED, 1);
    }
}

bool AdjustTestAlive() {
    return TestRunning || AdjustWorkersAlive > 0 || PoolFunctionAlive(TestDispatcherId);
}

bool StopTestThread(int page) {
    if (page != NALA_PAGE || TestDispatcherId == 0) return true;
    // One deadline covers both waits, so the whole stop takes at most testStopWaitMs, not twice
    // that.
    const base::Deadline deadline = base::Deadline::afterMs(Timing.testStopWaitMs);
    // Each test checks the request after every step and its driver bounds every wait.
    if (TestRunning) IsEscPressed = 1;
    // The id is read once, so the wait and the release below use the same value.
    const int id = TestDispatcherId;
    const bool ended = WaitWorkerEnded([] { return TestRunning != 0; }, deadline) &&
                       WaitWorkerEnded([id] { return PoolFunctionAlive(id); }, deadline);
    if (!ended) {
        // Not waited for any longer: the test keeps the devices (RESET and the rings stay
        // dimmed) until it ends on its own.
        const std::string text = LineF(
            "Тест не завершился за %g с после запроса остановки: "
            "модуль и калибратор освободятся после его окончания.",
            Timing.testStopWaitMs / 1000.0);
        WRLINMES(2, 0, "  " + text);
        MessagePopup("ВНИМАНИЕ!!!", text.c_str());
    }
    // Released and cleared even when the dispatcher has not ended, so the next call returns at
    // once through the id check above.
    CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id);
    TestDispatcherId = 0;
    return ended;
}
