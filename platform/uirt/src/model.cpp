/*
 * Implements the lookups, warnings and text conversions declared beside the model. The registry is
 * one heap object that is created on first use and never freed. The quiet finders walk its panel
 * map and then a panel's control map, and return null when either is absent. findPanel and
 * findCtrl make the same lookups but also warn through fail with the matching error code. fail
 * only logs and hands the code back, so a caller can return its result directly.
 * GetUILErrorString, outside the namespace, maps each error code to text and falls back to
 * "unknown error".
 */
#include "model.h"

#include <QDebug>
#include <QString>

namespace uirt {

const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::Led: return "LED";
    case Kind::String: return "string";
    case Kind::TextMsg: return "text message";
    case Kind::Numeric: return "numeric";
    case Kind::Button: return "command button";
    case Kind::Toggle: return "toggle switch";
    case Kind::TickBox: return "tick box";
    case Kind::Ring: return "ring";
    case Kind::ListBox: return "list box";
    case Kind::Table: return "table";
    case Kind::Tab: return "tab control";
    case Kind::Decoration: return "decoration";
    }
    return "?";
}

Registry& registry() {
    // The object is never deleted, so the returned reference stays valid for the whole process;
    // the cost is that its mutex and maps are leaked at exit.
    static Registry* r = new Registry;  // workers may still read it during static destruction
    return *r;
}

Panel* findPanelQuiet(int panel) {
    auto& panels = registry().panels;
    auto it = panels.find(panel);
    return it == panels.end() ? nullptr : it->second.get();
}

Ctrl* findCtrlQuiet(int panel, int control) {
    Panel* p = findPanelQuiet(panel);
    if (p == nullptr) return nullptr;
    auto it = p->ctrls.find(control);
    return it == p->ctrls.end() ? nullptr : it->second.get();
}

Panel* findPanel(int panel, const char* call) {
    Panel* p = findPanelQuiet(panel);
    if (p == nullptr) fail(call, panel, -1, UIE_BAD_PANEL_HANDLE);
    return p;
}

// The panel lookup is repeated here rather than calling findPanel, so that a missing panel is
// reported with the control id as well; a panel that exists but lacks the control gives
// UIE_BAD_CONTROL_ID.
Ctrl* findCtrl(int panel, int control, const char* call) {
    Panel* p = findPanelQuiet(panel);
    if (p == nullptr) {
        fail(call, panel, control, UIE_BAD_PANEL_HANDLE);
        return nullptr;
    }
    auto it = p->ctrls.find(control);
    if (it == p->ctrls.end()) {
        fail(call, panel, control, UIE_BAD_CONTROL_ID);
        return nullptr;
    }
    return it->second.get();
}

int fail(const char* call, int panel, int control, int code) {
    // A negative control marks a panel-level error, as findPanel passes -1, so the control part is
    // left out of the message.
    if (control >= 0) {
        qWarning("uirt: %s(panel %d, control %d): %s", call, panel, control,
                 GetUILErrorString(code));
    } else {
        qWarning("uirt: %s(panel %d): %s", call, panel, GetUILErrorString(code));
    }
    return code;
}

// Both directions go through UTF-8. toQString passes the explicit length, so bytes after an
// embedded NUL are kept.
std::string toStdString(const QString& text) { return text.toUtf8().toStdString(); }
QString toQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace uirt

const char* GetUILErrorString(int code) {
    switch (code) {
    case UIE_NO_ERROR: return "no error";
    case UIE_NOT_INITIALIZED: return "the UI run-time is not initialised";
    case UIE_BAD_PANEL_HANDLE: return "no panel with this handle";
    case UIE_BAD_CONTROL_ID: return "no control with this id on the panel";
    case UIE_BAD_ATTRIBUTE: return "attribute not valid for this control";
    case UIE_TYPE_MISMATCH: return "value of the wrong type for this control or cell";
    case UIE_INDEX_OUT_OF_RANGE: return "index out of range";
    case UIE_PANEL_NOT_REGISTERED: return "panel not registered for this resource";
    case UIE_UI_RESOURCE_BAD: return "panel form missing or unreadable";
    case UIE_OBJECT_NOT_FOUND: return "an object named in the panel table is not in the form";
    case UIE_BAD_ARGUMENT: return "bad argument";
    case UIE_ITEM_NOT_FOUND: return "no item with this value";
    case UIE_DUPLICATE_REGISTRATION: return "panel or control registered twice";
    case UIE_TOO_MANY_THREADS: return "thread pool limit reached";
    case UIE_INVALID_FUNCTION_ID: return "unknown thread pool function id";
    case UIE_TIMEOUT: return "time-out";
    default: return "unknown error";
    }
}
