// Workers and the GUI thread: a GUI-thread wait keeps handling events, so a worker that shows
// a popup or changes a control while the GUI thread waits for it always finishes; the pool
// gives every scheduled function a thread of its own when none is idle.
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/deadline.h"
#include "demo_fixture.h"

namespace {

// Answers the next real popup with button as soon as it is open (from the GUI event loop).
class PopupAnswerer {
public:
    explicit PopupAnswerer(int button) {
        QObject::connect(&timer_, &QTimer::timeout, [this, button] {
            if (UirtTestAnswerOpenPopup(button)) ++answered;
        });
        timer_.start(10);
    }
    int answered = 0;

private:
    QTimer timer_;
};

class WorkerTest : public DemoPanelTest {
protected:
    void SetUp() override {
        DemoPanelTest::SetUp();
        UirtTestScriptPopups(false);  // real dialogs: the GUI thread must show them while it waits
    }
    void TearDown() override {
        UirtTestScriptPopups(true);
        DemoPanelTest::TearDown();
    }
};

struct PopupJob {
    int panel = 0;
    std::atomic<int> answer{-1};
    std::atomic<bool> running{false};
};

int ConfirmThenSet(void* data) {
    auto* job = static_cast<PopupJob*>(data);
    job->answer = ConfirmPopup("Проверка", "Продолжить?");
    SetCtrlVal(job->panel, DEMO_PANEL_SERIAL, job->answer == 0 ? "no" : "yes");
    ProcessSystemEvents();  // waits until the GUI thread applied the change
    job->running = false;
    return 5;
}

TEST_F(WorkerTest, CompletionWaitOnTheGuiThreadLetsAWorkersPopupRun) {
    PopupAnswerer answerer(2);  // "No"
    PopupJob job;
    job.panel = panel;
    job.running = true;
    int id = 0;
    ASSERT_EQ(CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, ConfirmThenSet, &job, &id),
              0);
    ASSERT_EQ(CmtWaitForThreadPoolFunctionCompletionTimeout(DEFAULT_THREAD_POOL_HANDLE, id, 10000),
              0);
    EXPECT_EQ(job.answer, 0);
    EXPECT_EQ(answerer.answered, 1);
    int result = 0;
    EXPECT_EQ(CmtGetThreadPoolFunctionAttribute(DEFAULT_THREAD_POOL_HANDLE, id,
                                                ATTR_TP_FUNCTION_RETURN_VALUE, &result),
              0);
    EXPECT_EQ(result, 5);
    EXPECT_EQ(CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id), 0);
    EXPECT_EQ(UirtTestState(panel, DEMO_PANEL_SERIAL).value, "no");
    ASSERT_EQ(UirtTestPopups().size(), 1u);
    EXPECT_FALSE(UirtTestPopups().front().fromGuiThread);
    EXPECT_EQ(UirtTestPopups().front().title, "Проверка");
}

// The programs stop a worker by clearing its request and polling its running flag with Delay.
TEST_F(WorkerTest, FlagPollWithDelayLetsAWorkersPopupRun) {
    PopupAnswerer answerer(1);  // "Yes"
    PopupJob job;
    job.panel = panel;
    job.running = true;
    int id = 0;
    ASSERT_EQ(CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, ConfirmThenSet, &job, &id),
              0);
    const auto deadline = base::Deadline::afterMs(10000);
    while (job.running && !deadline.expired()) Delay(0.05);
    EXPECT_FALSE(job.running);
    EXPECT_EQ(job.answer, 1);
    EXPECT_EQ(CmtWaitForThreadPoolFunctionCompletionTimeout(DEFAULT_THREAD_POOL_HANDLE, id, 10000),
              0);
    EXPECT_EQ(CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id), 0);
    EXPECT_EQ(UirtTestState(panel, DEMO_PANEL_SERIAL).value, "yes");
}

// A worker's Get and Set calls return while the GUI thread is busy and handles no event; the
// change shows once it does.
TEST_F(WorkerTest, WorkerCallsDoNotWaitForABusyGuiThread) {
    std::mutex mutex;
    std::condition_variable cv;
    bool workerDone = false;
    std::string readBack;
    std::thread worker([&] {
        SetCtrlVal(panel, DEMO_PANEL_SERIAL, "from worker");
        SetCtrlAttribute(panel, DEMO_PANEL_GO, ATTR_DIMMED, 1);
        GetCtrlVal(panel, DEMO_PANEL_SERIAL, &readBack);
        std::lock_guard<std::mutex> lock(mutex);
        workerDone = true;
        cv.notify_all();
    });
    {
        // The GUI thread blocks here without handling events.
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return workerDone; }));
    }
    worker.join();
    EXPECT_EQ(readBack, "from worker");
    UirtTestFlush();
    EXPECT_EQ(UirtTestState(panel, DEMO_PANEL_SERIAL).value, "from worker");
    EXPECT_TRUE(UirtTestState(panel, DEMO_PANEL_GO).dimmed);
}

