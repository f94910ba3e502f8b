// Delivering events to callbacks: operator commits, keys, close boxes, tab changes.
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include "base/tsan_handoff.h"
#include "close_request.h"
#include "panels_internal.h"

namespace uirt {
namespace {

// Sees every key press and close event of the application: keys on panels go to callbacks
// before the widget gets them; a panel's close box becomes EVENT_CLOSE and never closes it.
class PanelEventFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter sees the events a worker posted (postToGui) before their receiver does.
        base::handoffAcquire(event);
        if (event->type() == QEvent::Close) return onClose(watched, event);
        if (event->type() == QEvent::KeyPress)
            return onKey(watched, static_cast<QKeyEvent*>(event));
        // Every real key press is preceded by a shortcut check and followed by a release: the
        // next press is a new key even when it reuses the previous press's address.
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyRelease) {
            lastEvent_ = nullptr;
            lastReceiver_ = nullptr;
        }
        return false;
    }

private:
    bool onClose(QObject* watched, QEvent* event) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w == nullptr || !w->isWindow()) return false;
        bool ok = false;
        const int panel = w->property(kPanelProperty).toInt(&ok);
        if (!ok || panel <= 0) return false;
        event->ignore();
        // The main panel's close is the program's: delivered once nothing else runs.
        if (!mainPanelCloseBox(panel)) dispatchPanelEvent(panel, EVENT_CLOSE, 0, 0);
        return true;
    }

    bool onKey(QObject* watched, QKeyEvent* event) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w == nullptr) return false;
        // An ignored key travels up to the parents; report it once, to the first receiver.
        if (event == lastEvent_ && lastReceiver_ && w != lastReceiver_ &&
            w->isAncestorOf(lastReceiver_)) {
            return false;
        }
        lastEvent_ = event;
        lastReceiver_ = w;
        int panel = 0;
        int control = 0;
        for (QWidget* p = w; p != nullptr; p = p->parentWidget()) {
            bool ok = false;
            if (control == 0) {
                const int c = p->property(kControlProperty).toInt(&ok);
                if (ok) {
                    control = c;
                    panel = p->property(kPanelProperty).toInt();
                    break;
                }
            }
            const int h = p->property(kPanelProperty).toInt(&ok);
            if (ok && h > 0) {
                panel = h;
                break;
            }
        }
        if (panel <= 0) return false;
        const int code = keyCodeOf(*event);
        if (code == 0) return false;
        return dispatchKey(panel, control, code);
    }

    const QEvent* lastEvent_ = nullptr;
    QPointer<QWidget> lastReceiver_;
};

}  // namespace

void installEventFilterOnce() {
    static QPointer<PanelEventFilter> filter;
    if (filter) return;
    filter = new PanelEventFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

int keyCodeOf(const QKeyEvent& event) {
    int code = 0;
    const int key = event.key();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: code = VAL_ENTER_VKEY; break;
    case Qt::Key_Escape: code = VAL_ESC_VKEY; break;
    case Qt::Key_Backspace: code = VAL_BACKSPACE_VKEY; break;
    case Qt::Key_Tab: code = VAL_TAB_VKEY; break;
    case Qt::Key_Up: code = VAL_UP_ARROW_VKEY; break;
    case Qt::Key_Down: code = VAL_DOWN_ARROW_VKEY; break;
    case Qt::Key_Left: code = VAL_LEFT_ARROW_VKEY; break;
    case Qt::Key_Right: code = VAL_RIGHT_ARROW_VKEY; break;
    case Qt::Key_Insert: code = VAL_INSERT_VKEY; break;
    case Qt::Key_Delete: code = VAL_DELETE_VKEY; break;
    default:
        if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
            code = VAL_F1_VKEY + (key - Qt::Key_F1) * 0x100;
        } else {
            const QString text = event.text();
            // Only Latin-1 characters fit beside the virtual key codes.
            if (text.size() == 1 && text.at(0).unicode() >= 0x20 && text.at(0).unicode() < 0x100) {
                code = text.at(0).unicode();
            }
        }
    }
    if (code == 0) return 0;
    if ((code & VAL_VKEY_MASK) != 0 && (event.modifiers() & Qt::ShiftModifier))
        code |= VAL_SHIFT_MODIFIER;
    if (event.modifiers() & Qt::ControlModifier) code |= VAL_MENUKEY_MODIFIER;
    return code;
}

int dispatchCtrlEvent(int panel, int control, int event, int eventData1, int eventData2) {
    CtrlCallbackPtr cb = nullptr;
    void* data = nullptr;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        Ctrl* ctrl = findCtrlQuiet(panel, control);
        if (ctrl == nullptr) return 0;
        cb = ctrl->callback;
        data = ctrl->callbackData;
    }
    const GuiBusy busy;
    return cb != nullptr ? cb(panel, control, event, data, eventData1, eventData2) : 0;
}

int dispatchPanelEvent(int panel, int event, int eventData1, int eventData2) {
    PanelCallbackPtr cb = nullptr;
    void* data = nullptr;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        Panel* p = findPanelQuiet(panel);
        if (p == nullptr) return 0;
        cb = p->callback;
        data = p->callbackData;
    }
    const GuiBusy busy;
    return cb != nullptr ? cb(panel, event, data, eventData1, eventData2) : 0;
}

bool dispatchKey(int panel, int control, int keyCode) {
    if (control != 0 && dispatchCtrlEvent(panel, control, EVENT_KEYPRESS, keyCode, 0) != 0)
        return true;
    for (int p = panel; p > 0;) {
        if (dispatchPanelEvent(p, EVENT_KEYPRESS, keyCode, 0) != 0) return true;
        std::lock_guard<std::mutex> lock(registry().mutex);
        Panel* current = findPanelQuiet(p);
        p = current != nullptr ? current->ownerPanel : 0;
    }
    return false;
}

}  // namespace uirt
