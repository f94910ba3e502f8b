// The pattern of every control call: look the control up and change or read its model under
// the registry lock, queue what the widget must follow, then let the GUI thread apply it.
#ifndef UIRT_CTRL_ACCESS_H
#define UIRT_CTRL_ACCESS_H

#include "gui_thread.h"
#include "model.h"
#include "widget_queue.h"

namespace uirt {

// change(Ctrl&) returns 0 or a negative UIE_* code (reported with the call's name).
template <typename Change>
int withCtrl(int panel, int control, const char* call, Change change) {
    if (!runtimeReady()) return UIE_NOT_INITIALIZED;
    int result = 0;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        Ctrl* ctrl = findCtrl(panel, control, call);
        if (ctrl == nullptr)
            return findPanelQuiet(panel) == nullptr ? UIE_BAD_PANEL_HANDLE : UIE_BAD_CONTROL_ID;
        result = change(*ctrl);
    }
    applyQueued();
    if (result < 0) fail(call, panel, control, result);
    return result;
}

inline bool isKind(const Ctrl& c, std::initializer_list<Kind> kinds) {
    for (Kind k : kinds) {
        if (c.state.kind == k) return true;
    }
    return false;
}

}  // namespace uirt

#endif  // UIRT_CTRL_ACCESS_H
