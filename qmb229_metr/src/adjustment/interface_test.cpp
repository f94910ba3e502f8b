// Module interface test: for 120 s the module streams numbered test words while the computer
// sends it numbered commands on the same channel; a receiver checks the data sequence and
// every answer, a sender produces the commands.
#include "interface_test.h"

#include "adjust_tests.h"
#include "test_points.h"

#include "qmb229log/log_writers.h"
#include "qmb229metr_measure.h"
#include "qmb229metr_state.h"

#include "qmb229metrology/adjust_result.h"
#include "qmb229metrology/interface_test.h"

#include <QMB229API.h>
#include <qmbapi.h>

#include <chrono>
#include <vector>

std::atomic<int> send_flag{0};

double InterfaceSteadyClockMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
std::atomic<InterfaceTestClock> InterfaceClock{InterfaceSteadyClockMs};

namespace {

constexpr int THIS_TEST = 0;
constexpr int TEST_STREAM_RATE = 100;
constexpr int BLOCK_WORDS = 20000;
constexpr int BLOCK_TIMEOUT_MS = 10000;
constexpr int COMMAND_WORDS = 100;
constexpr int SEND_TIMEOUT_MS = 8000;
constexpr double TEST_DURATION_MS = 120000.0;
constexpr double SHOWN_STEP_S = 0.5;
constexpr double POLL_S = 0.05;
constexpr double SEND_PAUSE_S = 0.1;

// Set by the sender when a block could not be sent: the receiver ends the test with it.
std::atomic<int> SendFailed{0};

int Slot() { return QMB229.crate.channel; }

void WriteFault(const char *text) {
    WriteTestBlank();
    WriteTestText(LineF("  %s", text));
}

void WriteCounters(const char *previous, uint32_t prev, const char *current, uint32_t cur) {
    WriteTestText(LineF("    %s   %x", previous, prev));
    WriteTestText(LineF("    %s   %x", current, cur));
}

void ShowElapsed(double shown) {
    WRLINMES(
        ADJUST_LOG_LIST, LOG_OVERWRITE,
        LineF("   Time elapsed %f s from ~%f s", shown, SHOWN_STEP_S + TEST_DURATION_MS / 1000.0));
}

int SetUpTestMode() {
    PrepareModuleRecord(1, 0, 0);
    QMB229.channelCount = 4;
    for (int c = 0; c < 4; ++c) QMB229.channelTable[c] = QMB229_CreateLChannel2(c + 1, 3, 0);
    const int rc = QMB229_SetADC(&QMB229);
    if (rc != 0) {
        WriteTestText(
            LineF("  %s Error = %d.", "Невозможно выполнить функцию QMB229_SetADC()!", rc));
        return TEST_ERROR;
    }
    // Lost words are reported from this test's start on.
    QMB229.crate.flags &= ~uint32_t(QMB_FLAG_OVERFLOW);
    if (QMB229_TestInterfaceStart(&QMB229, TEST_STREAM_RATE) != 0) {
        WriteTestText(LineF("  %s", "Невозможно запустить тест!"));
        return TEST_ERROR;
    }
    return TEST_PASSED;
}

// Sorts one block into data words and answers and judges every answer. TEST_PASSED or
// TEST_ERROR with the fault written.
int TakeBlock(const uint32_t *words, int count, InterfaceAnswerCheck *check,
              std::vector<uint32_t> *data) {
    data->clear();
    for (int i = 0; i < count; ++i) {
        if (!IsInterfaceAnswer(words[i])) {
            data->push_back(words[i]);
            continue;
        }
        const bool overflow = (QMB229.crate.flags & QMB_FLAG_OVERFLOW) != 0;
        const InterfaceFault fault = check->Take(words[i], overflow);
        if (fault == IF_OK) continue;
        WriteFault(InterfaceFaultText(fault));
        if (InterfaceFaultShowsCounters(fault))
            WriteCounters("Значение счетчика предыдущей команды:", check->previousCounter(),
                          "Значение счетчика текущей команды:", check->currentCounter());
        return TEST_ERROR;
    }
    return TEST_PASSED;
}

int CheckDataSequence(std::vector<uint32_t> &data, std::vector<double> &values) {
    int count = int(data.size());
    int bad = 0;
    if (count == 0) return TEST_PASSED;
    if (QMB229_ProcessDataTest(&QMB229, data.data(), values.data(), &count, 0, &bad) == 0)
        return TEST_PASSED;
    WriteFault("Ошибка в счетчике последовательности данных от модуля!");
    if (bad > 0 && bad < int(data.size())) {
        WriteTestBlank();
        WriteCounters("Значение счетчика в предыдущем сэмпле:", data[bad - 1],
                      "Значение счетчика в текущем сэмпле:", data[bad]);
    }
    return TEST_ERROR;
}

int ReceiveUntilDone() {
    int rc = SetUpTestMode();
    if (rc != TEST_PASSED) return rc;
    std::vector<uint32_t> words(BLOCK_WORDS), data;
    std::vector<double> values(BLOCK_WORDS);
    data.reserve(BLOCK_WORDS);
    InterfaceAnswerCheck check(Slot());
    const InterfaceTestClock clock = InterfaceClock.load();
    const double t0 = clock();
    double shown = 0.0;
    ShowElapsed(shown);
    while (TestRunning) {
        const int got =
            QMB_Recv(&QMB229.crate, words.data(), nullptr, BLOCK_WORDS, BLOCK_TIMEOUT_MS);
        if (got != BLOCK_WORDS) {
            WriteFault(LineF("%s %d вместо %d",
                             "В полученной порции меньше сэмплов, чем запрашивалось!",
                             got < 0 ? 0 : got, BLOCK_WORDS)
                           .c_str());
            return TEST_ERROR;
        }
        if (StopRequested()) return TEST_ABORTED;
        if ((rc = TakeBlock(words.data(), got, &check, &data)) != TEST_PASSED) return rc;
        if (StopRequested()) return TEST_ABORTED;
        if ((rc = CheckDataSequence(data, values)) != TEST_PASSED) return rc;
        if (StopRequested()) return TEST_ABORTED;
        if (SendFailed) return TEST_ERROR;
        const double elapsedMs = clock() - t0;
        if (elapsedMs / 1000.0 >= shown) {
            shown += SHOWN_STEP_S;
            ShowElapsed(shown);
        }
        if (elapsedMs >= TEST_DURATION_MS) return TEST_PASSED;
        if (StopRequested()) return TEST_ABORTED;
        send_flag = 1;
    }
    return TEST_ABORTED;
}

int InterfaceRecvWorker(void *) {
    int result = ReceiveUntilDone();
    send_flag = 0;
    if (result == TEST_PASSED || result == TEST_ABORTED)
        WriteTestBlank();  // closes the running-time row
    // A failed send is never covered by the receiver's own verdict.
    if (SendFailed) result = TEST_ERROR;
    TestResult = result;
    TestWorkerState = WORKER_DONE;
    return 0;
}

bool SenderStopped() { return TestWorkerState == SENDER_STOP; }

int InterfaceSendWorker(void *) {
    const int slot = Slot();
    uint16_t sequence = 0;
    while (!send_flag && !SenderStopped()) Delay(POLL_S);
    uint32_t block[COMMAND_WORDS];
    int filled = 0;
    while (!SenderStopped()) {
        if (filled == COMMAND_WORDS) {
            if (QMB_Send(&QMB229.crate, block, COMMAND_WORDS, SEND_TIMEOUT_MS) != COMMAND_WORDS) {
                WriteTestText(LineF("  %s", "Ошибка сервера при отправке команд!"));
                SendFailed = 1;
                break;
            }
            Delay(SEND_PAUSE_S);
            filled = 0;
        }
        if (SenderStopped()) break;
        block[filled++] = InterfaceCommandWord(sequence++, slot);
    }
    TestWorkerState = SENDER_DONE;
    return 0;
}

void WaitAndReleaseWorker(int id) {
    CmtWaitForThreadPoolFunctionCompletion(DEFAULT_THREAD_POOL_HANDLE, id);
    CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id);
}

}  // namespace

