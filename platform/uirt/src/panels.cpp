// Panel calls: show, hide, discard, attributes, callbacks, tab pages, screenshots.
#include <QCoreApplication>
#include <QWidget>

#include <functional>
#include <vector>

#include "gui_thread.h"
#include "panels_internal.h"
#include "widget_queue.h"

namespace uirt {
namespace {

// Runs change under the registry lock, then lets the GUI thread apply what it queued.
template <typename Change>
int withPanel(int panel, const char* call, Change change) {
    // change runs with the lock held, so it may only edit the model and queue widget work;
    // applyQueued runs after release. A missing panel was already warned about by findPanel and
    // returns before applyQueued. A negative result from change is warned about here.
    if (!runtimeReady()) return UIE_NOT_INITIALIZED;
    int result = 0;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        Panel* p = findPanel(panel, call);
        if (p == nullptr) return UIE_BAD_PANEL_HANDLE;
        result = change(*p);
    }
    applyQueued();
    if (result < 0) fail(call, panel, -1, result);
    return result;
}

// The tab control's page record of a page panel; lock held.
TabPage* pageOf(const Panel& page) {
    // Looks up the page's record by its index in the owning tab control's pages. It returns null
    // when that control is gone or the index falls outside the list; for example, pageIndex 2 with
    // only two pages.
    Ctrl* tab = findCtrlQuiet(page.ownerPanel, page.ownerTab);
    if (tab == nullptr || page.pageIndex < 0 ||
        page.pageIndex >= static_cast<int>(tab->state.pages.size())) {
        return nullptr;
    }
    return &tab->state.pages[static_cast<std::size_t>(page.pageIndex)];
}

// Removes a panel, its tab pages and its child panels from the registry; lock held.
void eraseTree(int handle, std::vector<QPointer<QWidget>>& windows) {
    Panel* p = findPanelQuiet(handle);
    if (p == nullptr) return;
    // Child handles are collected before any recursion, because erasing from the map while
    // iterating over it would invalidate the loop. Children are erased depth-first, so their
    // widgets come before the parent's widget in windows.
    std::vector<int> children;
    for (auto& [h, other] : registry().panels) {
        if (other->parent == handle) children.push_back(h);
    }
    for (int child : children) eraseTree(child, windows);
    // Page panels are erased by handle without recursing, since their widgets are children of the
    // panel widget and go with it.
    for (int page : p->pagePanels) registry().panels.erase(page);
    windows.push_back(p->widget);
    registry().panels.erase(handle);
}

}  // namespace

void discardAllPanels() {
    std::vector<QPointer<QWidget>> windows;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        for (auto& [h, p] : registry().panels) {
            // Only panels that are not tab pages contribute widgets, since a page widget is
            // deleted along with its tab control's window.
            if (p->ownerPanel == 0) windows.push_back(p->widget);
        }
        registry().panels.clear();
    }
    auto destroy = [windows] {
        for (const QPointer<QWidget>& w : windows)
            delete w.data();  // QPointer: children already gone
    };
    // On the GUI thread the widgets are deleted at once; from another thread the deletion is
    // posted to the GUI thread. The registry is already empty in both cases.
    if (onGuiThread()) {
        destroy();
    } else {
        postToGui(destroy);
    }
}

}  // namespace uirt

using namespace uirt;

int DisplayPanel(int panel) {
    return withPanel(panel, "DisplayPanel", [&](Panel& p) {
        if (p.ownerPanel != 0) return 0;  // a tab page shows with its tab control
        p.visible = true;
        queuePanelSync(p.handle);
        return 0;
    });
}

int HidePanel(int panel) {
    return withPanel(panel, "HidePanel", [&](Panel& p) {
        if (p.ownerPanel != 0) return 0;
        p.visible = false;
        queuePanelSync(p.handle);
        return 0;
    });
}

// Tab pages are rejected. The registry entries go immediately, so any later call with these
// handles fails, while the windows are hidden and released through deleteLater in queued work.
int DiscardPanel(int panel) {
    return withPanel(panel, "DiscardPanel", [&](Panel& p) {
        if (p.ownerPanel != 0)
            return static_cast<int>(UIE_BAD_ARGUMENT);  // pages go with their panel
        std::vector<QPointer<QWidget>> windows;
        eraseTree(p.handle, windows);
        // Later: the panel's own callback may be running this very call.
        queueOp([windows] {
            for (const QPointer<QWidget>& w : windows) {
                if (w) {
                    w->hide();
                    w->deleteLater();
                }
            }
        });
        return 0;
    });
}

int InstallPanelCallback(int panel, PanelCallbackPtr callback, void* callbackData) {
    return withPanel(panel, "InstallPanelCallback", [&](Panel& p) {
        p.callback = callback;
        p.callbackData = callbackData;
        return 0;
    });
}

int InstallCtrlCallback(int panel, int control, CtrlCallbackPtr callback, void* callbackData) {
    return withPanel(panel, "InstallCtrlCallback", [&](Panel& p) {
        auto it = p.ctrls.find(control);
        if (it == p.ctrls.end()) return static_cast<int>(UIE_BAD_CONTROL_ID);
        it->second->callback = callback;
        it->second->callbackData = callbackData;
        return 0;
    });
}

int InstallMenuCallback(int panel, int menuItem, MenuCallbackPtr callback, void* callbackData) {
    return withPanel(panel, "InstallMenuCallback", [&](Panel& p) {
        auto it = p.menuItems.find(menuItem);
        if (it == p.menuItems.end()) return static_cast<int>(UIE_BAD_CONTROL_ID);
        it->second.callback = callback;
        it->second.callbackData = callbackData;
        return 0;
    });
}

