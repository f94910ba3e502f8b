// The program's close: popups open or opening after it is requested are answered at once and
// their texts kept, and the main panel's close runs from the event loop, never inside a popup.
#include <QApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

#include "demo_fixture.h"

namespace {

struct Sunk {
    std::string title, message;
};
std::mutex g_sunkMutex;
std::vector<Sunk> g_sunk;

void SinkPopup(const char* title, const char* message) {
    std::lock_guard<std::mutex> lock(g_sunkMutex);
    g_sunk.push_back({title, message});
}

std::vector<Sunk> SunkPopups() {
    std::lock_guard<std::mutex> lock(g_sunkMutex);
    return g_sunk;
}

// What the main panel's callback saw when the close reached it.
struct CloseSeen {
    int calls = 0;
    int loopLevel = -1;              // 1: the UI loop itself, nothing nested
    bool modalOpen = true;           // a popup still up
    std::vector<std::string> order;  // of the close and the test's own steps
};
CloseSeen g_close;

int CloseCallback(int, int event, void*, int, int) {
    if (event != EVENT_CLOSE) return 0;
    ++g_close.calls;
    g_close.loopLevel = QThread::currentThread()->loopLevel();
    g_close.modalOpen = QApplication::activeModalWidget() != nullptr;
    g_close.order.push_back("close");
    QuitUserInterface(0);
    return 0;
}

// Calls `act` once a popup is up, from the loop that popup runs.
class WhenPopupOpen {
public:
    explicit WhenPopupOpen(std::function<void()> act) {
        QObject::connect(&timer_, &QTimer::timeout, [this, act] {
            if (QApplication::activeModalWidget() == nullptr) return;
            timer_.stop();
            act();
        });
        timer_.start(5);
    }

private:
    QTimer timer_;
};

class CloseTest : public DemoPanelTest {
protected:
    void SetUp() override {
        DemoPanelTest::SetUp();
        g_close = CloseSeen{};
        {
            std::lock_guard<std::mutex> lock(g_sunkMutex);
            g_sunk.clear();
        }
        SetClosePopupSink(SinkPopup);
        ASSERT_EQ(SetMainPanel(panel), 0);
        ASSERT_EQ(InstallPanelCallback(panel, CloseCallback, nullptr), 0);
    }
    void TearDown() override {
        UirtTestScriptPopups(true);
        SetClosePopupSink(nullptr);
        SetMainPanel(0);
        UirtTestForgetClose();
        DemoPanelTest::TearDown();
    }
};

// The popup up when the close comes (on a worker or on the GUI thread, the close asked for from
// the popup's own loop or from another thread) returns its escape answer; the close runs after
// it, from the UI loop.
TEST_F(CloseTest, APopupUpWhenTheCloseComesIsAnsweredAndTheCloseRunsFromTheLoop) {
    enum Request { FROM_ITS_LOOP, FROM_ANOTHER_THREAD, BY_SIGTERM };
    struct Case {
        const char* name;
        bool popupOnWorker;
        Request request;
    };
    const Case cases[] = {
        {"worker's popup, close from its loop", true, FROM_ITS_LOOP},
        {"GUI popup, close from another thread", false, FROM_ANOTHER_THREAD},
        {"GUI popup, close from its loop", false, FROM_ITS_LOOP},
        {"worker's popup, SIGTERM", true, BY_SIGTERM},
        {"GUI popup, SIGINT", false, BY_SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_close = CloseSeen{};
        UirtTestForgetClose();
        UirtTestClearPopups();
        UirtTestScriptPopups(false);
        std::atomic<int> answer{-1};
        std::thread worker;
        auto popup = [&answer] {
            answer = GenericMessagePopup("Ошибка ", "Модуль используется другой программой.",
                                         "Повторить", "Отмена");
        };
        if (c.popupOnWorker) {
            worker = std::thread(popup);
        } else {
            PostDeferredCall([](void* p) { (*static_cast<decltype(popup)*>(p))(); }, &popup);
        }
        std::thread requester;
        WhenPopupOpen request([&] {
            if (c.request == FROM_ANOTHER_THREAD) {
                requester = std::thread([] { RequestMainPanelClose(); });
            } else if (c.request == BY_SIGTERM) {
                std::raise(c.popupOnWorker ? SIGTERM : SIGINT);
            } else {
                RequestMainPanelClose();
            }
        });
        RunUserInterface();
        if (worker.joinable()) worker.join();
        if (requester.joinable()) requester.join();

        EXPECT_EQ(answer, 2);  // the escape answer: the last button
        EXPECT_EQ(g_close.calls, 1);
        EXPECT_EQ(g_close.loopLevel, 1);
        EXPECT_FALSE(g_close.modalOpen);
        const std::vector<UirtPopupRecord> popups = UirtTestPopups();
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_TRUE(popups[0].answeredByClose);
        const std::vector<Sunk> sunk = SunkPopups();
        ASSERT_FALSE(sunk.empty());
        EXPECT_EQ(sunk.back().message, "Модуль используется другой программой.");
    }
}

// After the request no popup waits: each kind gets its escape answer at once, on any thread, and
// its text goes to the sink. The close itself is delivered once.
TEST_F(CloseTest, PopupsAfterTheRequestAnswerAtOnceWithTheirEscape) {
    UirtTestAnswerNextPopup(1);  // what the operator would have pressed: not taken
    UirtTestAnswerNextPrompt("12345678");
    ASSERT_EQ(RequestMainPanelClose(), 0);
    EXPECT_EQ(MainPanelCloseRequested(), 1);
    auto askAll = [] {
        std::string response = "kept";
        std::string path = "kept";
        EXPECT_EQ(MessagePopup("M", "message text"), 0);
        EXPECT_EQ(ConfirmPopup("C", "confirm text"), 0);
        EXPECT_EQ(GenericMessagePopup("G", "generic text", "A", "B", "C"), 3);
        EXPECT_EQ(PromptPopup("P", "prompt text", &response), VAL_USER_CANCEL);
        EXPECT_EQ(response, "kept");
        EXPECT_EQ(FileSelectPopup("", "*.ini", "*.ini", "F", VAL_LOAD_BUTTON, 0, 1, 1, 0, &path),
                  VAL_NO_FILE_SELECTED);
        EXPECT_EQ(path, "kept");
    };
    askAll();
    std::thread worker(askAll);
    worker.join();
    UirtTestScriptPopups(false);  // real dialogs would not show either
    askAll();

    const std::vector<UirtPopupRecord> popups = UirtTestPopups();
    ASSERT_EQ(popups.size(), 15u);
    for (const UirtPopupRecord& r : popups) EXPECT_TRUE(r.answeredByClose) << r.title;
    const std::vector<Sunk> sunk = SunkPopups();
    ASSERT_EQ(sunk.size(), 15u);
    EXPECT_EQ(sunk[0].title, "M");
    EXPECT_EQ(sunk[0].message, "message text");
    EXPECT_EQ(sunk[3].message, "prompt text");

    EXPECT_EQ(RequestMainPanelClose(), 0);  // a second request adds nothing
    RunUserInterface();
    UirtTestFlush();
    EXPECT_EQ(g_close.calls, 1);
}

// The close box of the main panel during a callback (here a deferred call that keeps handling
// events) is the program's close, delivered once that callback has returned.
void CloseBoxThenKeepWorking(void* data) {
    const int panel = *static_cast<int*>(data);
    UirtTestOperatorCloseBox(panel);
    UirtTestOperatorCloseBox(panel);  // a second close box changes nothing
    EXPECT_EQ(MainPanelCloseRequested(), 1);
    UirtTestFlush();
    g_close.order.push_back("callback ends");
}

TEST_F(CloseTest, CloseBoxDuringACallbackClosesAfterTheCallback) {
    PostDeferredCall(CloseBoxThenKeepWorking, &panel);
    RunUserInterface();
    EXPECT_EQ(g_close.order, (std::vector<std::string>{"callback ends", "close"}));
    EXPECT_EQ(g_close.loopLevel, 1);
}

// A panel that is not the main one keeps its plain close event.
TEST_F(CloseTest, OtherPanelsCloseBoxesAreTheirOwn) {
    const int other = LoadPanel(0, DEMO_UIR, DEMO_PANEL);
    ASSERT_GT(other, 0);
    ASSERT_EQ(InstallPanelCallback(other, CloseCallback, nullptr), 0);
    ASSERT_EQ(UirtTestOperatorCloseBox(other), 0);
    EXPECT_EQ(g_close.calls, 1);
    EXPECT_EQ(MainPanelCloseRequested(), 0);
    EXPECT_EQ(DiscardPanel(other), 0);
    RunUserInterface();  // the callback's quit is taken at once
}

// The operator's time: it grows while a popup is up and stands still otherwise.
TEST_F(CloseTest, PopupWaitSecondsCountOnlyTheTimeAPopupIsUp) {
    UirtTestScriptPopups(false);
    const double before = PopupWaitSeconds();
    double whileUp = 0.0;
    WhenPopupOpen answer([&whileUp] {
        whileUp = PopupWaitSeconds();
        UirtTestAnswerOpenPopup(1);
    });
    EXPECT_EQ(MessagePopup("M", "read me"), 0);
    const double after = PopupWaitSeconds();
    EXPECT_GT(after, before);
    EXPECT_GE(whileUp, before);
    EXPECT_GE(after, whileUp);
    UirtTestFlush();
    EXPECT_EQ(PopupWaitSeconds(), after);
    EXPECT_FALSE(UirtTestPopups().back().answeredByClose);
}

// The one wait for a worker counts only the worker's own time: a popup read far longer than the
// bound, the worker's own or one shown inside the wait while the worker waits on it, does not
// make it give up. A worker that does not end is given up once the bound has passed.
std::atomic<bool> g_guiPopupAnswered{false};

TEST_F(CloseTest, AWorkerWaitLeavesOutTheTimeThePopupsWait) {
    constexpr int kBoundMs = 300;
    constexpr double kReadSeconds = 1.2;  // well over the bound
    UirtTestScriptPopups(false);
    const bool onWorkerCases[] = {true, false};
    for (const bool onWorker : onWorkerCases) {
        SCOPED_TRACE(onWorker ? "the worker's popup" : "a popup shown inside the wait");
        std::atomic<bool> running{true};
        g_guiPopupAnswered = false;
        const double before = PopupWaitSeconds();
        const UirtTestOperatorReads operatorReads(kReadSeconds);
        std::thread worker([&running, onWorker] {
            if (onWorker) {
                MessagePopup("Ошибка", "Модуль не отвечает.");
            } else {
                while (!g_guiPopupAnswered)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            running = false;
        });
        if (!onWorker) {
            PostDeferredCall(
                [](void*) {
                    MessagePopup("Ошибка", "Модуль не отвечает.");
                    g_guiPopupAnswered = true;
                },
                nullptr);
        }
        const bool ended = WaitWorkerEnded([&running] { return running.load(); },
                                           base::Deadline::afterMs(kBoundMs), 10);
        // A wait that gave up early leaves the popup to the operator's timer.
        const base::Deadline answered = base::Deadline::afterMs(30000);
        while (running && !answered.expired()) Delay(0.01);
        worker.join();
        EXPECT_TRUE(ended);
        EXPECT_GT(PopupWaitSeconds() - before, kReadSeconds);
    }

    int left = -1;
    EXPECT_FALSE(WaitWorkerEnded([] { return true; }, base::Deadline::afterMs(50), 10, &left));
    EXPECT_EQ(left, 0);
}

}  // namespace