int RunInterfaceTest() {
    BeginTestUi(THIS_TEST);
    TestRunning = 1;
    TestWorkerState = WORKER_RUNNING;
    send_flag = 0;
    SendFailed = 0;
    TestResult = TEST_PASSED;
    int recvId = 0, sendId = 0;
    if (CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, InterfaceRecvWorker, nullptr,
                                      &recvId) < 0) {
        TestResult = TEST_ERROR;
    } else {
        if (CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, InterfaceSendWorker, nullptr,
                                          &sendId) < 0)
            sendId = 0;
        while (TestRunning && TestWorkerState != WORKER_DONE) {
            ProcessSystemEvents();
            Delay(POLL_S);
        }
        WaitAndReleaseWorker(recvId);
        TestWorkerState = SENDER_STOP;
        if (sendId != 0)
            WaitAndReleaseWorker(sendId);
        else
            TestResult = TEST_ERROR;
    }
    int result = InterfaceFinalResult(TestResult);
    const int stopped = QMB229_Stop(&QMB229);
    if (stopped != 0) {
        WriteTestText(
            LineF("  %s Error = %d.", "Ошибка: невозможно остановить передачу данных!", stopped));
        result = TEST_ERROR;
    }
    TestResult = result;
    EndTestUi(THIS_TEST, result);
    TestRunning = 0;
    return result;
}
