// The measurement thread and its processing thread against a stand-in module: where results land,
// how a run ends (stop, new configuration, every error), and that nothing of a run outlives it.
#include <gtest/gtest.h>

#include "event_wait.h"
#include "fake_qmb58.h"
#include "log_capture.h"
#include "multimeterthread.h"
#include "qmb58core/adcconfig.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

namespace {

Qmb58AdcConfig config(std::array<bool, 4> enabled) {
    Qmb58FormState form;
    for (int k = 0; k < 4; ++k)
        form.channels[static_cast<size_t>(k)].enabled = enabled[static_cast<size_t>(k)];
    return qmb58BuildConfig(form);
}

class MeasurementThread : public ::testing::Test {
protected:
    void SetUp() override {
        module = QSharedPointer<FakeQmb58>::create();
        thread.moveToThread(&thread);
        QObject::connect(
            &thread, &MultimeterThread::dataReceived, qApp,
            [this](const MultimeterThread::MultimeterData &d) {
                results.append(d);
                if (finished) ++afterFinish;
            },
            Qt::QueuedConnection);
        QObject::connect(
            &thread, &QThread::finished, qApp, [this] { finished = true; }, Qt::QueuedConnection);
        thread.setAdc(module);
    }
    void TearDown() override {
        thread.stopRequest();
        thread.wait(10000);
    }

    uint start(std::array<bool, 4> enabled, int measTimeMs = 250) {
        const Qmb58AdcConfig cfg = config(enabled);
        uint id = 0;
        thread.setConfig(&cfg, sizeof cfg, measTimeMs, &id);
        thread.beginRun();
        return id;
    }
    bool stopAndWait() {
        thread.stopRequest();
        return untilFinished();
    }
    // finished() is queued before Qt's end of the thread is over; the thread's own wait() then
    // hands over what the run wrote (its error), as the program's checks do.
    bool untilFinished() {
        return processUntil([this] { return finished; }) && thread.wait(5000);
    }