// For a tab page, only visible and dimmed apply. They are stored in the tab control's TabPage and
// shown by resyncing that control, so position and size give UIE_BAD_ATTRIBUTE. For any other
// panel, the field is set and a panel sync is queued.
int SetPanelAttribute(int panel, int attribute, int value) {
    return withPanel(panel, "SetPanelAttribute", [&](Panel& p) {
        if (p.ownerPanel != 0) {
            TabPage* page = pageOf(p);
            if (page == nullptr) return static_cast<int>(UIE_BAD_PANEL_HANDLE);
            if (attribute == ATTR_VISIBLE) {
                page->visible = value != 0;
            } else if (attribute == ATTR_DIMMED) {
                page->dimmed = value != 0;
            } else {
                return static_cast<int>(UIE_BAD_ATTRIBUTE);
            }
            queueCtrlSync(p.ownerPanel, p.ownerTab);
            return 0;
        }
        switch (attribute) {
        case ATTR_VISIBLE: p.visible = value != 0; break;
        case ATTR_DIMMED: p.dimmed = value != 0; break;
        case ATTR_LEFT: p.left = value; break;
        case ATTR_TOP: p.top = value; break;
        case ATTR_WIDTH: p.width = value; break;
        case ATTR_HEIGHT: p.height = value; break;
        default: return static_cast<int>(UIE_BAD_ATTRIBUTE);
        }
        queuePanelSync(p.handle);
        return 0;
    });
}

// Title and label text both write p.title. For a tab page, the tab label is updated too, and the
// tab control is resynced even when the page record is not found.
int SetPanelAttribute(int panel, int attribute, const char* value) {
    if (value == nullptr) return UIE_BAD_ARGUMENT;
    return withPanel(panel, "SetPanelAttribute", [&](Panel& p) {
        if (attribute != ATTR_TITLE && attribute != ATTR_LABEL_TEXT)
            return static_cast<int>(UIE_BAD_ATTRIBUTE);
        p.title = value;
        if (p.ownerPanel != 0) {
            if (TabPage* page = pageOf(p)) page->label = value;
            queueCtrlSync(p.ownerPanel, p.ownerTab);
        } else {
            queuePanelSync(p.handle);
        }
        return 0;
    });
}

// For a tab page, visible and dimmed come from its TabPage when one is found, and otherwise from
// the panel fields. Position and size are the stored model values, -1 until they are set, except
// for width and height taken from the form when the panel was loaded.
int GetPanelAttribute(int panel, int attribute, int* value) {
    if (value == nullptr) return UIE_BAD_ARGUMENT;
    return withPanel(panel, "GetPanelAttribute", [&](Panel& p) {
        const TabPage* page = p.ownerPanel != 0 ? pageOf(p) : nullptr;
        switch (attribute) {
        case ATTR_VISIBLE: *value = page ? page->visible : p.visible; break;
        case ATTR_DIMMED: *value = page ? page->dimmed : p.dimmed; break;
        case ATTR_LEFT: *value = p.left; break;
        case ATTR_TOP: *value = p.top; break;
        case ATTR_WIDTH: *value = p.width; break;
        case ATTR_HEIGHT: *value = p.height; break;
        default: return static_cast<int>(UIE_BAD_ATTRIBUTE);
        }
        return 0;
    });
}

// Both attributes return p.title.
int GetPanelAttribute(int panel, int attribute, std::string* value) {
    if (value == nullptr) return UIE_BAD_ARGUMENT;
    return withPanel(panel, "GetPanelAttribute", [&](Panel& p) {
        if (attribute != ATTR_TITLE && attribute != ATTR_LABEL_TEXT)
            return static_cast<int>(UIE_BAD_ATTRIBUTE);
        *value = p.title;
        return 0;
    });
}

// Only the widget pointer is copied under the lock. The QPointer turns null if the panel is
// discarded before the GUI thread gets to it.
int SavePanelImage(int panel, const char* pngPath) {
    if (pngPath == nullptr) return UIE_BAD_ARGUMENT;
    if (!runtimeReady()) return UIE_NOT_INITIALIZED;
    QPointer<QWidget> widget;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        Panel* p = findPanel(panel, "SavePanelImage");
        if (p == nullptr) return UIE_BAD_PANEL_HANDLE;
        widget = p->widget;
    }
    int result = UIE_NOT_INITIALIZED;
    callOnGui([&] {
        // Queued changes are applied first, so the picture shows the current model.
        applyQueued();
        if (!widget) {
            result = UIE_BAD_PANEL_HANDLE;
            return;
        }
        // A hidden panel is laid out off screen for the picture, then hidden again.
        const bool wasHidden = !widget->isVisible();
        if (wasHidden && widget->isWindow()) {
            widget->setAttribute(Qt::WA_DontShowOnScreen, true);
            widget->show();
        }
        // Lets pending layout and paint events run before the grab.
        QCoreApplication::processEvents();
        const bool saved = widget->grab().save(QString::fromUtf8(pngPath), "PNG");
        // Only a window that was shown off screen for the picture is hidden again. A save failure
        // is reported as UIE_BAD_ARGUMENT.
        if (wasHidden && widget->isWindow()) {
            widget->hide();
            widget->setAttribute(Qt::WA_DontShowOnScreen, false);
        }
        result = saved ? 0 : UIE_BAD_ARGUMENT;
    });
    return result;
}
