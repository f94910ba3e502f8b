// The start of a test from its button, the dispatcher, the start and end display and the
// driver pattern the tests share.
#include "adjust_tests.h"

#include "qmb229log/log_writers.h"
#include "qmb229metr.h"
#include "qmb229metr_callbacks.h"
#include "qmb229metr_connection_lost.h"
#include "qmb229metr_ids.h"
#include "qmb229metr_run_guard.h"
#include "qmb229metr_runs.h"
#include "qmb229metr_state.h"
#include "worker_waits.h"

#include "qmb229metrology/adjust_result.h"
#include "station_timing.h"

std::atomic<int> TestResult{TEST_PASSED};

namespace {

constexpr int POLL_MS = 50;
constexpr int START_POLLS = 40;
// A worker that has raised its end flag returns from its pool function at once.
constexpr int RETURN_AFTER_END_MS = 1000;

TestWorker GenericWorker;

const char *const kTitles[ADJUSTMENT_TESTS] = {
    "Проверка интерфейса модуля ...",
    "Проверка работы входных каналов модуля ...",
    "Проведение калибровки модуля ...",
    "Проверка калибровки модуля ...",
};

int TestOfButton(int control) {
    switch (control) {
    case NALA_TAB_INTERFACE_TEST_BUTTON: return 0;
    case NALA_TAB_CHANNELS_TEST_BUTTON: return 1;
    case NALA_TAB_CALIBRATE_BUTTON: return 2;
    case NALA_TAB_VERIFY_BUTTON: return 3;
    default: return -1;
    }
}

void DimOptions(int dimmed) {
    SetCtrlAttribute(panelHandle, PANEL_OPTIONS_BT, ATTR_DIMMED, dimmed);
}

// Asks the previous dispatcher to stop and waits at most 40 polls for it. True once it has
// completed (its id released) or there was none.
bool PreviousDispatcherEnded() {
    const int id = TestDispatcherId;
    if (id == 0) return true;
    const auto alive = [id] { return PoolFunctionAlive(id); };
    // Its test ends at its next stop check.
    if (alive()) IsEscPressed = 1;
    if (!WaitWorkerEnded(alive, base::Deadline::afterMs(START_POLLS * POLL_MS))) return false;
    CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id);
    TestDispatcherId = 0;
    return true;
}

// Posted by the last worker to end after its driver: the controls a test dims follow again.
void RefreshAfterLastWorker(void *) {
    if (!TestRunning) ControlNaladkaButtons(1);
    RFHAllMee();
}

}  // namespace

base::Deadline NoDeadline() { return base::Deadline(base::Deadline::Clock::time_point::max()); }

bool TestWorker::Start(ThreadFunctionPtr fn) {
    fn_ = fn;
    ended_ = false;
    ++AdjustWorkersAlive;
    if (CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, Entry, this, &id_) < 0) {
        id_ = 0;
        ended_ = true;
        --AdjustWorkersAlive;
        return false;
    }
    return true;
}

int TestWorker::Entry(void *self) {
    TestWorker *worker = static_cast<TestWorker *>(self);
    worker->fn_(nullptr);
    worker->ended_ = true;
    if (--AdjustWorkersAlive == 0 && !TestRunning)
        PostDeferredCall(RefreshAfterLastWorker, nullptr);
    return 0;
}

bool TestWorker::WaitEnd(base::Deadline deadline, long stopGraceMs) {
    // Until the end or a stop request; after the request at most its grace more.
    if (WaitWorkerEnded([this] { return !ended_ && !IsEscPressed; }, deadline)) {
        if (ended_) return true;
        const base::Deadline grace = base::Deadline::afterMs(stopGraceMs);
        if (grace.at() < deadline.at()) deadline = grace;
    }
    return WaitWorkerEnded([this] { return !ended_; }, deadline);
}

void TestWorker::Release() {
    if (id_ == 0) return;
    // Complete by now when the worker has ended; otherwise it finishes on its own.
    const int id = id_;
    if (ended_)
        WaitWorkerEnded([id] { return PoolFunctionAlive(id); },
                        base::Deadline::afterMs(RETURN_AFTER_END_MS));
    CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id_);
    id_ = 0;
}

bool TestActive() { return TestRunning || PoolFunctionAlive(TestDispatcherId); }

