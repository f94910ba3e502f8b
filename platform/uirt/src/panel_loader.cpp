// Building a panel from its .ui form and id table: widgets, control kinds, first model state.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QUiLoader>

#include <memory>
#include <set>
#include <vector>

#include "close_request.h"
#include "gui_thread.h"
#include "panels_internal.h"
#include "pictures.h"
#include "runtime_state.h"
#include "widget_queue.h"
#include "widget_sync.h"

namespace uirt {
namespace {

// A uirtKind dynamic property set in the form takes precedence over the widget class and is
// compared lowercased, so "LED" also matches. The class checks run in order: check boxes and radio
// buttons come before QPushButton, and QPushButton comes before the generic QAbstractButton. A
// checkable push button therefore becomes a toggle, any other button becomes a command button, and
// an unrecognised widget becomes a decoration.
Kind kindOf(QWidget* w) {
    const QString tag = w->property("uirtKind").toString().toLower();
    if (tag == QLatin1String("led")) return Kind::Led;
    if (tag == QLatin1String("toggle")) return Kind::Toggle;
    if (tag == QLatin1String("string")) return Kind::String;
    if (tag == QLatin1String("decoration")) return Kind::Decoration;
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) return Kind::TickBox;
    if (auto* push = qobject_cast<QPushButton*>(w))
        return push->isCheckable() ? Kind::Toggle : Kind::Button;
    if (qobject_cast<QAbstractButton*>(w)) return Kind::Button;
    if (qobject_cast<QLineEdit*>(w)) return Kind::String;
    if (qobject_cast<QLabel*>(w)) return Kind::TextMsg;
    if (qobject_cast<QSpinBox*>(w) || qobject_cast<QDoubleSpinBox*>(w)) return Kind::Numeric;
    if (qobject_cast<QComboBox*>(w)) return Kind::Ring;
    if (qobject_cast<QListWidget*>(w)) return Kind::ListBox;
    if (qobject_cast<QTableWidget*>(w)) return Kind::Table;
    if (qobject_cast<QTabWidget*>(w)) return Kind::Tab;
    return Kind::Decoration;
}

// Scans every QLabel under the root for each control and returns the first one whose buddy is w.
QLabel* buddyOf(QWidget* root, QWidget* w) {
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->buddy() == w) return label;
    }
    return nullptr;
}

// Every column starts with a default format except for the table's mode, and each cell copies its
// column's format. A cell with an icon becomes a picture cell, stored through storePicture at the
// icon's first listed size, or at 16x16 when it lists none. An item without an icon contributes
// its text. A grid position with no item stays an empty string cell.
void readTable(QTableWidget* t, TableModel& table, int mode) {
    table.columns.assign(static_cast<std::size_t>(t->columnCount()), Column{});
    for (Column& c : table.columns) c.format.mode = mode;
    table.rows.clear();
    for (int r = 0; r < t->rowCount(); ++r) {
        std::vector<Cell> row;
        for (int c = 0; c < t->columnCount(); ++c) {
            Cell cell;
            cell.format = table.columns[static_cast<std::size_t>(c)].format;
            if (QTableWidgetItem* item = t->item(r, c)) {
                if (!item->icon().isNull()) {
                    const QSize size = item->icon().availableSizes().value(0, QSize(16, 16));
                    cell.format.type = VAL_CELL_PICTURE;
                    cell.picture = storePicture(item->icon().pixmap(size).toImage());
                } else {
                    cell.text = toStdString(item->text());
                }
            }
            row.push_back(cell);
        }
        table.rows.push_back(std::move(row));
    }
}

