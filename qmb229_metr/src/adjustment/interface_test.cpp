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
#include "station_timing.h"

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

int InterfaceCrateSend(const uint32_t *words, int count, int timeoutMs) {
    return QMB_Send(&QMB229.crate, words, count, timeoutMs);
}
std::atomic<InterfaceCommandSend> InterfaceSend{InterfaceCrateSend};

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

// The driver's bounds. The receiver passes on the test's clock; on the real clock it needs at
// most the test's length and one more block. After a stop request it ends within one block,
// the sender within one send and its pause (Timing.interfaceSenderGraceMs); a worker still running
// then is reported.
constexpr long RECEIVER_BOUND_MS = long(TEST_DURATION_MS) + 2 * BLOCK_TIMEOUT_MS + 5000;
constexpr long RECEIVER_GRACE_MS = BLOCK_TIMEOUT_MS + 5000;

}  // namespace

namespace {

// Set by the sender when a block could not be sent: the receiver ends the test with it, and
// the driver fails the test with it whenever it came.
std::atomic<int> SendFailed{0};
// The driver asks the sender to stop (once the receiver has ended).
std::atomic<int> SenderStop{0};
// What the receiver found.
std::atomic<int> ReceiverResult{TEST_PASSED};

TestWorker Receiver, Sender;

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
    const int result = ReceiveUntilDone();
    send_flag = 0;
    if (result == TEST_PASSED || result == TEST_ABORTED)
        WriteTestBlank();  // closes the running-time row
    ReceiverResult = result;
    return 0;
}

int InterfaceSendWorker(void *) {
    const int slot = Slot();
    const InterfaceCommandSend send = InterfaceSend.load();
    uint16_t sequence = 0;
    while (!send_flag && !SenderStop) Delay(POLL_S);
    uint32_t block[COMMAND_WORDS];
    int filled = 0;
    while (!SenderStop) {
        if (filled == COMMAND_WORDS) {
            if (send(block, COMMAND_WORDS, SEND_TIMEOUT_MS) != COMMAND_WORDS) {
                WriteTestText(LineF("  %s", "Ошибка сервера при отправке команд!"));
                SendFailed = 1;
                break;
            }
            Delay(SEND_PAUSE_S);
            filled = 0;
        }
        if (SenderStop) break;
        block[filled++] = InterfaceCommandWord(sequence++, slot);
    }
    return 0;
}

void ReportStuckWorker(const char *which) {
    WriteTestBlank();
    WriteTestText(LineF("  %s %s", which, "не завершился за отведённое время!"));
}

// Runs both workers and waits for them within the bounds. The result of the workers.
int RunWorkers() {
    if (!Receiver.Start(InterfaceRecvWorker)) return TEST_ERROR;
    if (!Sender.Start(InterfaceSendWorker)) {
        IsEscPressed = 1;  // the receiver alone tests nothing
        Receiver.WaitEnd(base::Deadline::afterMs(RECEIVER_GRACE_MS), RECEIVER_GRACE_MS);
        IsEscPressed = 0;
        if (!Receiver.ended()) ReportStuckWorker("Поток приёма");
        Receiver.Release();
        return TEST_ERROR;
    }
    bool overran = false;
    if (!Receiver.WaitEnd(base::Deadline::afterMs(RECEIVER_BOUND_MS), RECEIVER_GRACE_MS) &&
        !IsEscPressed) {
        // Past the test's length on the real clock: stopped, and failed.
        overran = true;
        IsEscPressed = 1;
        Receiver.WaitEnd(base::Deadline::afterMs(RECEIVER_GRACE_MS), RECEIVER_GRACE_MS);
    }
    SenderStop = 1;
    const int senderGraceMs = Timing.interfaceSenderGraceMs;
    Sender.WaitEnd(base::Deadline::afterMs(senderGraceMs), senderGraceMs);

    int result = Receiver.ended() ? ReceiverResult.load() : TEST_ERROR;
    if (overran) {
        WriteTestBlank();
        WriteTestText(LineF("  %s", "Тест не уложился в отведённое время!"));
        IsEscPressed = 0;
        result = TEST_ERROR;
    }
    if (!Receiver.ended()) {
        ReportStuckWorker("Поток приёма");
        result = TEST_ERROR;
    }
    if (!Sender.ended()) {
        ReportStuckWorker("Поток отправки команд");
        result = TEST_ERROR;
    }
    // Read after the sender has ended: a send that failed after the receiver's last look
    // still fails the test.
    if (SendFailed) result = TEST_ERROR;
    Receiver.Release();
    Sender.Release();
    return result;
}

}  // namespace

int RunInterfaceTest() {
    BeginTestUi(THIS_TEST);
    TestRunning = 1;
    send_flag = 0;
    SendFailed = 0;
    SenderStop = 0;
    ReceiverResult = TEST_PASSED;
    int result = InterfaceFinalResult(RunWorkers());
    const int stopped = QMB229_Stop(&QMB229);
    if (stopped != 0) {
        WriteTestText(
            LineF("  %s Error = %d.", "Ошибка: невозможно остановить передачу данных!", stopped));
        result = TEST_ERROR;
    }
    FinishTest(THIS_TEST, result);
    return result;
}
