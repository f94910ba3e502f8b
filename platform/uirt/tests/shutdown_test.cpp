// Closing the run-time while a worker waits for the GUI thread (a popup the GUI thread never
// got to show): the worker is let go, and the popup it asked for is never shown later with
// the worker's data gone.
#include <QApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "uirt/uirt.h"
#include "uirt/uirt_test.h"

namespace {

std::atomic<bool> g_popupReturned{false};

int ShowPopup(void*) {
    MessagePopup("Ошибка", "Модуль не отвечает");
    g_popupReturned = true;
    return 0;
}

TEST(ShutdownTest, AWorkerWaitingForTheGuiThreadIsReleased) {
    static char name[] = "uirt_shutdown_test";
    static char* argv[] = {name, nullptr};
    static int argc = 1;
    ASSERT_EQ(InitUIRuntime(argc, argv), 0);
    UirtTestScriptPopups(false);
    int id = 0;
    ASSERT_EQ(CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, ShowPopup, nullptr, &id),
              0);
    // The GUI thread handles no events: the popup stays a queued request.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(g_popupReturned);
    const auto start = std::chrono::steady_clock::now();
    CloseUIRuntime();  // also handles the events still queued: the popup must not open then
    EXPECT_TRUE(g_popupReturned);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(UirtTestPopups().size() == 1u);  // recorded as dismissed
}

}  // namespace