// The model starts as the form draws the control.
void readInitialState(Ctrl& ctrl, QWidget* root) {
    // The steps run in order: kind and visibility first, then the control label, then the value
    // fields for the widget's class, and finally the LED and spin box adjustments.
    QWidget* w = ctrl.widget;
    CtrlState& s = ctrl.state;
    s.kind = kindOf(w);
    s.visible = !w->isHidden();
    s.dimmed = !w->isEnabled();
    ctrl.labelWidget = buddyOf(root, w);
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        s.hasLabel = true;
        s.label = toStdString(button->text());
        s.number = button->isChecked() ? 1 : 0;
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        s.hasLabel = true;
        s.label = toStdString(box->title());
    }
    // A buddy label overrides the text of a button or group box as the control label.
    if (ctrl.labelWidget) {
        s.hasLabel = true;
        s.label = toStdString(ctrl.labelWidget->text());
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        s.text = toStdString(edit->text());
        s.mode = edit->isReadOnly() ? VAL_INDICATOR : VAL_HOT;
        s.dataType = VAL_STRING;
    } else if (auto* label = qobject_cast<QLabel*>(w); label && s.kind != Kind::Led) {
        s.text = toStdString(label->text());
        s.mode = VAL_INDICATOR;
        s.dataType = VAL_STRING;
    } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        s.dataType = VAL_INTEGER;
        s.number = spin->value();
        s.minValue = spin->minimum();
        s.maxValue = spin->maximum();
        s.increment = spin->singleStep();
        s.mode = spin->isReadOnly() ? VAL_INDICATOR : VAL_HOT;
    } else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(w)) {
        s.dataType = VAL_DOUBLE;
        s.number = dspin->value();
        s.precision = dspin->decimals();
        s.minValue = dspin->minimum();
        s.maxValue = dspin->maximum();
        s.increment = dspin->singleStep();
        s.mode = dspin->isReadOnly() ? VAL_INDICATOR : VAL_HOT;
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // Ring and list items get their position as an integer value (0, 1, 2, ...). index is
        // whatever Qt reports, which is -1 when nothing is selected.
        for (int i = 0; i < combo->count(); ++i)
            s.items.push_back({toStdString(combo->itemText(i)), i});
        s.index = combo->currentIndex();
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
        for (int i = 0; i < list->count(); ++i)
            s.items.push_back({toStdString(list->item(i)->text()), i});
        s.index = list->currentRow();
    } else if (auto* table = qobject_cast<QTableWidget*>(w)) {
        s.mode =
            table->editTriggers() == QAbstractItemView::NoEditTriggers ? VAL_INDICATOR : VAL_HOT;
        readTable(table, ctrl.table, s.mode);
    } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        s.index = tabs->currentIndex();
    }
    // LEDs ignore the mouse and never take focus, so the user cannot change them.
    if (s.kind == Kind::Led) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        w->setFocusPolicy(Qt::NoFocus);
    }
    // With keyboard tracking off, a spin box emits its value change only when editing finishes,
    // not on each keystroke.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) spin->setKeyboardTracking(false);
}

// Collects the panel and its tab page panels in a local vector, and none of them reaches the
// registry until loadPanelOnGui moves them in. Only the handle counter is touched under the lock.
// panels[0] is the loaded panel itself. error keeps the code of the failure that stopped the
// build.
struct Builder {
    int parentPanel;
    const UirPanel& def;
    QWidget* root = nullptr;
    std::vector<std::unique_ptr<Panel>> panels;  // [0] is the panel itself
    std::set<std::string> pagesUsed;
    int error = 0;

    // The counter is shared with other threads, so it is read and incremented under the registry
    // lock. Handles taken by a build that later fails are not reused.
    int nextHandle() {
        std::lock_guard<std::mutex> lock(registry().mutex);
        return registry().nextHandle++;
    }

    // Each object name is searched recursively inside scope, so a page's controls are found only
    // within that page's widget. The first missing name stops the whole build with
    // UIE_OBJECT_NOT_FOUND. A tab control fills its pages through addPages before the control is
    // stored in the panel.
    bool addControls(Panel& panel, QWidget* scope, const std::vector<UirCtrl>& controls) {
        for (const UirCtrl& c : controls) {
            QWidget* w = scope->findChild<QWidget*>(QString::fromUtf8(c.objectName));
            if (w == nullptr) {
                qWarning("uirt: LoadPanel(%s, %d): no object \"%s\" in %s",
                         def.resourceName.c_str(), def.id, c.objectName, def.uiFile.c_str());
                error = UIE_OBJECT_NOT_FOUND;
                return false;
            }
            auto ctrl = std::make_unique<Ctrl>();
            ctrl->panel = panel.handle;
            ctrl->id = c.id;
            ctrl->objectName = c.objectName;
            ctrl->widget = w;
            ctrl->callback = c.callback;
            readInitialState(*ctrl, root);
            w->setProperty(kPanelProperty, panel.handle);
            w->setProperty(kControlProperty, c.id);
            if (ctrl->state.kind == Kind::Tab && !addPages(*ctrl, qobject_cast<QTabWidget*>(w)))
                return false;
            panel.ctrls[c.id] = std::move(ctrl);
        }
        return true;
    }

