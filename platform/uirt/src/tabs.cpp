// Tab controls: pages are panels; the active page changes without a callback from code.
#include "ctrl_access.h"

using namespace uirt;

namespace {

// Returns 0 when the control is a tab control and the index lies in [0, pages.size()), or else the
// error code, so callers can write `if (int e = checkTab(...)) return e;`. With 3 pages, index 3
// or -1 gives UIE_INDEX_OUT_OF_RANGE.
int checkTab(const Ctrl& c, int pageIndex) {
    if (c.state.kind != Kind::Tab) return UIE_BAD_ATTRIBUTE;
    if (pageIndex < 0 || pageIndex >= static_cast<int>(c.state.pages.size()))
        return UIE_INDEX_OUT_OF_RANGE;
    return 0;
}

}  // namespace

// The output pointer is checked before the control is looked up, so a null pointer fails with
// UIE_BAD_ARGUMENT even for an unknown control.
int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int* pagePanel) {
    if (pagePanel == nullptr) return UIE_BAD_ARGUMENT;
    return withCtrl(panel, tabControl, "GetPanelHandleFromTabPage", [&](Ctrl& c) {
        if (int e = checkTab(c, pageIndex)) return e;
        *pagePanel = c.state.pages[static_cast<std::size_t>(pageIndex)].panel;
        return 0;
    });
}

int GetActiveTabPage(int panel, int tabControl, int* pageIndex) {
    if (pageIndex == nullptr) return UIE_BAD_ARGUMENT;
    return withCtrl(panel, tabControl, "GetActiveTabPage", [&](Ctrl& c) {
        // The cast gives every return in the lambda the same type, which return-type deduction
        // needs. The same holds in the other lambdas below.
        if (c.state.kind != Kind::Tab) return static_cast<int>(UIE_BAD_ATTRIBUTE);
        *pageIndex = c.state.index;
        return 0;
    });
}

// Only the stored state changes here. The widget follows through the queued sync.
int SetActiveTabPage(int panel, int tabControl, int pageIndex) {
    return withCtrl(panel, tabControl, "SetActiveTabPage", [&](Ctrl& c) {
        if (int e = checkTab(c, pageIndex)) return e;
        // A hidden page is rejected with the same code as an index past the end. A dimmed page is
        // still accepted.
        if (!c.state.pages[static_cast<std::size_t>(pageIndex)].visible)
            return static_cast<int>(UIE_INDEX_OUT_OF_RANGE);
        // The index is stored before the sync is queued, so the sync reads the new page.
        c.state.index = pageIndex;
        queueCtrlSync(c.panel, c.id);
        return 0;
    });
}

int GetNumTabPages(int panel, int tabControl, int* count) {
    if (count == nullptr) return UIE_BAD_ARGUMENT;
    return withCtrl(panel, tabControl, "GetNumTabPages", [&](Ctrl& c) {
        if (c.state.kind != Kind::Tab) return static_cast<int>(UIE_BAD_ATTRIBUTE);
        *count = static_cast<int>(c.state.pages.size());
        return 0;
    });
}

// Any nonzero value counts as true, so 5 sets the page visible the same way 1 does. An unknown
// attribute returns before any sync is queued.
int SetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, int value) {
    return withCtrl(panel, tabControl, "SetTabPageAttribute", [&](Ctrl& c) {
        if (int e = checkTab(c, pageIndex)) return e;
        TabPage& page = c.state.pages[static_cast<std::size_t>(pageIndex)];
        if (attribute == ATTR_VISIBLE) {
            page.visible = value != 0;
        } else if (attribute == ATTR_DIMMED) {
            page.dimmed = value != 0;
        } else {
            return static_cast<int>(UIE_BAD_ATTRIBUTE);
        }
        queueCtrlSync(c.panel, c.id);
        return 0;
    });
}

// This string overload accepts only the label text. Visible and dimmed go through the int
// overload.
int SetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute,
                        const char* value) {
    if (value == nullptr) return UIE_BAD_ARGUMENT;
    return withCtrl(panel, tabControl, "SetTabPageAttribute", [&](Ctrl& c) {
        if (int e = checkTab(c, pageIndex)) return e;
        if (attribute != ATTR_LABEL_TEXT) return static_cast<int>(UIE_BAD_ATTRIBUTE);
        c.state.pages[static_cast<std::size_t>(pageIndex)].label = value;
        queueCtrlSync(c.panel, c.id);
        return 0;
    });
}

// Visible and dimmed come back as 0 or 1. The label can't be read through this int overload.
int GetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, int* value) {
    if (value == nullptr) return UIE_BAD_ARGUMENT;
    return withCtrl(panel, tabControl, "GetTabPageAttribute", [&](Ctrl& c) {
        if (int e = checkTab(c, pageIndex)) return e;
        const TabPage& page = c.state.pages[static_cast<std::size_t>(pageIndex)];
        if (attribute == ATTR_VISIBLE) {
            *value = page.visible;
        } else if (attribute == ATTR_DIMMED) {
            *value = page.dimmed;
        } else {
            return static_cast<int>(UIE_BAD_ATTRIBUTE);
        }
        return 0;
    });
}
