// Input channel test: with the test plugs on the inputs, one reading of all eight channels on
// the ±10 mV range per bridge-connection stage, each channel against its nominal value.
#include "adjust_tests.h"
#include "test_points.h"

#include "qmb229log/log_writers.h"
#include "qmb229metr_measure.h"
#include "qmb229metr_state.h"

#include "qmb229metrology/adjust_calibration.h"
#include "qmb229metrology/adjust_result.h"
#include "qmb229metrology/channel_test.h"
#include "qmb229metrology/grading.h"

#include <QMB229API.h>

namespace {

constexpr int THIS_TEST = 1;
constexpr int STAGE_WORDS = 2 * METR_CHANNELS;  // one sample of every channel
constexpr int STAGE_RECV_TIMEOUT_MS = 1000;
const char *const STOP_FAILED = "  Ошибка QMB229_Stop(): невозможно остановить сбор данных!";

// Writes the text and returns TEST_ERROR, so each failing step can report and return in one
// statement.
int Fail(const char *text) {
    WriteTestText(text);
    return TEST_ERROR;
}

// Configures, starts and reads the module once; the acquisition is left running for the
// caller to stop on every way out.
int ReadStage(const ChannelTestStage &stage, double volts[METR_CHANNELS]) {
    PrepareModuleRecord(2, 0, 1);
    QMB229.channelCount = METR_CHANNELS;
    for (int c = 0; c < METR_CHANNELS; ++c)
        QMB229.channelTable[c] =
            QMB229_CreateLChannel2(c + 1, CHANNEL_TEST_RANGE, c < 4 ? stage.bridgeMode : 0);
    if (QMB229_SetADC(&QMB229) != 0)
        return Fail("  Ошибка QMB229_SetADC(): невозможно установить параметры работы АЦП!");
    // An abort here or after the start returns with the acquisition possibly running;
    // ChannelsTestWorker stops it.
    if (StopRequested()) return TEST_ABORTED;
    if (QMB229_Start(&QMB229) != 0)
        return Fail("  Ошибка QMB229_Start(): невозможно запустить сбор данных!");
    if (StopRequested()) return TEST_ABORTED;
    uint32_t words[STAGE_WORDS];
    // Anything other than exactly STAGE_WORDS words within the timeout, a short read included,
    // fails the stage.
    if (QMB229_Recv(&QMB229, words, nullptr, STAGE_WORDS, STAGE_RECV_TIMEOUT_MS) != STAGE_WORDS)
        return Fail("  Ошибка QMB229_Recv(): невозможно получить данные с модуля!");
    int count = STAGE_WORDS;
    // count goes in as the number of words and comes back as the number of values; fewer than one
    // value per channel fails the stage.
    if (QMB229_ProcessData(&QMB229, words, volts, &count, 1) != 0 || count < METR_CHANNELS)
        return Fail("  Ошибка QMB229_ProcessData(): невозможно обработать полученные данные!");
    if (StopRequested()) return TEST_ABORTED;
    return TEST_PASSED;
}

int RunStage(int s, int *result) {
    const ChannelTestStage &stage = kChannelTestStages[s];
    WriteTestLine(
        ColouredLogLine(LineF("    Этап %d. %s", s + 1, stage.title), COLOUR_WHITE, COLOUR_GREY));
    // A stage with a prompt shows it before the module is configured, and a stop requested at that
    // point aborts before anything is started.
    if (stage.prompt) {
        MessagePopup("ВНИМАНИЕ!!!", stage.prompt);
        if (StopRequested()) return TEST_ABORTED;
    }

    double volts[METR_CHANNELS] = {};
    const int rc = ReadStage(stage, volts);
    if (rc != TEST_PASSED) return rc;
    for (int c = 0; c < METR_CHANNELS; ++c) {
        // Channels 1..4 use the stage's first tolerance and channels 5..8 its second.
        const double percent = stage.tolerancePercent[c < 4 ? 0 : 1];
        // The tolerance line comes before channel 1 and, from the second stage on, before channel
        // 5 too. In the first stage, channels 5..8 have no line of their own.
        if (c == 0 || (c == 4 && s > 0)) WriteTestLine(ChannelToleranceLine(percent));
        bool out = false;
        // Volts are converted to millivolts before grading. A channel out of tolerance marks
        // *result, but the remaining channels are still graded.
        WriteTestLine(ChannelReadingLine(c + 1, stage.nominal[c], volts[c] * 1000.0,
                                         ChannelToleranceMv(percent), &out));
        if (out) *result = TEST_OUT_OF_TOLERANCE;
    }
    WriteTestBlank();
    // On the passing path the acquisition that ReadStage started is stopped only after grading,
    // and a failed stop becomes an error.
    if (QMB229_Stop(&QMB229) != 0) return Fail(STOP_FAILED);
    if (StopRequested()) return TEST_ABORTED;
    return TEST_PASSED;
}

int CheckChannels() {
    // Any acquisition still running is stopped before the first stage configures the module.
    if (QMB229_Stop(&QMB229) != 0) return Fail("  Ошибка QMB229_Stop()!");
    const int type = ModuleType();
    WriteTestText(LineF("  Проверяется  модуль QMB-229-%s.", ModuleTypeName(type)));
    WriteTestText(LineF("   Входной диапазон %s.", kAdjustRangeNames[CHANNEL_TEST_RANGE]));
    WriteTestBlank();
    int result = TEST_PASSED;
    // The number of stages depends on the module type. Out-of-tolerance results build up across
    // stages, while an error or abort ends the loop.
    for (int s = 0; s < ChannelTestStageCount(type); ++s) {
        if (StopRequested()) return TEST_ABORTED;
        const int rc = RunStage(s, &result);
        if (rc != TEST_PASSED) return rc;
    }
    return result;
}

int ChannelsTestWorker(void *) {
    int result = CheckChannels();
    // An acquisition a failed or stopped stage left running is stopped here.
    if ((result == TEST_ERROR || result == TEST_ABORTED) && QMB229_Stop(&QMB229) != 0) {
        WriteTestText(STOP_FAILED);
        // A failed stop turns an abort into an error as well.
        result = TEST_ERROR;
    }
    TestResult = result;
    return 0;
}

}  // namespace

int RunChannelsTest() { return RunTestWorker(THIS_TEST, ChannelsTestWorker); }
