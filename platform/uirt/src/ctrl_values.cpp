// Control values and indexes. Code never fires callbacks: only the model and the widget change.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ctrl_access.h"
#include "list_items.h"

using namespace uirt;

namespace {

// Clamps, then rounds integer controls. With limits 0 to 10, 12.7 gives 10 and 3.5 gives 4.
// setLimit rounds integer limits, so the rounded value stays inside them.
double clampToLimits(const CtrlState& s, double v) {
    v = std::clamp(v, s.minValue, s.maxValue);
    return s.dataType == VAL_INTEGER ? std::round(v) : v;
}

// A number into a control; the common path of the int and double setters.
int setNumber(Ctrl& c, double v) {
    // LED, toggle and tick box controls store 0 or 1 (5 gives 1). Ring and list box controls
    // select the first item whose value matches. Numbers compare across int and double, so 2.0
    // selects an item stored as 2.
    switch (c.state.kind) {
    case Kind::Numeric: c.state.number = clampToLimits(c.state, v); break;
    case Kind::Led:
    case Kind::Toggle:
    case Kind::TickBox: c.state.number = v != 0.0 ? 1 : 0; break;
    case Kind::Ring:
    case Kind::ListBox: {
        const int index = findItemByValue(c.state, ItemValue{v});
        // An unmatched value leaves the selection unchanged.
        if (index < 0) return UIE_ITEM_NOT_FOUND;
        c.state.index = index;
        break;
    }
    default: return UIE_TYPE_MISMATCH;
    }
    queueCtrlSync(c.panel, c.id);
    return 0;
}

// Returns null when there is no selection (-1) or the index is past the item list.
const ListItem* selectedItem(const CtrlState& s) {
    if (s.index < 0 || s.index >= static_cast<int>(s.items.size())) return nullptr;
    return &s.items[static_cast<std::size_t>(s.index)];
}

// Ring and list box controls report the selected item's numeric value. A string item gives
// UIE_TYPE_MISMATCH, and no selection gives UIE_INDEX_OUT_OF_RANGE.
int getNumber(const Ctrl& c, double* out) {
    switch (c.state.kind) {
    case Kind::Numeric:
    case Kind::Led:
    case Kind::Toggle:
    case Kind::TickBox: *out = c.state.number; return 0;
    case Kind::Ring:
    case Kind::ListBox: {
        const ListItem* item = selectedItem(c.state);
        if (item == nullptr) return UIE_INDEX_OUT_OF_RANGE;
        if (const int* i = std::get_if<int>(&item->value)) {
            *out = *i;
            return 0;
        }
        if (const double* d = std::get_if<double>(&item->value)) {
            *out = *d;
            return 0;
        }
        return UIE_TYPE_MISMATCH;
    }
    default: return UIE_TYPE_MISMATCH;
    }
}

// Ring and list box controls report the selected item's text. Only string items qualify.
int getText(const Ctrl& c, std::string* out) {
    switch (c.state.kind) {
    case Kind::String:
    case Kind::TextMsg: *out = c.state.text; return 0;
    case Kind::Ring:
    case Kind::ListBox: {
        const ListItem* item = selectedItem(c.state);
        if (item == nullptr) return UIE_INDEX_OUT_OF_RANGE;
        if (const std::string* s = std::get_if<std::string>(&item->value)) {
            *out = *s;
            return 0;
        }
        return UIE_TYPE_MISMATCH;
    }
    default: return UIE_TYPE_MISMATCH;
    }
}

}  // namespace

int SetCtrlVal(int panel, int control, int value) {
    return withCtrl(panel, control, "SetCtrlVal", [&](Ctrl& c) {
        // Matches with an int value. The numeric comparison also finds an item stored as 3.0 for
        // 3. Other kinds widen to double through setNumber.
        if (isKind(c, {Kind::Ring, Kind::ListBox})) {
            const int index = findItemByValue(c.state, ItemValue{value});
            if (index < 0) return static_cast<int>(UIE_ITEM_NOT_FOUND);
            c.state.index = index;
            queueCtrlSync(c.panel, c.id);
            return 0;
        }
        return setNumber(c, value);
    });
}

