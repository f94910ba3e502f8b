#include "gui_thread.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "base/post_call.h"
#include "runtime_state.h"

namespace uirt {

bool runtimeReady() { return QCoreApplication::instance() != nullptr && runtimeInitialised(); }

bool onGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void postToGui(std::function<void()> fn) { base::postCallToGui(std::move(fn)); }

bool callOnGui(const std::function<void()>& fn) {
    if (!runtimeReady()) return false;
    if (onGuiThread()) {
        fn();
        return true;
    }
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool started = false;
        bool finished = false;
        bool abandoned = false;  // the caller gave up: fn refers to its stack, never run it
    };
    auto done = std::make_shared<Done>();
    postToGui([fn, done] {
        {
            std::lock_guard<std::mutex> lock(done->mutex);
            if (done->abandoned) return;
            done->started = true;
        }
        fn();
        std::lock_guard<std::mutex> lock(done->mutex);
        done->finished = true;
        done->cv.notify_all();
    });
    // The GUI thread may take as long as the operator needs (a popup); give up only when the
    // run-time goes away before fn started, so the caller never hangs on a dead event loop.
    std::unique_lock<std::mutex> lock(done->mutex);
    while (!done->finished) {
        if (shuttingDown() && !done->started) {
            done->abandoned = true;
            return false;
        }
        done->cv.wait_for(lock, std::chrono::milliseconds(50));
    }
    return true;
}

void pumpEventsOnce() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace uirt
