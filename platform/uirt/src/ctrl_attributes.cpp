// Control attributes: state, look, limits and focus.
#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "ctrl_access.h"
#include "panels_internal.h"

using namespace uirt;

namespace {

// Accepts VAL_TRANSPARENT or a 24-bit colour from 0 to 0xFFFFFF. For example, 0x1000000 is
// rejected.
bool validColor(int v) { return v == VAL_TRANSPARENT || (v >= 0 && v <= 0xFFFFFF); }

// Only Numeric controls have limits. Non-finite values are refused before anything changes. A new
// min may not pass the current max, and the reverse, so the pair stays ordered: with max 10, min
// 12 fails and leaves the state as it was.
int setLimit(Ctrl& c, int attribute, double v) {
    if (c.state.kind != Kind::Numeric) return UIE_BAD_ATTRIBUTE;
    if (!std::isfinite(v)) return UIE_BAD_ARGUMENT;
    CtrlState& s = c.state;
    // Rounding comes before the ordering check. On an integer control with max 10, a min of 9.6
    // becomes 10 and is accepted.
    if (s.dataType == VAL_INTEGER) v = std::round(v);
    switch (attribute) {
    case ATTR_MIN_VALUE:
        if (v > s.maxValue) return UIE_BAD_ARGUMENT;
        s.minValue = v;
        break;
    case ATTR_MAX_VALUE:
        if (v < s.minValue) return UIE_BAD_ARGUMENT;
        s.maxValue = v;
        break;
    case ATTR_INCR_VALUE:
        // Rejects zero and negative increments. NaN was already refused above.
        if (!(v > 0)) return UIE_BAD_ARGUMENT;
        s.increment = v;
        break;
    default: return UIE_BAD_ATTRIBUTE;
    }
    // Moving a limit past the current value drags the value along. For example, value 7 with the
    // max lowered to 5 becomes 5.
    s.number = std::clamp(s.number, s.minValue, s.maxValue);  // the value stays inside its limits
    // The widget is queued for a sync only on success, so a rejected limit leaves nothing queued.
    queueCtrlSync(c.panel, c.id);
    return 0;
}

// Each failing case returns before queueCtrlSync, so only an accepted change reaches the widget.
// Boolean attributes store any nonzero value as true.
int setIntAttribute(Ctrl& c, int attribute, int v) {
    CtrlState& s = c.state;
    switch (attribute) {
    case ATTR_DIMMED: s.dimmed = v != 0; break;
    case ATTR_VISIBLE: s.visible = v != 0; break;
    case ATTR_TEXT_COLOR:
    case ATTR_TEXT_BGCOLOR:
    case ATTR_LABEL_COLOR:
    case ATTR_ON_COLOR:
    case ATTR_OFF_COLOR: {
        if (!validColor(v)) return UIE_BAD_ARGUMENT;
        // Only these five cases reach here, so the last branch is ATTR_OFF_COLOR.
        int* target = attribute == ATTR_TEXT_COLOR     ? &s.textColor
                      : attribute == ATTR_TEXT_BGCOLOR ? &s.bgColor
                      : attribute == ATTR_LABEL_COLOR  ? &s.labelColor
                      : attribute == ATTR_ON_COLOR     ? &s.onColor
                                                       : &s.offColor;
        *target = v;
        break;
    }
    case ATTR_PRECISION:
        if (s.kind != Kind::Numeric) return UIE_BAD_ATTRIBUTE;
        // The 0 to 15 range is checked on every Numeric control. An integer control accepts a
        // valid precision and ignores it.
        if (v < 0 || v > 15) return UIE_BAD_ARGUMENT;
        if (s.dataType == VAL_DOUBLE) s.precision = v;
        break;
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE:
    // The int is widened to double so integer limits pass the same checks. It returns directly
    // because setLimit queues its own sync.
    case ATTR_INCR_VALUE: return setLimit(c, attribute, v);
    case ATTR_CTRL_MODE:
        if (v != VAL_HOT && v != VAL_INDICATOR) return UIE_BAD_ARGUMENT;
        s.mode = v;
        break;
    case ATTR_TEXT_POINT_SIZE:
        if (v < 0 || v > 200) return UIE_BAD_ARGUMENT;
        s.pointSize = v;
        break;
    case ATTR_TEXT_BOLD: s.bold = v != 0; break;
    case ATTR_LEFT: s.left = v; break;
    case ATTR_TOP: s.top = v; break;
    // Negative sizes are stored as 0. Left and top may be negative.
    case ATTR_WIDTH: s.width = std::max(0, v); break;
    case ATTR_HEIGHT: s.height = std::max(0, v); break;
    case ATTR_DATA_TYPE:
        // The widget class fixes the type; asking for the one it has is fine.
        return v == s.dataType ? 0 : static_cast<int>(UIE_BAD_ATTRIBUTE);
    default: return UIE_BAD_ATTRIBUTE;
    }
    queueCtrlSync(c.panel, c.id);
    return 0;
}

// Only reads, so nothing is queued. Boolean fields read as 0 or 1.
int getIntAttribute(const Ctrl& c, int attribute, int* out) {
    const CtrlState& s = c.state;
    switch (attribute) {
    case ATTR_DIMMED: *out = s.dimmed; break;
    case ATTR_VISIBLE: *out = s.visible; break;
    case ATTR_TEXT_COLOR: *out = s.textColor; break;
    case ATTR_TEXT_BGCOLOR: *out = s.bgColor; break;
    case ATTR_LABEL_COLOR: *out = s.labelColor; break;
    case ATTR_ON_COLOR: *out = s.onColor; break;
    case ATTR_OFF_COLOR: *out = s.offColor; break;
    case ATTR_PRECISION: *out = s.precision; break;
    // Clamped to the int range before the cast. For example, a max of 1e10 reads as 2147483647.
    case ATTR_MIN_VALUE:
        *out = static_cast<int>(std::clamp(s.minValue, -2147483648.0, 2147483647.0));
        break;
    case ATTR_MAX_VALUE:
        *out = static_cast<int>(std::clamp(s.maxValue, -2147483648.0, 2147483647.0));
        break;
    // Truncated toward zero, so an increment of 0.5 reads as 0. The double getter returns it
    // exactly.
    case ATTR_INCR_VALUE: *out = static_cast<int>(s.increment); break;
    case ATTR_CTRL_MODE: *out = s.mode; break;
    case ATTR_DATA_TYPE: *out = s.dataType; break;
    case ATTR_TEXT_POINT_SIZE: *out = s.pointSize; break;
    case ATTR_TEXT_BOLD: *out = s.bold; break;
    case ATTR_LEFT: *out = s.left; break;
    case ATTR_TOP: *out = s.top; break;
    case ATTR_WIDTH: *out = s.width; break;
    case ATTR_HEIGHT: *out = s.height; break;
    // Row and column counts come from the table data and exist only for Table controls.
    case ATTR_NUM_ROWS:
        if (s.kind != Kind::Table) return UIE_BAD_ATTRIBUTE;
        *out = static_cast<int>(c.table.rows.size());
        break;
    case ATTR_NUM_COLUMNS:
        if (s.kind != Kind::Table) return UIE_BAD_ATTRIBUTE;
        *out = static_cast<int>(c.table.columns.size());
        break;
    default: return UIE_BAD_ATTRIBUTE;
    }
    return 0;
}

}  // namespace

