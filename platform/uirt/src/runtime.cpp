// Start and end of the run-time, the event loop, time and small process helpers.
#include <QApplication>
#include <QEventLoop>
#include <QLocale>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <memory>
#include <thread>

#include "base/deadline.h"
#include "close_request.h"
#include "gui_thread.h"
#include "panels_internal.h"
#include "runtime_state.h"
#include "thread_pool.h"
#include "uirt/uirt.h"
#include "widget_queue.h"

namespace uirt {
namespace {

// Cleared with exchange in CloseUIRuntime, so a second close does nothing.
std::atomic<bool> g_initialised{false};
std::atomic<bool> g_shuttingDown{false};
// Only an application that InitUIRuntime made itself is deleted on close. One that already existed
// is left alone.
QApplication* g_ownApp = nullptr;  // only when InitUIRuntime made it
// Kept at namespace scope because QApplication holds a reference to argc for its whole life.
int g_argc = 0;

struct LoopState {
    // QPointer becomes null once the loop is destroyed, so a quit that arrives after
    // RunUserInterface returns marks quitPending instead.
    QPointer<QEventLoop> loop;
    bool quitPending = false;
    int returnCode = 0;
};
LoopState& loopState() {
    static LoopState state;
    return state;
}

// Set during static initialisation, so Timer() counts seconds from process start-up rather than
// from InitUIRuntime.
const auto g_start = std::chrono::steady_clock::now();

}  // namespace

bool runtimeInitialised() { return g_initialised.load(); }
bool shuttingDown() { return g_shuttingDown.load(); }

}  // namespace uirt

using namespace uirt;

// An existing QApplication is reused. An existing application that is not a QApplication makes
// initialisation fail.
int InitUIRuntime(int argc, char* argv[]) {
    if (QCoreApplication::instance() == nullptr) {
        g_argc = argc;
        g_ownApp = new QApplication(g_argc, argv);
    } else if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return UIE_NOT_INITIALIZED;  // a core-only application cannot show widgets
    }
    // QApplication sets the C locale from the environment; numbers must print with a dot.
    std::setlocale(LC_NUMERIC, "C");
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(c);
    // Closing the last window does not end the event loop; only QuitUserInterface does.
    QApplication::setQuitOnLastWindowClosed(false);
    resetClose();
    g_shuttingDown = false;
    g_initialised = true;
    return 0;
}

void CloseUIRuntime() {
    if (!g_initialised.exchange(false)) return;
    g_shuttingDown = true;
    // The shutdown order is: signals are given back, panels are removed, workers get up to 5000 to
    // finish, and pending deferred deletes are flushed on the GUI thread before the application is
    // deleted.
    restoreStopSignals();
    discardAllPanels();
    threadPoolShutdown(5000);
    if (onGuiThread()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    if (g_ownApp != nullptr) {
        delete g_ownApp;
        g_ownApp = nullptr;
    }
}

int RunUserInterface() {
    if (!runtimeReady() || !onGuiThread()) return UIE_NOT_INITIALIZED;
    LoopState& state = loopState();
    // A quit requested before the loop started is used up here, and RunUserInterface returns its
    // code at once.
    if (state.quitPending) {
        state.quitPending = false;
        return state.returnCode;
    }
    // Stop signals are hooked only when a main panel is named and no close has been requested yet.
    if (mainPanelNamed() && !closeRequested()) closeOnStopSignals();
    QEventLoop loop;
    state.loop = &loop;
    loop.exec();
    state.loop = nullptr;
    state.quitPending = false;
    return state.returnCode;
}

int QuitUserInterface(int returnCode) {
    if (!runtimeReady()) return UIE_NOT_INITIALIZED;
    auto quit = [returnCode] {
        LoopState& state = loopState();
        state.returnCode = returnCode;
        if (state.loop) {
            state.loop->exit(returnCode);
        } else {
            state.quitPending = true;  // RunUserInterface returns at once
        }
    };
    // The quit always runs on the GUI thread; a call from a worker is posted there.
    if (onGuiThread()) {
        quit();
    } else {
        postToGui(quit);
    }
    return 0;
}

bool IsGuiThread() { return onGuiThread(); }

double Timer() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count();
}

void Delay(double seconds) {
    // The negated test also rejects NaN along with zero and negative values.
    if (!(seconds > 0.0)) return;
    const base::Deadline until(base::Deadline::Clock::now() +
                               std::chrono::microseconds(static_cast<long long>(seconds * 1e6)));
    if (!onGuiThread()) {
        std::this_thread::sleep_until(until.at());
        return;
    }
    // On the GUI thread the delay runs short nested loops of 1 to 20 ms, so events keep being
    // handled. For example, 45 ms remaining gives loops of 20, 20 and 5 ms.
    while (!until.expired()) {
        QEventLoop loop;
        QTimer::singleShot(std::max(1, std::min(until.remainingMs(), 20)), &loop,
                           &QEventLoop::quit);
        loop.exec();
    }
}

int PostDeferredCall(DeferredCallbackPtr function, void* callbackData) {
    if (function == nullptr) return UIE_BAD_ARGUMENT;
    if (!runtimeReady()) return UIE_NOT_INITIALIZED;
    postToGui([function, callbackData] {
        // GuiBusy is held for the whole time the user callback runs.
        const GuiBusy busy;
        function(callbackData);
    });
    return 0;
}

int ProcessSystemEvents() {
    if (!runtimeReady()) return UIE_NOT_INITIALIZED;
    if (onGuiThread()) {
        applyQueued();
        pumpEventsOnce();
    } else {
        // A worker does not pump events; it waits up to 200 for the queued widget updates to be
        // applied.
        waitQueueApplied(200);
    }
    return 0;
}

std::string GetProjectDir() {
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (dir.isEmpty()) dir = QStringLiteral(".");
    return dir.toStdString();
}