TEST_F(WorkerTest, DeferredCallsRunOnTheGuiThread) {
    static std::atomic<int> ranOnGui{0};
    ranOnGui = 0;
    std::thread worker(
        [] { PostDeferredCall([](void*) { ranOnGui = IsGuiThread() ? 1 : 2; }, nullptr); });
    worker.join();
    const auto deadline = base::Deadline::afterMs(5000);
    while (ranOnGui == 0 && !deadline.expired()) ProcessSystemEvents();
    EXPECT_EQ(ranOnGui, 1);
}

// All functions block until every one of them runs: only a pool that starts a thread for each
// lets them finish.
struct Rendezvous {
    std::mutex mutex;
    std::condition_variable cv;
    int arrived = 0;
    int expected = 0;
};

int MeetAll(void* data) {
    auto* r = static_cast<Rendezvous*>(data);
    std::unique_lock<std::mutex> lock(r->mutex);
    ++r->arrived;
    r->cv.notify_all();
    return r->cv.wait_for(lock, std::chrono::seconds(10), [&] { return r->arrived >= r->expected; })
               ? r->arrived
               : -1;
}

TEST(ThreadPoolTest, BlockedFunctionsNeverQueueAnother) {
    constexpr int kFunctions = 24;
    Rendezvous r;
    r.expected = kFunctions;
    int ids[kFunctions] = {};
    for (int& id : ids)
        ASSERT_EQ(CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, MeetAll, &r, &id), 0);
    for (int id : ids) {
        EXPECT_EQ(
            CmtWaitForThreadPoolFunctionCompletionTimeout(DEFAULT_THREAD_POOL_HANDLE, id, 15000),
            0);
        int status = 0, result = 0;
        EXPECT_EQ(CmtGetThreadPoolFunctionAttribute(DEFAULT_THREAD_POOL_HANDLE, id,
                                                    ATTR_TP_FUNCTION_EXECUTION_STATUS, &status),
                  0);
        EXPECT_EQ(status, kCmtThreadFunctionComplete);
        EXPECT_EQ(CmtGetThreadPoolFunctionAttribute(DEFAULT_THREAD_POOL_HANDLE, id,
                                                    ATTR_TP_FUNCTION_RETURN_VALUE, &result),
                  0);
        EXPECT_EQ(result, kFunctions);
        EXPECT_EQ(CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id), 0);
    }
}

int SleepShortly(void* data) {
    auto* stop = static_cast<std::atomic<bool>*>(data);
    while (!*stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 0;
}

TEST(ThreadPoolTest, BoundedWaitsAndReleasedIds) {
    std::atomic<bool> stop{false};
    int id = 0;
    ASSERT_EQ(CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, SleepShortly, &stop, &id),
              0);
    EXPECT_EQ(CmtWaitForThreadPoolFunctionCompletionTimeout(DEFAULT_THREAD_POOL_HANDLE, id, 50),
              UIE_TIMEOUT);
    int status = 0;
    EXPECT_EQ(CmtGetThreadPoolFunctionAttribute(DEFAULT_THREAD_POOL_HANDLE, id,
                                                ATTR_TP_FUNCTION_EXECUTION_STATUS, &status),
              0);
    EXPECT_EQ(status, kCmtThreadFunctionExecuting);
    stop = true;
    EXPECT_EQ(CmtWaitForThreadPoolFunctionCompletion(DEFAULT_THREAD_POOL_HANDLE, id), 0);
    EXPECT_EQ(CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id), 0);
    // A released id is unknown to every call.
    EXPECT_EQ(CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id),
              UIE_INVALID_FUNCTION_ID);
    EXPECT_EQ(CmtWaitForThreadPoolFunctionCompletion(DEFAULT_THREAD_POOL_HANDLE, id),
              UIE_INVALID_FUNCTION_ID);
    EXPECT_EQ(CmtGetThreadPoolFunctionAttribute(DEFAULT_THREAD_POOL_HANDLE, id,
                                                ATTR_TP_FUNCTION_EXECUTION_STATUS, &status),
              UIE_INVALID_FUNCTION_ID);
    EXPECT_EQ(CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, nullptr, nullptr, &id),
              UIE_BAD_ARGUMENT);
    EXPECT_EQ(CmtScheduleThreadPoolFunction(7, SleepShortly, &stop, &id), UIE_BAD_ARGUMENT);
}

TEST(CriticalSectionTest, IsRecursiveAndExcludesOtherThreads) {
    CriticalSection cs;
    int counter = 0;
    auto bump = [&] {
        for (int i = 0; i < 10000; ++i) {
            CriticalSectionGuard outer(cs);
            CriticalSectionGuard inner(cs);  // the owner may enter again
            ++counter;
        }
    };
    std::thread a(bump), b(bump);
    a.join();
    b.join();
    EXPECT_EQ(counter, 20000);
}

}  // namespace