    // Each tab page becomes its own Panel with a fresh handle, recording the owning panel, the tab
    // control id and the page index. The tab control's pages list gets a matching TabPage, with
    // visible and dimmed taken from the tab bar. Every page handle is listed on panels.front(),
    // the loaded panel, even when the tab sits on another page.
    bool addPages(Ctrl& tabCtrl, QTabWidget* tabs) {
        for (int i = 0; i < tabs->count(); ++i) {
            QWidget* pageWidget = tabs->widget(i);
            auto page = std::make_unique<Panel>();
            page->handle = nextHandle();
            page->widget = pageWidget;
            page->ownerPanel = tabCtrl.panel;
            page->ownerTab = tabCtrl.id;
            page->pageIndex = i;
            page->title = toStdString(tabs->tabText(i));
            pageWidget->setProperty(kPanelProperty, page->handle);
            tabCtrl.state.pages.push_back(
                {page->handle, page->title, tabs->isTabVisible(i), !tabs->isTabEnabled(i)});
            panels.front()->pagePanels.push_back(page->handle);
            // The reference is taken before the move: the unique_ptr moves into the vector but the
            // Panel stays at the same address, so pageRef remains valid as the vector grows.
            Panel& pageRef = *page;
            panels.push_back(std::move(page));
            // Page entries are matched by object name against the page widget. If two entries
            // share a name, both apply: the later callback wins and both control lists are added.
            for (const UirPage& pd : def.pages) {
                if (pageWidget->objectName() != QString::fromUtf8(pd.pageObjectName)) continue;
                pagesUsed.insert(pd.pageObjectName);
                pageRef.callback = pd.callback;
                if (!addControls(pageRef, pageWidget, pd.controls)) return false;
            }
        }
        return true;
    }

    // Each action is searched for anywhere under the root. The slot captures only the handle and
    // the item id, and looks the panel up again under the lock on every trigger, so a discarded
    // panel or a removed item makes it do nothing. The callback and its data are copied under the
    // lock and called after release. The action's own handle is passed as the last argument as
    // well.
    bool addMenuItems(Panel& panel) {
        for (const UirMenuItem& m : def.menuItems) {
            QAction* action = root->findChild<QAction*>(QString::fromUtf8(m.actionObjectName));
            if (action == nullptr) {
                qWarning("uirt: LoadPanel(%s, %d): no action \"%s\"", def.resourceName.c_str(),
                         def.id, m.actionObjectName);
                error = UIE_OBJECT_NOT_FOUND;
                return false;
            }
            MenuItem item;
            item.id = m.id;
            item.action = action;
            item.callback = m.callback;
            panel.menuItems[m.id] = item;
            const int handle = panel.handle;
            const int id = m.id;
            QObject::connect(action, &QAction::triggered, action, [handle, id] {
                MenuCallbackPtr cb = nullptr;
                void* data = nullptr;
                {
                    std::lock_guard<std::mutex> lock(registry().mutex);
                    Panel* p = findPanelQuiet(handle);
                    if (p == nullptr || p->menuItems.count(id) == 0) return;
                    cb = p->menuItems[id].callback;
                    data = p->menuItems[id].callbackData;
                }
                const GuiBusy busy;
                if (cb != nullptr) cb(handle, id, data, handle);
            });
        }
        return true;
    }

