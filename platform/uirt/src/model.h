// The thread-safe model behind every panel and control. Workers read it without waiting for
// the GUI thread; the GUI thread brings the widgets in line with it (see widget_sync.h).
#ifndef UIRT_MODEL_H
#define UIRT_MODEL_H

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "uirt/uirt.h"

class QLabel;

namespace uirt {

enum class Kind {
    Led,
    String,
    TextMsg,
    Numeric,
    Button,
    Toggle,
    TickBox,
    Ring,
    ListBox,
    Table,
    Tab,
    Decoration,
};
const char* kindName(Kind kind);

using ItemValue = std::variant<int, double, std::string>;

struct ListItem {
    std::string label;
    ItemValue value;
};

struct CellFormat {
    int type = VAL_CELL_STRING;
    int precision = 2;
    int mode = VAL_HOT;
    int textColor = VAL_TRANSPARENT;
    int bgColor = VAL_TRANSPARENT;
    std::string font;
    int pointSize = 0;
    bool bold = false;
};

struct Cell {
    CellFormat format;
    std::string text;     // string cell
    double number = 0.0;  // numeric cell
    int picture = 0;      // picture cell
    bool dimmed = false;
};

struct Column {
    CellFormat format;
    int width = -1;
};

struct TableModel {
    std::vector<Column> columns;
    std::vector<std::vector<Cell>> rows;  // rows[row][column], 0-based
    Point active{0, 0};                   // 1-based, 0 = none
};

struct TabPage {
    int panel = 0;  // handle of the page panel
    std::string label;
    bool visible = true;
    bool dimmed = false;
};

// Everything a control shows; copied whole (minus the table) for a widget sync.
struct CtrlState {
    Kind kind = Kind::Decoration;
    int dataType = VAL_INTEGER;  // numeric and ring item values
    double number = 0.0;         // numeric, tick, toggle, LED
    std::string text;            // string, text message
    int index = -1;              // ring, list, tab
    std::vector<ListItem> items;
    std::vector<TabPage> pages;
    bool dimmed = false;
    bool visible = true;
    bool hasLabel = false;
    std::string label;
    int textColor = VAL_TRANSPARENT;
    int bgColor = VAL_TRANSPARENT;
    int labelColor = VAL_TRANSPARENT;
    int onColor = VAL_GREEN;
    int offColor = VAL_DK_GRAY;
    int precision = 0;
    double minValue = -1e300;
    double maxValue = 1e300;
    double increment = 1.0;
    int mode = VAL_HOT;
    std::string font;
    int pointSize = 0;
    bool bold = false;
    int left = -1, top = -1, width = -1, height = -1;  // -1: as the form lays it out
};

struct Ctrl {
    int panel = 0;
    int id = 0;
    std::string objectName;
    QPointer<QWidget> widget;
    QPointer<QLabel> labelWidget;  // buddy label, when there is one
    CtrlCallbackPtr callback = nullptr;
    void* callbackData = nullptr;
    CtrlState state;
    TableModel table;
};

struct MenuItem {
    int id = 0;
    QPointer<QObject> action;
    MenuCallbackPtr callback = nullptr;
    void* callbackData = nullptr;
};

struct Panel {
    int handle = 0;
    int parent = 0;
    QPointer<QWidget> widget;
    PanelCallbackPtr callback = nullptr;
    void* callbackData = nullptr;
    std::map<int, std::unique_ptr<Ctrl>> ctrls;
    std::map<int, MenuItem> menuItems;
    std::vector<int> pagePanels;  // handles of all tab page panels inside (for discard)
    // Tab page panels: the tab control that owns the page.
    int ownerPanel = 0;
    int ownerTab = 0;
    int pageIndex = -1;
    std::string title;
    bool visible = false;
    bool dimmed = false;
    int left = -1, top = -1, width = -1, height = -1;
};

// All panels, under one lock. Nothing in here calls Qt or a callback while holding it.
struct Registry {
    std::mutex mutex;
    std::map<int, std::unique_ptr<Panel>> panels;
    int nextHandle = 1;
};
Registry& registry();

// Lookups; the caller holds registry().mutex. Null (and a warning naming `call`) when absent.
Panel* findPanel(int panel, const char* call);
Ctrl* findCtrl(int panel, int control, const char* call);
Ctrl* findCtrlQuiet(int panel, int control);
Panel* findPanelQuiet(int panel);

// Prints one "uirt: call(panel p, control c): text" warning and returns code.
int fail(const char* call, int panel, int control, int code);

std::string toStdString(const QString& text);
QString toQString(const std::string& text);

}  // namespace uirt

#endif  // UIRT_MODEL_H
