// The measurement thread against a stand-in module: what lands in the records, how a run waits
// with nothing to measure, and how it ends (stop, new configuration, every error).
#include <gtest/gtest.h>

#include "event_wait.h"
#include "fake_qmb72.h"
#include "log_capture.h"
#include "multimeterthread.h"
#include "qmb72core/adc_config.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

namespace {

// Boards in positions 0 and 3: channels 0, 1, 6 and 7.
const std::vector<int> kBoards0And3 = {0, 1, 6, 7};

Qmb72AdcConfig config(const std::vector<int> &enabled, int measTimeMs) {
    Qmb72FormState form;
    form.measTimeMs = measTimeMs;
    for (int ch : enabled) form.channels[static_cast<size_t>(ch)].enabled = true;
    return qmb72BuildConfig(form);
}

class MeasurementThread : public ::testing::Test {
protected:
    void SetUp() override {
        module = QSharedPointer<FakeQmb72>::create();
        thread.moveToThread(&thread);
        QObject::connect(
            &thread, &MultimeterThread::dataReceived, &receiver,
            [this](const MultimeterThread::MultimeterData &d) { results.append(d); },
            Qt::QueuedConnection);
        // Runs in the measurement thread as the record is emitted.
        QObject::connect(
            &thread, &MultimeterThread::dataReceived, &thread,
            [this] {
                if (stopReturned.load()) ++afterStop;
            },
            Qt::DirectConnection);
        QObject::connect(
            &thread, &QThread::finished, &receiver, [this] { finished = true; },
            Qt::QueuedConnection);
        thread.setAdc(module);
    }
    void TearDown() override {
        thread.stopRequest();
        thread.wait(10000);
    }

    uint setConfig(const std::vector<int> &enabled, int measTimeMs = 20) {
        const Qmb72AdcConfig cfg = config(enabled, measTimeMs);
        uint id = 0;
        thread.setConfig(&cfg, sizeof cfg, measTimeMs, &id);
        return id;
    }
    uint start(const std::vector<int> &enabled, int measTimeMs = 20) {
        const uint id = setConfig(enabled, measTimeMs);
        thread.beginRun();
        return id;
    }
    bool stopAndWait() {
        thread.stopRequest();
        stopReturned.store(true);
        // finished() is queued before Qt's end of the thread is over; the thread's own wait()
        // then hands over what the run wrote (its error), as the program's checks do.
        return processUntil([this] { return finished; }) && thread.wait(5000);
    }

    // The context of the queued connections: what is still queued when a test ends goes with it.
    QObject receiver;
    QSharedPointer<FakeQmb72> module;
    MultimeterThread thread;
    QList<MultimeterThread::MultimeterData> results;
    bool finished = false;
    std::atomic<bool> stopReturned{false};
    std::atomic<int> afterStop{0};
};

TEST_F(MeasurementThread, EnabledChannelsGetTheirFrequencyTheOthersStatus2) {
    const uint id = start(kBoards0And3);
    ASSERT_TRUE(processUntil([this] { return !results.isEmpty(); }));
    const MultimeterThread::MultimeterData d = results.first();
    EXPECT_EQ(d.sequence, static_cast<int>(id));
    ASSERT_EQ(d.channels.size(), 16);
    for (int ch = 0; ch < 16; ++ch) {
        SCOPED_TRACE(ch);
        const bool enabled = std::count(kBoards0And3.begin(), kBoards0And3.end(), ch) > 0;
        EXPECT_EQ(d.channels[ch].status, enabled ? qmb72::CH_NEW : qmb72::CH_DISABLED);
        if (enabled) {
            EXPECT_EQ(d.channels[ch].value, FakeQmb72::freq(ch));
        }
    }
    ASSERT_TRUE(stopAndWait());
    EXPECT_TRUE(thread.lastError().isSuccess());
    EXPECT_FALSE(module->running.load()) << "the ADC is stopped on the way out";
    EXPECT_EQ(afterStop.load(), 0) << "no record emitted after the stop request returned";
}

// At 50 frames per second, 60 ms of measuring time are three values per channel; the record
// carries their mean. Values arrive two at a time, so frames end inside receives.
TEST_F(MeasurementThread, SeveralValuesPerChannelGiveTheirMeanAcrossPieces) {
    module->piece.store(2);
    start({3, 4, 5}, 60);
    ASSERT_TRUE(processUntil([this] { return results.size() >= 2; }));
    for (int ch : {3, 4, 5}) {
        EXPECT_EQ(results[1].channels[ch].status, qmb72::CH_NEW) << ch;
        EXPECT_DOUBLE_EQ(results[1].channels[ch].value, FakeQmb72::freq(ch) + 1.0) << ch;
    }
}

TEST_F(MeasurementThread, AChannelWithoutNewDataKeepsItsValueWithStatus1) {
    module->staleChannel.store(6);
    start(kBoards0And3);
    ASSERT_TRUE(processUntil([this] { return results.size() >= 3; }));
    EXPECT_EQ(results[0].channels[6].status, qmb72::CH_NEW);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(results[i].channels[6].status, qmb72::CH_NOTHING_NEW) << i;
        EXPECT_EQ(results[i].channels[6].value, FakeQmb72::freq(6)) << "the previous value";
        EXPECT_EQ(results[i].channels[7].status, qmb72::CH_NEW) << i;
    }
}