    // The form is loaded without a parent. The main panel goes into panels first, so that addPages
    // can append page handles to panels.front(). After the controls and menu items, every page
    // entry of the definition must have matched a tab page, and each unmatched entry is warned
    // about. The result is either the new handle, which starts at 1, or the error code, and the
    // caller tells them apart by sign.
    int build() {
        QFile file(QString::fromStdString(def.uiFile));
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning("uirt: LoadPanel(%s, %d): cannot open %s", def.resourceName.c_str(), def.id,
                     def.uiFile.c_str());
            return UIE_UI_RESOURCE_BAD;
        }
        QUiLoader loader;
        root = loader.load(&file, nullptr);
        if (root == nullptr) {
            qWarning("uirt: LoadPanel(%s, %d): %s: %s", def.resourceName.c_str(), def.id,
                     def.uiFile.c_str(), qPrintable(loader.errorString()));
            return UIE_UI_RESOURCE_BAD;
        }
        auto panel = std::make_unique<Panel>();
        panel->handle = nextHandle();
        panel->parent = parentPanel;
        panel->widget = root;
        panel->callback = def.callback;
        panel->title = toStdString(root->windowTitle());
        panel->width = root->width();
        panel->height = root->height();
        root->setProperty(kPanelProperty, panel->handle);
        Panel& ref = *panel;
        panels.push_back(std::move(panel));
        bool ok = addControls(ref, root, def.controls) && addMenuItems(ref);
        if (ok && pagesUsed.size() != def.pages.size()) {
            for (const UirPage& pd : def.pages) {
                if (pagesUsed.count(pd.pageObjectName) == 0) {
                    qWarning(
                        "uirt: LoadPanel(%s, %d): \"%s\" is not a page of a tab control in the "
                        "table",
                        def.resourceName.c_str(), def.id, pd.pageObjectName);
                }
            }
            error = UIE_OBJECT_NOT_FOUND;
            ok = false;
        }
        if (!ok) {
            // Deleting the root also deletes its children, including the tab page widgets. The
            // Panel records are dropped with the Builder, since none of them reached the registry.
            delete root;
            return error;
        }
        return ref.handle;
    }
};

}  // namespace

// Runs on the GUI thread. The parent is looked up under the lock only for that read. The build
// itself calls Qt, so it runs without the lock. All the built panels are then moved in under one
// lock, so that other threads see the whole tree or none of it.
int loadPanelOnGui(int parentPanel, const UirPanel& definition) {
    QWidget* parentWidget = nullptr;
    if (parentPanel != 0) {
        std::lock_guard<std::mutex> lock(registry().mutex);
        Panel* parent = findPanel(parentPanel, "LoadPanel");
        if (parent == nullptr) return UIE_BAD_PANEL_HANDLE;
        parentWidget = parent->widget;
    }
    Builder builder{parentPanel, definition, nullptr, {}, {}, 0};
    const int handle = builder.build();
    if (handle < 0) return handle;
    QWidget* root = builder.root;
    root->hide();
    if (parentWidget != nullptr)
        root->setParent(parentWidget, Qt::Window);  // owned window: closes with its parent
    installEventFilterOnce();
    struct Wiring {
        int panel;
        int id;
        QWidget* widget;
        Kind kind;
    };
    // The widget pointers and kinds are copied out under the lock, so that wireUserInput and
    // syncCtrlFromModel, which call Qt, can run after it is released.
    std::vector<Wiring> wiring;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        for (auto& p : builder.panels) {
            for (auto& [id, ctrl] : p->ctrls)
                wiring.push_back({p->handle, id, ctrl->widget, ctrl->state.kind});
            // Moving each panel out leaves the builder's entries null, and they are not used after
            // this point.
            registry().panels[p->handle] = std::move(p);
        }
    }
    for (const Wiring& w : wiring) {
        wireUserInput(w.panel, w.id, w.widget, w.kind);
        syncCtrlFromModel(w.panel,
                          w.id);  // LED colours, indicator modes: the form's look, made consistent
    }
    return handle;
}

}  // namespace uirt

// findDefinition returns a copy, so the GUI-thread work does not hold the definitions lock. result
// stays UIE_NOT_INITIALIZED if the lambda does not set it.
int LoadPanel(int parentPanel, const char* resourceName, int panelId) {
    using namespace uirt;
    if (!runtimeReady()) return UIE_NOT_INITIALIZED;
    if (resourceName == nullptr) return UIE_BAD_ARGUMENT;
    std::optional<UirPanel> def = findDefinition(resourceName, panelId);
    if (!def) {
        qWarning("uirt: LoadPanel(%s, %d): %s", resourceName, panelId,
                 GetUILErrorString(UIE_PANEL_NOT_REGISTERED));
        return UIE_PANEL_NOT_REGISTERED;
    }
    int result = UIE_NOT_INITIALIZED;
    callOnGui([&] { result = loadPanelOnGui(parentPanel, *def); });
    return result;
}
