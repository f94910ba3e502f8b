// Runs a function on the thread of the application object (the GUI thread), from any thread.
// QMetaObject::invokeMethod with a functor would do the same, but it builds the functor's holder
// inside Qt and posts it right away: nothing in our code runs between the last write the GUI
// thread will read and the post, so the race checker, which cannot see Qt's event queue lock,
// reports the hand-off as a race. Here the event is built first, marked as handed over, then
// posted; whoever reads it on the GUI thread acquires it first (see tsan_handoff.h).
// Header only: base itself does not link Qt, its Qt users do.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <functional>
#include <utility>

#include "base/tsan_handoff.h"

namespace base {
namespace detail {

class PostedCall : public QEvent {
public:
    explicit PostedCall(std::function<void()> fn) : QEvent(kind()), fn_(std::move(fn)) {}
    static QEvent::Type kind() {
        static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    void run() { fn_(); }

private:
    std::function<void()> fn_;
};

class PostedCallRunner : public QObject {
public:
    bool event(QEvent* e) override {
        handoffAcquire(e);
        if (e->type() != PostedCall::kind()) return QObject::event(e);
        static_cast<PostedCall*>(e)->run();
        return true;
    }
};

// Lives on the GUI thread for the whole process; the events still queued for it when the
// application object goes away are dropped with the rest of that thread's queue.
inline QObject* postedCallRunner(QCoreApplication* app) {
    static QObject* const runner = [app] {
        QObject* o = new PostedCallRunner;
        o->moveToThread(app->thread());
        return o;
    }();
    return runner;
}

}  // namespace detail

// Queues fn for the GUI thread's event loop; false (fn dropped) when there is no application.
inline bool postCallToGui(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return false;
    auto* event = new detail::PostedCall(std::move(fn));
    handoffRelease(event);
    QCoreApplication::postEvent(detail::postedCallRunner(app), event);
    return true;
}

}  // namespace base
