// Ring and list box items: label plus value; the selection follows its item when others move.
#include "list_items.h"

#include <algorithm>

#include "ctrl_access.h"

namespace uirt {
namespace {

// Widens int or double items to double. String items give false.
bool asNumber(const ItemValue& v, double* out) {
    if (const int* i = std::get_if<int>(&v)) {
        *out = *i;
        return true;
    }
    if (const double* d = std::get_if<double>(&v)) {
        *out = *d;
        return true;
    }
    return false;
}

// Numbers compare by value whichever alternative holds them, so int 2 equals double 2.0. Strings
// compare exactly, and a number never equals a string.
bool sameValue(const ItemValue& a, const ItemValue& b) {
    double x = 0, y = 0;
    if (asNumber(a, &x) && asNumber(b, &y)) return x == y;
    const std::string* s = std::get_if<std::string>(&a);
    const std::string* t = std::get_if<std::string>(&b);
    return s != nullptr && t != nullptr && *s == *t;
}

int insertItem(int panel, int control, int index, const char* label, ItemValue value) {
    if (label == nullptr) return UIE_BAD_ARGUMENT;
    return withCtrl(panel, control, "InsertListItem", [&](Ctrl& c) {
        if (!isKind(c, {Kind::Ring, Kind::ListBox})) return static_cast<int>(UIE_BAD_ATTRIBUTE);
        auto& items = c.state.items;
        // -1 appends. An index equal to the size also appends, one past the last item.
        if (index == -1) index = static_cast<int>(items.size());
        if (index < 0 || index > static_cast<int>(items.size()))
            return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
        // Only the first item into an empty list decides the data type. Later inserts leave it as
        // it is.
        if (items.empty()) {
            c.state.dataType = std::holds_alternative<std::string>(value) ? VAL_STRING
                               : std::holds_alternative<double>(value)    ? VAL_DOUBLE
                                                                          : VAL_INTEGER;
        }
        items.insert(items.begin() + index, ListItem{label, std::move(value)});
        // With no selection, a ring selects item 0 and a list box stays unselected. Otherwise,
        // inserting at or before the selection shifts it: selection 2 with an insert at 1 becomes
        // 3, keeping the same item selected.
        if (c.state.index < 0) {
            if (c.state.kind == Kind::Ring) c.state.index = 0;  // a ring always shows an item
        } else if (index <= c.state.index) {
            ++c.state.index;
        }
        queueCtrlSync(c.panel, c.id);
        return 0;
    });
}

// Reads the item at index. A string target accepts only string items. A numeric target takes int
// or double items, and converting to int truncates, so 2.9 gives 2.
template <typename T>
int valueAt(int panel, int control, int index, T* out) {
    if (out == nullptr) return UIE_BAD_ARGUMENT;
    return withCtrl(panel, control, "GetValueFromIndex", [&](Ctrl& c) {
        if (!isKind(c, {Kind::Ring, Kind::ListBox})) return static_cast<int>(UIE_BAD_ATTRIBUTE);
        if (index < 0 || index >= static_cast<int>(c.state.items.size()))
            return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
        const ItemValue& v = c.state.items[static_cast<std::size_t>(index)].value;
        if constexpr (std::is_same_v<T, std::string>) {
            const std::string* s = std::get_if<std::string>(&v);
            if (s == nullptr) return static_cast<int>(UIE_TYPE_MISMATCH);
            *out = *s;
        } else {
            double d = 0;
            if (!asNumber(v, &d)) return static_cast<int>(UIE_TYPE_MISMATCH);
            *out = static_cast<T>(d);
        }
        return 0;
    });
}

}  // namespace

// Scans linearly and returns the first match, so among duplicate values the lowest index wins.
// Returns -1 when nothing matches.
int findItemByValue(const CtrlState& state, const ItemValue& value) {
    for (std::size_t i = 0; i < state.items.size(); ++i) {
        if (sameValue(state.items[i].value, value)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace uirt

using namespace uirt;

int InsertListItem(int panel, int control, int index, const char* label, int value) {
    return insertItem(panel, control, index, label, ItemValue{value});
}
int InsertListItem(int panel, int control, int index, const char* label, double value) {
    return insertItem(panel, control, index, label, ItemValue{value});
}
int InsertListItem(int panel, int control, int index, const char* label, const char* value) {
    if (value == nullptr) return UIE_BAD_ARGUMENT;
    return insertItem(panel, control, index, label, ItemValue{std::string(value)});
}

int DeleteListItem(int panel, int control, int index, int count) {
    return withCtrl(panel, control, "DeleteListItem", [&](Ctrl& c) {
        if (!isKind(c, {Kind::Ring, Kind::ListBox})) return static_cast<int>(UIE_BAD_ATTRIBUTE);
        auto& items = c.state.items;
        const int size = static_cast<int>(items.size());
        // count -1 means through the end. count 0, counts below -1 and an index outside the list
        // are rejected.
        if (index < 0 || index >= size || count == 0 || count < -1)
            return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
        // A count running past the end is cut off. With size 5, index 3 and count 10, end becomes
        // 5.
        const int end = count == -1 ? size : std::min(size, index + count);
        items.erase(items.begin() + index, items.begin() + end);
        int& sel = c.state.index;
        // A selection after the removed range moves back by the number removed: selection 6 with
        // items 2 to 4 removed becomes 3. A selection inside the range moves to index, or to the
        // new last item when the range reached the end. A selection before the range, or -1, is
        // unchanged.
        if (sel >= end) {
            sel -= end - index;
        } else if (sel >= index) {
            sel = std::min(index,
                           static_cast<int>(items.size()) - 1);  // the next item, or the last one
        }
        if (items.empty()) sel = -1;
        queueCtrlSync(c.panel, c.id);
        return 0;
    });
}

int ClearListCtrl(int panel, int control) {
    return withCtrl(panel, control, "ClearListCtrl", [&](Ctrl& c) {
        if (!isKind(c, {Kind::Ring, Kind::ListBox})) return static_cast<int>(UIE_BAD_ATTRIBUTE);
        // Keeps the data type. The next insert into the now empty list sets it again.
        c.state.items.clear();
        c.state.index = -1;
        queueCtrlSync(c.panel, c.id);
        return 0;
    });
}

int GetNumListItems(int panel, int control, int* count) {
    if (count == nullptr) return UIE_BAD_ARGUMENT;
    return withCtrl(panel, control, "GetNumListItems", [&](Ctrl& c) {
        if (!isKind(c, {Kind::Ring, Kind::ListBox})) return static_cast<int>(UIE_BAD_ATTRIBUTE);
        *count = static_cast<int>(c.state.items.size());
        return 0;
    });
}

int GetLabelFromIndex(int panel, int control, int index, std::string* label) {
    if (label == nullptr) return UIE_BAD_ARGUMENT;
    return withCtrl(panel, control, "GetLabelFromIndex", [&](Ctrl& c) {
        if (!isKind(c, {Kind::Ring, Kind::ListBox})) return static_cast<int>(UIE_BAD_ATTRIBUTE);
        if (index < 0 || index >= static_cast<int>(c.state.items.size()))
            return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
        *label = c.state.items[static_cast<std::size_t>(index)].label;
        return 0;
    });
}

int GetValueFromIndex(int panel, int control, int index, int* value) {
    return valueAt(panel, control, index, value);
}
int GetValueFromIndex(int panel, int control, int index, double* value) {
    return valueAt(panel, control, index, value);
}
int GetValueFromIndex(int panel, int control, int index, std::string* value) {
    return valueAt(panel, control, index, value);
}

// Looks up an int value. It also finds double items with the same numeric value, and returns the
// first match.
int GetIndexFromValue(int panel, int control, int* index, int value) {
    if (index == nullptr) return UIE_BAD_ARGUMENT;
    return withCtrl(panel, control, "GetIndexFromValue", [&](Ctrl& c) {
        if (!isKind(c, {Kind::Ring, Kind::ListBox})) return static_cast<int>(UIE_BAD_ATTRIBUTE);
        const int i = findItemByValue(c.state, ItemValue{value});
        if (i < 0) return static_cast<int>(UIE_ITEM_NOT_FOUND);
        *index = i;
        return 0;
    });
}

int ReplaceListItem(int panel, int control, int index, const char* label, int value) {
    if (label == nullptr) return UIE_BAD_ARGUMENT;
    return withCtrl(panel, control, "ReplaceListItem", [&](Ctrl& c) {
        if (!isKind(c, {Kind::Ring, Kind::ListBox})) return static_cast<int>(UIE_BAD_ATTRIBUTE);
        if (index < 0 || index >= static_cast<int>(c.state.items.size()))
            return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
        // The label and an int value replace the item in place. The selection index is untouched,
        // so a replaced selected item stays selected.
        c.state.items[static_cast<std::size_t>(index)] = ListItem{label, value};
        queueCtrlSync(c.panel, c.id);
        return 0;
    });
}