    QSharedPointer<FakeQmb58> module;
    MultimeterThread thread;
    QList<MultimeterThread::MultimeterData> results;
    bool finished = false;
    int afterFinish = 0;
};

TEST_F(MeasurementThread, ChannelsOneAndThreeLandInTheirRecords) {
    const uint id = start({true, false, true, false});
    ASSERT_TRUE(processUntil([this] { return !results.isEmpty(); }));
    const MultimeterThread::MultimeterData d = results.first();
    EXPECT_EQ(d.sequence, static_cast<int>(id));
    ASSERT_EQ(d.channels.size(), 4);
    for (int ch : {0, 2}) {
        EXPECT_EQ(d.channels[ch].status, QMB58_CH_NEW) << ch;
        EXPECT_NEAR(d.channels[ch].dc, FakeQmb58::dc(ch), 1e-9) << ch;
        EXPECT_NEAR(d.channels[ch].ac, 1.0 / std::sqrt(2.0), 1e-6) << ch;
        EXPECT_NEAR(d.channels[ch].frequency, FakeQmb58::freq(ch), 0.01) << ch;
    }
    for (int ch : {1, 3}) EXPECT_EQ(d.channels[ch].status, QMB58_CH_DISABLED) << ch;
    ASSERT_TRUE(stopAndWait());
    EXPECT_TRUE(thread.lastError().isSuccess());
    EXPECT_FALSE(module->adcIsRunning());
}

TEST_F(MeasurementThread, ANewConfigurationRestartsTheModuleAndRenumbersTheRecords) {
    start({true, true, true, true});
    ASSERT_TRUE(processUntil([this] { return !results.isEmpty(); }));
    const Qmb58AdcConfig cfg = config({false, true, false, false});
    uint id = 0;
    thread.setConfig(&cfg, sizeof cfg, 250, &id);
    ASSERT_TRUE(processUntil(
        [&] { return !results.isEmpty() && results.last().sequence == static_cast<int>(id); }));
    EXPECT_EQ(module->configureCalls.load(), 2);
    const MultimeterThread::MultimeterData d = results.last();
    EXPECT_EQ(d.channels[0].status, QMB58_CH_DISABLED);
    EXPECT_NEAR(d.channels[1].frequency, FakeQmb58::freq(1), 0.01);
    ASSERT_TRUE(stopAndWait());
}

TEST_F(MeasurementThread, ALongFrameIsAssembledFromBoundedReceives) {
    module->rate = 5e6;  // 1.25 million samples in 250 ms
    start({false, true, false, false}, 250);
    ASSERT_TRUE(processUntil([this] { return !results.isEmpty(); }, 20000));
    EXPECT_NEAR(results.first().channels[1].dc, FakeQmb58::dc(1), 1e-9);
    EXPECT_LE(module->largestAsk.load(), 1u << 20);
    EXPECT_GT(module->getDataCalls.load(), 1);
    ASSERT_TRUE(stopAndWait());
}

// Stops are counted in receives, not in time: a run that missed one would go on receiving in
// 500 ms pieces up to the frame time-out.
TEST_F(MeasurementThread, AStopRightAfterTheStartIsNeverLost) {
    module->silent = true;
    start({true, false, false, false});
    thread.stopRequest();
    const int atStop = module->getDataCalls.load();
    ASSERT_TRUE(untilFinished());
    EXPECT_LE(module->getDataCalls.load() - atStop, 1);
    EXPECT_TRUE(thread.lastError().isSuccess()) << "not the frame time-out's short frame";
}

TEST_F(MeasurementThread, AStopDuringAReceiveEndsWithinOnePiece) {
    module->silent = true;
    start({true, true, false, false}, 5000);
    ASSERT_TRUE(processUntil([this] { return module->getDataCalls.load() > 0; }));
    thread.stopRequest();
    // At most the receive that had passed its stop check before the request.
    const int atStop = module->getDataCalls.load();
    ASSERT_TRUE(stopAndWait());
    EXPECT_LE(module->getDataCalls.load() - atStop, 1);
    EXPECT_LE(module->longestReceiveMs.load(), 500u) << "the receive waits in 500 ms pieces";
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(thread.lastError().isSuccess());
}

// The module delivers frames far faster than they are processed: frames wait, a stop drops them,
// and nothing of the run is reported after its end.
TEST_F(MeasurementThread, AStopWithFramesStillWaitingDropsThem) {
    module->rate = 200000.0;
    start({true, true, true, true}, 250);
    ASSERT_TRUE(processUntil([this] { return thread.frameQueue().waiting() > 0; }));
    ASSERT_TRUE(stopAndWait());
    EXPECT_EQ(thread.frameQueue().waiting(), 0);
    processUntil([] { return false; }, 300);
    EXPECT_EQ(afterFinish, 0);
}

TEST_F(MeasurementThread, EachFailureEndsTheRunWithItsError) {
    const NQMeasError boom(-5807, QStringLiteral("module says no"), NQMeasError::LibraryError);
    struct Case {
        const char *what;
        std::function<void(FakeQmb58 &)> arrange;
        int code;
        const char *text = nullptr;  // the program's own errors: their text too
    };
    const Case cases[] = {
        {"configuration refused", [&](FakeQmb58 &m) { m.setConfigResult = boom; }, boom.code},
        {"configure fails", [&](FakeQmb58 &m) { m.configureResult = boom; }, boom.code},
        {"start fails", [&](FakeQmb58 &m) { m.startResult = boom; }, boom.code},
        {"receive fails", [&](FakeQmb58 &m) { m.getDataResult = boom; }, boom.code},
        {"rate not positive", [](FakeQmb58 &m) { m.rate = 0.0; }, -5,
         "Неверная конфигурация сбора данных"},
        {"no memory for the frame", [](FakeQmb58 &m) { m.outOfMemory = true; }, -14,
         "Недостаточно памяти для кадра"},
        {"receive fails and so does the stop",
         [&](FakeQmb58 &m) {
             m.getDataResult = boom;
             m.stopResult = NQMeasError(-1, QStringLiteral("stop"));
         },
         boom.code},
    };
    for (const Case &c : cases) {
        module = QSharedPointer<FakeQmb58>::create();
        c.arrange(*module);
        thread.setAdc(module);
        finished = false;
        start({true, false, false, false});
        ASSERT_TRUE(untilFinished()) << c.what;
        EXPECT_EQ(thread.lastError().code, c.code) << c.what;
        if (c.text) {
            EXPECT_EQ(thread.lastError().text(), QString::fromUtf8(c.text)) << c.what;
        }
        if (module->stopResult.isSuccess()) {
            EXPECT_FALSE(module->adcIsRunning()) << c.what << ": stopped on the way out";
        }
    }
    EXPECT_TRUE(results.isEmpty());
}

// A stop refused while a new configuration is applied ends the run with the stop's error.
TEST_F(MeasurementThread, AStopRefusedOnAReconfigurationEndsTheRun) {
    const NQMeasError refused(-5806, QStringLiteral("busy"), NQMeasError::LibraryError);
    module->stopResult = refused;
    start({true, false, false, false});
    ASSERT_TRUE(processUntil([this] { return !results.isEmpty(); }));
    const Qmb58AdcConfig cfg = config({true, true, false, false});
    uint id = 0;
    thread.setConfig(&cfg, sizeof cfg, 250, &id);
    ASSERT_TRUE(untilFinished());
    EXPECT_EQ(thread.lastError().code, refused.code);
    EXPECT_EQ(module->configureCalls.load(), 1) << "nothing configured on a running module";
    processUntil([] { return false; }, 200);
    for (const auto &d : results) EXPECT_NE(d.sequence, static_cast<int>(id));
}

TEST_F(MeasurementThread, NoWholeFrameInTimeEndsTheRunWithTheShortFrameError) {
    LogCapture log;
    module->silent = true;
    start({true, false, false, false}, 250);
    // The frame time-out is 4.25 s; the wait for its end allows for a busy machine.
    ASSERT_TRUE(untilFinished());
    const NQMeasError err = thread.lastError();
    EXPECT_EQ(err.code, -100003);
    EXPECT_EQ(err.text(), QStringLiteral("Принято меньше данных от устройства, чем запрашивалось"));
    // The line reaches the logger's engines through the event loop.
    EXPECT_TRUE(processUntil([&] {
        return log.texts().contains(
            QStringLiteral("Не удалось дождаться всего кадра за заданное время"));
    }));
}

TEST_F(MeasurementThread, AConfigurationOfTheWrongSizeIsRefusedByTheModule) {
    const char block[71] = {};
    uint id = 0;
    thread.setConfig(block, sizeof block, 250, &id);
    thread.beginRun();
    ASSERT_TRUE(untilFinished());
    EXPECT_EQ(thread.lastError().code, -2);
}

}  // namespace
