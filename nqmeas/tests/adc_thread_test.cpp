// The run control a measurement thread shares: a stop or a new configuration wakes a run that
// waits for one, each configuration reaches the module with its number, and the run's end keeps
// the first error.
#include "nqmeasadcthread.h"
#include "test_modules.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QMutexLocker>

#include <atomic>
#include <functional>

namespace {

// Far longer than any test waits: a run that wakes sooner was woken.
constexpr unsigned LONG_STEP_MS = 60000;
constexpr int WAIT_MS = 5000;

// Takes each new configuration, then waits for the next change as a run with nothing to receive
// does.
class WaitingThread : public NQMeasAdcThread {
public:
    ~WaitingThread() override {
        stopRequest();
        wait();
    }
    std::atomic<int> applied{0};
    // A start after the configuration, so that the run's end has an acquisition to stop.
    bool startAdc = false;

protected:
    void run() override {
        NQMeasError err = NQMeasError::success();
        for (;;) {
            {
                QMutexLocker lock(&m_mutex);
                if (m_configChanged.load()) {
                    err = applyConfig();
                    if (err.isSuccess() && startAdc) err = m_adc->adcStart();
                    ++applied;
                }
                if (!err.isSuccess() || takeStopRequest()) break;
            }
            waitForChange(LONG_STEP_MS);
        }
        finishRun(err);
    }
};

bool until(const std::function<bool()> &done) {
    const QDeadlineTimer deadline(WAIT_MS);
    while (!done() && !deadline.hasExpired()) QThread::msleep(5);
    return done();
}

TEST(NQMeasAdcThread, StopAndNewConfigurationWakeAWaitingRun) {
    QSharedPointer<TestModule> module(new TestModule(nullptr, 1, kTestModuleId, 4));
    module->pendingMask = 0b0001;
    WaitingThread thread;
    thread.setAdc(module);
    const unsigned record = 0;
    uint first = 0;
    thread.setConfig(&record, sizeof record, 250, &first);
    thread.beginRun();
    ASSERT_TRUE(until([&] { return thread.applied.load() == 1; }));

    // The run reads the mask under the lock that setConfig() takes after this write.
    module->pendingMask = 0b0110;
    uint second = 0;
    thread.setConfig(&record, sizeof record, 250, &second);
    EXPECT_EQ(second, first + 1);
    ASSERT_TRUE(until([&] { return thread.applied.load() == 2; }));

    thread.stopRequest();
    ASSERT_TRUE(thread.wait(WAIT_MS));
    EXPECT_TRUE(thread.lastError().isSuccess());
    EXPECT_EQ(module->enabledMask, 0b0110u);
    EXPECT_EQ(module->configureCalls, 2);
}

TEST(NQMeasAdcThread, RunResultAsTable) {
    const NQMeasError refused(-31, QStringLiteral("configuration refused"));
    struct Case {
        const char *what;
        size_t recordSize;
        NQMeasError configure;
        bool startAdc;
        int code;  // of lastError()
    };
    const Case cases[] = {
        {"stopped while waiting", sizeof(unsigned), NQMeasError::success(), false, 0},
        {"acquisition running at the stop", sizeof(unsigned), NQMeasError::success(), true, 0},
        {"record the module refuses", 1, NQMeasError::success(), false, -2},
        {"device configuration refused", sizeof(unsigned), refused, false, -31},
    };
    for (const Case &c : cases) {
        QSharedPointer<TestModule> module(new TestModule(nullptr, 1, kTestModuleId, 4));
        module->configResult = c.configure;
        WaitingThread thread;
        thread.startAdc = c.startAdc;
        thread.setAdc(module);
        const unsigned record = 0;
        thread.setConfig(&record, c.recordSize, 250, nullptr);
        thread.beginRun();
        ASSERT_TRUE(until([&] { return thread.applied.load() == 1; })) << c.what;
        thread.stopRequest();
        ASSERT_TRUE(thread.wait(WAIT_MS)) << c.what;
        EXPECT_EQ(thread.lastError().code, c.code) << c.what;
        EXPECT_FALSE(module->adcIsRunning()) << c.what;
    }
}

}  // namespace