// No board fitted: the configuration is applied, nothing is received or emitted, and the run
// waits for the next configuration, which starts measuring; a stop ends it without error.
TEST_F(MeasurementThread, NothingEnabledWaitsForTheNextConfiguration) {
    start({});
    ASSERT_TRUE(processUntil([this] { return module->configureCalls.load() == 1; }));
    // A run that did not wait would receive or emit meanwhile.
    processUntil([] { return false; }, 700);
    EXPECT_TRUE(thread.isRunning());
    EXPECT_EQ(module->getDataCalls.load(), 0);
    EXPECT_EQ(module->startCalls.load(), 0);
    EXPECT_TRUE(results.isEmpty());

    const uint id = setConfig({0, 1});
    ASSERT_TRUE(processUntil([this] { return !results.isEmpty(); }))
        << "a new configuration wakes the waiting run";
    EXPECT_EQ(results.last().sequence, static_cast<int>(id));

    setConfig({});
    const int configured = module->configureCalls.load();
    ASSERT_TRUE(processUntil([&] { return module->configureCalls.load() > configured; }));
    EXPECT_FALSE(module->running.load()) << "stopped for the empty configuration";
    // The stop wakes the waiting run, which receives nothing more on its way out.
    const int received = module->getDataCalls.load();
    ASSERT_TRUE(stopAndWait());
    EXPECT_EQ(module->getDataCalls.load(), received);
    EXPECT_TRUE(thread.lastError().isSuccess());
}

TEST_F(MeasurementThread, ANewConfigurationRestartsTheAdcAndItsRecordsCarryTheNewNumber) {
    start(kBoards0And3);
    ASSERT_TRUE(processUntil([this] { return !results.isEmpty(); }));
    const uint id = setConfig({15});
    ASSERT_TRUE(processUntil([&] { return results.last().sequence == static_cast<int>(id); }));
    EXPECT_EQ(module->configureCalls.load(), 2);
    EXPECT_EQ(module->startCalls.load(), 2);
    const MultimeterThread::MultimeterData d = results.last();
    EXPECT_EQ(d.channels[15].status, qmb72::CH_NEW);
    EXPECT_EQ(d.channels[0].status, qmb72::CH_DISABLED) << "disabled by the new configuration";
}

// Counted in receives, not in time: with 500 ms pieces and a frame time-out of 104 s, a run
// that missed the stop would go on receiving.
TEST_F(MeasurementThread, AStopDuringAReceiveEndsTheRunWithinOneReceive) {
    module->silent.store(true);
    start(kBoards0And3, 100000);
    ASSERT_TRUE(processUntil([this] { return module->getDataCalls.load() > 0; }));
    thread.stopRequest();
    // At most the receive that had passed its stop check before the request.
    const int atStop = module->getDataCalls.load();
    ASSERT_TRUE(stopAndWait());
    EXPECT_LE(module->getDataCalls.load() - atStop, 1);
    EXPECT_LE(module->longestReceiveMs.load(), 500u) << "the receive waits in 500 ms pieces";
    EXPECT_TRUE(thread.lastError().isSuccess());
    EXPECT_TRUE(results.isEmpty());
}

struct EndCase {
    const char *what;
    std::function<void(FakeQmb72 &)> arrange;
    int measTimeMs;
    size_t configSize;
    int code;
    const char *logLine;  // expected among the log lines, or null
};

TEST_F(MeasurementThread, EveryFailureEndsTheRunWithItsCode) {
    const NQMeasError lib(-7209, QStringLiteral("frame"), NQMeasError::LibraryError);
    const EndCase cases[] = {
        {"configuration of another size", [](FakeQmb72 &) {}, 20, 407, -2, nullptr},
        {"configuration refused", [&](FakeQmb72 &m) { m.setConfigResult = lib; }, 20, 408, -7209,
         nullptr},
        {"configure fails", [&](FakeQmb72 &m) { m.configureResult = lib; }, 20, 408, -7209,
         nullptr},
        {"start fails", [&](FakeQmb72 &m) { m.startResult = lib; }, 20, 408, -7209, nullptr},
        {"receive fails", [&](FakeQmb72 &m) { m.getDataResult = lib; }, 20, 408, -7209, nullptr},
        {"no frame rate", [](FakeQmb72 &m) { m.framesPerSecond.store(0.0); }, 20, 408, -5, nullptr},
        {"no whole frame in time", [](FakeQmb72 &m) { m.silent.store(true); }, 1, 408, -100003,
         "Не удалось дождаться всего кадра за заданное время"},
    };
    for (const EndCase &c : cases) {
        SCOPED_TRACE(c.what);
        auto m = QSharedPointer<FakeQmb72>::create();
        c.arrange(*m);
        MultimeterThread t;
        t.moveToThread(&t);
        t.setAdc(m);
        const Qmb72AdcConfig cfg = config(kBoards0And3, c.measTimeMs);
        t.setConfig(&cfg, c.configSize, c.measTimeMs, nullptr);
        LogCapture log;
        t.beginRun();
        ASSERT_TRUE(t.wait(QDeadlineTimer(10000)));
        EXPECT_EQ(t.lastError().code, c.code);
        EXPECT_FALSE(t.lastError().text().isEmpty());
        EXPECT_FALSE(m->running.load()) << "nothing is left running";
        // Lines from the measurement thread reach the logger's engines through the event loop.
        const QString last = QStringLiteral("Измерения остановлены");
        EXPECT_TRUE(
            processUntil([&] { return !log.lines.empty() && log.texts().last().endsWith(last); }));
        if (c.logLine) {
            EXPECT_TRUE(log.texts().contains(QString::fromUtf8(c.logLine)))
                << log.texts().join("\n").toStdString();
        }
    }
}

}  // namespace