int SetCtrlAttribute(int panel, int control, int attribute, int value) {
    return withCtrl(panel, control, "SetCtrlAttribute",
                    [&](Ctrl& c) { return setIntAttribute(c, attribute, value); });
}

// Limits go to setLimit as the full double, so fractional limits survive. Every other attribute is
// truncated to int, so a point size of 12.9 sets 12.
int SetCtrlAttribute(int panel, int control, int attribute, double value) {
    return withCtrl(panel, control, "SetCtrlAttribute", [&](Ctrl& c) {
        if (attribute == ATTR_MIN_VALUE || attribute == ATTR_MAX_VALUE ||
            attribute == ATTR_INCR_VALUE) {
            return setLimit(c, attribute, value);
        }
        // Refuses NaN and infinities before converting to int.
        if (!std::isfinite(value)) return static_cast<int>(UIE_BAD_ARGUMENT);
        return setIntAttribute(c, attribute, static_cast<int>(value));
    });
}

int SetCtrlAttribute(int panel, int control, int attribute, const char* value) {
    // A null value returns before withCtrl, so it is neither checked for run-time readiness nor
    // reported through fail.
    if (value == nullptr) return UIE_BAD_ARGUMENT;
    return withCtrl(panel, control, "SetCtrlAttribute", [&](Ctrl& c) {
        if (attribute == ATTR_LABEL_TEXT) {
            c.state.label = value;
        } else if (attribute == ATTR_TEXT_FONT) {
            c.state.font = value;
        } else {
            return static_cast<int>(UIE_BAD_ATTRIBUTE);
        }
        queueCtrlSync(c.panel, c.id);
        return 0;
    });
}