void WriteTestLine(const LogLine &line) { WriteLogLine(ADJUST_LOG_LIST, line); }

void WriteTestLines(const std::vector<LogLine> &lines) {
    for (const LogLine &line : lines) WriteTestLine(line);
}

void WriteTestText(const std::string &text) { WRLINMES(ADJUST_LOG_LIST, 0, text); }
void WriteTestBlank() { WRLINMES(ADJUST_LOG_LIST, LOG_NEW_ROW, ""); }

void BeginTestUi(int test) {
    ControlNaladkaButtons(0);
    SetTestLed(test, TEST_LED_RUNNING);
    ClearListTable(ADJUST_LOG_LIST);
    WriteTestText(kTitles[test & 3]);
    ProcessSystemEvents();
}

void EndTestUi(int test, int result) {
    const TestEnd end = TestEndFor(result);
    WriteTestBlank();
    SetTestLed(test, end.led);
    if (end.clearsStop) IsEscPressed = 0;
    WriteTestLine(end.line);
    WriteTestBlank();
    ControlNaladkaButtons(1);
    DimOptions(0);
    ProcessSystemEvents();
}

void FinishTest(int test, int result) {
    TestResult = result;
    // Whatever ended a failed test, each link lost meanwhile has its LEDs off before the end is
    // shown, and is named in the test's log and a popup.
    const LostLinks lost = result == TEST_PASSED ? LostLinks{} : CheckLinks();
    const std::string lostText = LostLinksText(lost);
    if (lost.crateServer) WriteTestText(LineF("  %s", CRATE_SERVER_LOST_TEXT));
    if (lost.calibrator) WriteTestText(LineF("  %s", CALIBRATOR_LOST_TEXT));
    EndTestUi(test, result);
    ReleaseDevicesAfterRun(TestRunning);
    RFHAllMee();
    // Shown by the window: a close does not wait for the operator to read it, nor take the
    // test it ends for one that did not stop.
    if (lost.any()) MessagePopup("ВНИМАНИЕ!!!", lostText.c_str());
}

int RunTestWorker(int test, ThreadFunctionPtr worker) {
    BeginTestUi(test);
    TestRunning = 1;
    int result = TEST_ERROR;
    if (GenericWorker.Start(worker)) {
        if (GenericWorker.WaitEnd(NoDeadline(), Timing.testStopGraceMs)) {
            result = TestResult;
        } else {
            WriteTestBlank();
            WriteTestText(LineF("  %s", "Тест не остановился за отведённое время!"));
        }
        GenericWorker.Release();
    }
    FinishTest(test, result);
    return result;
}

int TestDispatcher(void *) {
    switch (SelectedTest.load()) {
    case 0: RunInterfaceTest(); break;
    case 1: RunChannelsTest(); break;
    case 2: RunCalibrationTest(); break;
    case 3: RunCalibrationCheck(); break;
    default: ReleaseDevicesAfterRun(TestRunning); break;  // claimed for a test that is none
    }
    return 0;
}

QMB229_CTRL_CALLBACK(START_TEST) {
    (void)panel, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT || CloseBegun()) return 0;
    SelectedTest = 4;
    DimOptions(1);
    if (!PreviousDispatcherEnded()) {
        // The running test enables the options when it ends.
        MessagePopup("ВНИМАНИЕ!!!", "Таймаут завершения базового потока!");
        return 0;
    }
    const int test = TestOfButton(control);
    if (test < 0) {
        MessagePopup("ВНИМАНИЕ!!!", "Несуществующий тест!");
        DimOptions(0);
        return 0;
    }
    if (TestRefused(test)) {
        DimOptions(0);
        return 0;
    }
    // The test owns the devices from here on: RESET and the crate and slot rings are dimmed
    // for its whole run, and nothing reopens the module under it.
    int idle = 0;
    if (!TestRunning.compare_exchange_strong(idle, 1)) {
        DimOptions(0);
        return 0;
    }
    SelectedTest = test;
    // Cleared only now: the old test has seen it and ended.
    IsEscPressed = 0;
    RFHAllMee();
    int id = 0;
    if (CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, TestDispatcher, nullptr, &id) <
        0) {
        TestRunning = 0;
        RFHAllMee();
        DimOptions(0);
        return 0;
    }
    TestDispatcherId = id;
    return 0;
}