int SetCtrlVal(int panel, int control, double value) {
    return withCtrl(panel, control, "SetCtrlVal", [&](Ctrl& c) { return setNumber(c, value); });
}

// String values never match numeric items, so "3" does not select an item stored as 3. Numeric
// kinds give UIE_TYPE_MISMATCH.
int SetCtrlVal(int panel, int control, const char* value) {
    if (value == nullptr) return UIE_BAD_ARGUMENT;
    return withCtrl(panel, control, "SetCtrlVal", [&](Ctrl& c) {
        if (isKind(c, {Kind::String, Kind::TextMsg})) {
            c.state.text = value;
        } else if (isKind(c, {Kind::Ring, Kind::ListBox})) {
            const int index = findItemByValue(c.state, ItemValue{std::string(value)});
            if (index < 0) return static_cast<int>(UIE_ITEM_NOT_FOUND);
            c.state.index = index;
        } else {
            return static_cast<int>(UIE_TYPE_MISMATCH);
        }
        queueCtrlSync(c.panel, c.id);
        return 0;
    });
}

int GetCtrlVal(int panel, int control, int* value) {
    if (value == nullptr) return UIE_BAD_ARGUMENT;
    return withCtrl(panel, control, "GetCtrlVal", [&](Ctrl& c) {
        double v = 0.0;
        const int e = getNumber(c, &v);
        if (e == 0)
            *value = static_cast<int>(std::lround(std::clamp(v, -2147483648.0, 2147483647.0)));
        return e;
    });
}

int GetCtrlVal(int panel, int control, double* value) {
    if (value == nullptr) return UIE_BAD_ARGUMENT;
    return withCtrl(panel, control, "GetCtrlVal", [&](Ctrl& c) { return getNumber(c, value); });
}

int GetCtrlVal(int panel, int control, std::string* value) {
    if (value == nullptr) return UIE_BAD_ARGUMENT;
    return withCtrl(panel, control, "GetCtrlVal", [&](Ctrl& c) { return getText(c, value); });
}

// Copies at most size-1 bytes and always terminates the buffer. "hello" with size 4 gives "hel"
// and still returns 0. On error the buffer holds an empty string.
int GetCtrlValText(int panel, int control, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return UIE_BAD_ARGUMENT;
    std::string text;
    const int e = GetCtrlVal(panel, control, &text);
    if (e < 0) {
        buffer[0] = '\0';
        return e;
    }
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return 0;
}

// Tab controls select a page, ring and list box controls an item. The range is 0 to size-1, so an
// empty control is always out of range and -1 cannot be set here.
int SetCtrlIndex(int panel, int control, int index) {
    return withCtrl(panel, control, "SetCtrlIndex", [&](Ctrl& c) {
        if (c.state.kind == Kind::Tab) {
            if (index < 0 || index >= static_cast<int>(c.state.pages.size()))
                return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
            c.state.index = index;
        } else if (isKind(c, {Kind::Ring, Kind::ListBox})) {
            if (index < 0 || index >= static_cast<int>(c.state.items.size()))
                return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
            c.state.index = index;
        } else {
            return static_cast<int>(UIE_BAD_ATTRIBUTE);
        }
        queueCtrlSync(c.panel, c.id);
        return 0;
    });
}

// May report -1 when a list box has no selection or is empty.
int GetCtrlIndex(int panel, int control, int* index) {
    if (index == nullptr) return UIE_BAD_ARGUMENT;
    return withCtrl(panel, control, "GetCtrlIndex", [&](Ctrl& c) {
        if (!isKind(c, {Kind::Ring, Kind::ListBox, Kind::Tab}))
            return static_cast<int>(UIE_BAD_ATTRIBUTE);
        *index = c.state.index;
        return 0;
    });
}