int GetCtrlAttribute(int panel, int control, int attribute, int* value) {
    if (value == nullptr) return UIE_BAD_ARGUMENT;
    return withCtrl(panel, control, "GetCtrlAttribute",
                    [&](Ctrl& c) { return getIntAttribute(c, attribute, value); });
}

// Limits and the increment read exactly. Every other attribute comes from the int getter, widened.
int GetCtrlAttribute(int panel, int control, int attribute, double* value) {
    if (value == nullptr) return UIE_BAD_ARGUMENT;
    return withCtrl(panel, control, "GetCtrlAttribute", [&](Ctrl& c) {
        switch (attribute) {
        case ATTR_MIN_VALUE: *value = c.state.minValue; return 0;
        case ATTR_MAX_VALUE: *value = c.state.maxValue; return 0;
        case ATTR_INCR_VALUE: *value = c.state.increment; return 0;
        default: {
            int v = 0;
            const int e = getIntAttribute(c, attribute, &v);
            if (e == 0) *value = v;
            return e;
        }
        }
    });
}

int GetCtrlAttribute(int panel, int control, int attribute, std::string* value) {
    if (value == nullptr) return UIE_BAD_ARGUMENT;
    return withCtrl(panel, control, "GetCtrlAttribute", [&](Ctrl& c) {
        if (attribute == ATTR_LABEL_TEXT) {
            *value = c.state.label;
        } else if (attribute == ATTR_TEXT_FONT) {
            *value = c.state.font.empty() ? std::string(VAL_DIALOG_FONT) : c.state.font;
        } else {
            return static_cast<int>(UIE_BAD_ATTRIBUTE);
        }
        return 0;
    });
}

int SetActiveCtrl(int panel, int control) {
    return withCtrl(panel, control, "SetActiveCtrl", [&](Ctrl& c) {
        // Focus is not set under the registry lock. The QPointer makes the queued operation do
        // nothing if the widget is destroyed before the queue is applied.
        QPointer<QWidget> w = c.widget;
        queueOp([w] {
            if (w) w->setFocus(Qt::OtherFocusReason);
        });
        return 0;
    });
}

// Reads focus through callOnGui. result stays UIE_BAD_PANEL_HANDLE when the panel is not found or
// callOnGui does not run the function.
int GetActiveCtrl(int panel, int* control) {
    if (control == nullptr) return UIE_BAD_ARGUMENT;
    if (!runtimeReady()) return UIE_NOT_INITIALIZED;
    int result = UIE_BAD_PANEL_HANDLE;
    callOnGui([&] {
        // Applies pending operations first, so a queued SetActiveCtrl takes effect before focus is
        // read.
        applyQueued();
        std::lock_guard<std::mutex> lock(registry().mutex);
        Panel* p = findPanel(panel, "GetActiveCtrl");
        if (p == nullptr) return;
        *control = 0;
        result = 0;
        // A control counts when its widget holds focus or contains the focused widget. If several
        // match, the last one in iteration order wins. The result is 0 when none matches.
        QWidget* focus = p->widget ? p->widget->focusWidget() : nullptr;
        for (auto& [id, ctrl] : p->ctrls) {
            if (focus != nullptr && ctrl->widget &&
                (ctrl->widget == focus || ctrl->widget->isAncestorOf(focus))) {
                *control = id;
            }
        }
    });
    return result;
}
