// uirt — panel UI run-time for the procedural bench programs, on Qt 6 Widgets.
//
// Programs address panels and controls by integer handles and ids, get events in
// callbacks, show popups and run workers on a thread pool, all through plain free
// functions. Every function returns 0 (or a handle / count / answer) on success and a
// negative UIE_* code on failure; GetUILErrorString() names the code. A failing call also
// prints one "uirt: ..." warning line, so a wrong id shows up at once.
//
// ─── How a program declares a panel ───────────────────────────────────────────────────
//
// 1. Draw the panel in Qt Designer as a QWidget form (top-level widget = the panel window;
//    its windowTitle is the panel title). Give every control the program addresses an
//    objectName; object names are unique within one .ui file, so prefix the names on tab
//    pages (e.g. "MEAS_ENABLE" on the page "PAGE_MEAS"). Control kinds follow the widget class:
//
//      QCheckBox                         tick box (value 0/1)
//      QCheckBox  + uirtKind="toggle"    toggle switch (value 0/1); also a checkable QPushButton
//      QCheckBox  + uirtKind="led"       LED; the check box text is its label (not clickable)
//      QLabel/QFrame + uirtKind="led"    LED without a text of its own (a round lamp)
//      QPushButton                       command button (commit on click)
//      QLineEdit                         string; readOnly = indicator
//      QLabel     + uirtKind="string"    string indicator
//      QLabel                            text message (decoration with a text)
//      QSpinBox / QDoubleSpinBox         numeric, int / double; readOnly = indicator;
//                                        decimals = precision; minimum/maximum = limits
//      QComboBox                         ring (items with label and value)
//      QListWidget                       list box (items with label and value)
//      QTableWidget                      table (cells: string, numeric, picture)
//      QTabWidget                        tab control; every page is a panel of its own
//      QFrame, QGroupBox, QSplitter      decoration / splitter (visible, dimmed, label)
//
//    A control's label is the button / check box text, the group box title, or the text of
//    the QLabel whose buddy is the control (Designer: Edit Buddies); it follows the control's
//    visible and dimmed state.
//
// 2. Put the .ui files in a Qt resource (.qrc listed in the target's sources, AUTORCC on).
//
// 3. In ONE table per panel, map each control id to its object name and callback, and
//    register the table before LoadPanel (call a Register...() function from main; static
//    registration objects in a static library may be dropped by the linker):
//
//      // demo_panel.h — the ids the program uses (one enum per panel / tab page)
//      enum { DEMO_PANEL = 1 };
//      enum { DEMO_PANEL_ONLINE_LED = 2, DEMO_PANEL_RESET_SW = 5, DEMO_PANEL_TAB = 8 };
//      enum { MEAS_ENABLE = 2, MEAS_VALUE = 3 };
//
//      // demo_panel.cpp
//      int DemoPanelCallback(int panel, int event, void* data, int e1, int e2);
//      int DemoCtrlCallback(int panel, int control, int event, void* data, int e1, int e2);
//      void RegisterDemoPanels() {
//          RegisterPanel({"demo.uir", DEMO_PANEL, ":/uirt_demo/demo_panel.ui", DemoPanelCallback,
//              {   // id                     objectName      callback
//                  {DEMO_PANEL_ONLINE_LED,   "ONLINE_LED",   nullptr},
//                  {DEMO_PANEL_RESET_SW,     "RESET_SW",     DemoCtrlCallback},
//                  {DEMO_PANEL_TAB,          "TAB",          DemoCtrlCallback},
//              },
//              {   // tab pages: the page widget's objectName, then its own controls
//                  {"PAGE_MEAS", nullptr, {{MEAS_ENABLE, "MEAS_ENABLE", DemoCtrlCallback},
//                                          {MEAS_VALUE,  "MEAS_VALUE",  nullptr}}},
//              }});
//      }
//
//      // main
//      InitUIRuntime(argc, argv);
//      RegisterDemoPanels();
//      int panelHandle = LoadPanel(0, "demo.uir", DEMO_PANEL);   // < 0: missing or bad panel
//      int measTab;  GetPanelHandleFromTabPage(panelHandle, DEMO_PANEL_TAB, 0, &measTab);
//      SetCtrlVal(measTab, MEAS_ENABLE, 1);
//      SetMainPanel(panelHandle);   // its close is the program's (see "Closing the program")
//      DisplayPanel(panelHandle);
//      RunUserInterface();
//
//    LoadPanel fails (negative handle) when the panel is not registered, the .ui resource is
//    missing or unreadable, or an object name of the table is not found in the form.
//    A complete example: platform/uirt/examples/ (demo_panel.ui, demo_panel.h, demo_panel.cpp).
//
// ─── Rules ─────────────────────────────────────────────────────────────────────────────
//
// - Callbacks run on the GUI thread. Setting a value, an index or a tab page from code never
//   fires a callback; only the operator (or a test hook) does.
// - The window's close box never closes a panel: the panel callback gets EVENT_CLOSE and
//   decides (HidePanel, QuitUserInterface, ...).
// - Every control keeps a model of its state behind a lock. Get... calls read the model and
//   never wait for the GUI thread; Set... calls from a worker update the model at once and
//   carry the change to the widget in order (queued). Any thread may call any function.
// - Every wait on the GUI thread (Delay, CmtWaitForThreadPoolFunctionCompletion, a popup)
//   keeps processing events, so a worker blocked in a popup or a Set... never deadlocks it.
// - Popups block their caller, on any thread, until the operator answers, or until the
//   program's close is requested (see "Closing the program").
// - After InitUIRuntime, LC_NUMERIC is "C" and numerics show a decimal point in every locale.
#ifndef UIRT_UIRT_H
#define UIRT_UIRT_H

#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/deadline.h"

// ─── Callbacks ──────────────────────────────────────────────────────────────────────────
// A control callback's return value is ignored except for EVENT_KEYPRESS, where nonzero
// swallows the key (it goes no further: not to the panel callback, not to the widget).
using CtrlCallbackPtr = int (*)(int panel, int control, int event, void* callbackData,
                                int eventData1, int eventData2);
using PanelCallbackPtr = int (*)(int panel, int event, void* callbackData, int eventData1,
                                 int eventData2);
using MenuCallbackPtr = void (*)(int menuBar, int menuItem, void* callbackData, int panel);
using DeferredCallbackPtr = void (*)(void* callbackData);
using ThreadFunctionPtr = int (*)(void* functionData);

// ─── Events ─────────────────────────────────────────────────────────────────────────────
enum {
    EVENT_NONE = 0,
    EVENT_COMMIT = 1,    // operator changed the value / pressed the button.
                         // Table cell commit: eventData1 = row, eventData2 = column (1-based).
    EVENT_KEYPRESS = 7,  // eventData1 = key code (VAL_*_VKEY | modifiers, or a character)
    EVENT_CLOSE = 11,    // panel close box (panel callback only)
    EVENT_ACTIVE_TAB_CHANGE = 30,  // eventData1 = old page index, eventData2 = new page index
};

// Key codes in EVENT_KEYPRESS eventData1. Printable keys give their character code
// (< 0x100); modifiers are ORed in.
enum {
    VAL_BACKSPACE_VKEY = 0x0100,
    VAL_TAB_VKEY = 0x0200,
    VAL_ENTER_VKEY = 0x0500,  // Enter and Return
    VAL_ESC_VKEY = 0x0600,
    VAL_UP_ARROW_VKEY = 0x0700,
    VAL_DOWN_ARROW_VKEY = 0x0800,
    VAL_LEFT_ARROW_VKEY = 0x0900,
    VAL_RIGHT_ARROW_VKEY = 0x0A00,
    VAL_INSERT_VKEY = 0x0B00,
    VAL_DELETE_VKEY = 0x0C00,
    VAL_F1_VKEY = 0x1000,  // F1..F12 = VAL_F1_VKEY + (n - 1) * 0x100
    VAL_F2_VKEY = 0x1100,
    VAL_F3_VKEY = 0x1200,
    VAL_F4_VKEY = 0x1300,
    VAL_F5_VKEY = 0x1400,
    VAL_F6_VKEY = 0x1500,
    VAL_F7_VKEY = 0x1600,
    VAL_F8_VKEY = 0x1700,
    VAL_F9_VKEY = 0x1800,
    VAL_F10_VKEY = 0x1900,
    VAL_F11_VKEY = 0x1A00,
    VAL_F12_VKEY = 0x1B00,
    VAL_VKEY_MASK = 0xFF00,
    VAL_ASCII_KEY_MASK = 0x00FF,
    VAL_SHIFT_MODIFIER = 0x10000,
    VAL_MENUKEY_MODIFIER = 0x20000,  // Ctrl
};

// ─── Result codes ───────────────────────────────────────────────────────────────────────
enum {
    UIE_NO_ERROR = 0,
    UIE_NOT_INITIALIZED = -1,  // InitUIRuntime not called (or failed)
    UIE_BAD_PANEL_HANDLE = -2,
    UIE_BAD_CONTROL_ID = -3,
    UIE_BAD_ATTRIBUTE = -4,       // attribute not valid for this control kind
    UIE_TYPE_MISMATCH = -5,       // e.g. a string into an int numeric, a number into a picture cell
    UIE_INDEX_OUT_OF_RANGE = -6,  // list item, tab page, table row / column
    UIE_PANEL_NOT_REGISTERED = -7,  // no RegisterPanel for (resource name, panel id)
    UIE_UI_RESOURCE_BAD = -8,       // .ui resource missing or unreadable
    UIE_OBJECT_NOT_FOUND = -9,      // an object name of the id table is not in the form
    UIE_BAD_ARGUMENT = -10,         // null pointer, empty text where one is needed, ...
    UIE_ITEM_NOT_FOUND = -11,       // SetCtrlVal on a ring / list with a value no item has
    UIE_DUPLICATE_REGISTRATION = -12,
    UIE_TOO_MANY_THREADS = -13,        // thread pool limit reached
    UIE_INVALID_FUNCTION_ID = -14923,  // thread pool function id unknown or already released
    UIE_TIMEOUT = -14924,              // bounded wait expired
};
const char* GetUILErrorString(int code);

// ─── Colours (0xRRGGBB) ─────────────────────────────────────────────────────────────────
enum : int {
    VAL_BLACK = 0x000000,
    VAL_WHITE = 0xFFFFFF,
    VAL_RED = 0xFF0000,
    VAL_GREEN = 0x00FF00,
    VAL_BLUE = 0x0000FF,
    VAL_YELLOW = 0xFFFF00,
    VAL_CYAN = 0x00FFFF,
    VAL_MAGENTA = 0xFF00FF,
    VAL_DK_RED = 0x800000,
    VAL_DK_GREEN = 0x008000,
    VAL_DK_BLUE = 0x000080,
    VAL_DK_YELLOW = 0x808000,  // olive
    VAL_DK_CYAN = 0x008080,
    VAL_DK_MAGENTA = 0x800080,
    VAL_GRAY = 0x808080,
    VAL_DK_GRAY = 0x404040,
    VAL_LT_GRAY = 0xC0C0C0,
    VAL_OFFWHITE = 0xF0F0F0,
    VAL_PANEL_GRAY = 0xD4D0C8,
    VAL_TRANSPARENT = 0x1000000,  // no colour of its own (the style's default)
};
inline int MakeColor(int red, int green, int blue) {
    return ((red & 0xFF) << 16) | ((green & 0xFF) << 8) | (blue & 0xFF);
}

// ─── Attributes ─────────────────────────────────────────────────────────────────────────
// Value type in brackets; "panel" / "ctrl" / "cell" / "column" / "tab page" say where it
// applies. Colours are 0xRRGGBB or VAL_TRANSPARENT (= style default).
enum {
    ATTR_DIMMED = 1,       // int 0/1: ctrl, panel, tab page, cell (not editable)
    ATTR_VISIBLE,          // int 0/1: ctrl, panel, tab page (hides the page's tab)
    ATTR_LABEL_TEXT,       // text: ctrl label; tab page: the tab text
    ATTR_TEXT_COLOR,       // colour: ctrl text, cell text
    ATTR_TEXT_BGCOLOR,     // colour: ctrl background, cell background
    ATTR_LABEL_COLOR,      // colour: the label's text
    ATTR_ON_COLOR,         // colour: LED when on (default VAL_GREEN)
    ATTR_OFF_COLOR,        // colour: LED when off (default VAL_DK_GRAY)
    ATTR_PRECISION,        // int 0..15: double numeric, numeric cell / column
    ATTR_MIN_VALUE,        // int / double: numeric lower limit (values are clamped)
    ATTR_MAX_VALUE,        // int / double: numeric upper limit
    ATTR_INCR_VALUE,       // int / double: numeric arrow step
    ATTR_DATA_TYPE,        // int VAL_INTEGER / VAL_DOUBLE / VAL_STRING: numeric, ring (read only)
    ATTR_CTRL_MODE,        // int VAL_HOT / VAL_INDICATOR: ctrl (operator can change it or not)
    ATTR_CELL_MODE,        // int VAL_HOT / VAL_INDICATOR: cell, column
    ATTR_CELL_TYPE,        // int VAL_CELL_STRING / NUMERIC / PICTURE: cell, column (for new rows)
    ATTR_TEXT_FONT,        // text: VAL_EDITOR_FONT (monospaced), VAL_DIALOG_FONT or a family
    ATTR_TEXT_POINT_SIZE,  // int: ctrl, cell, column
    ATTR_TEXT_BOLD,        // int 0/1: ctrl, cell, column
    ATTR_COLUMN_WIDTH,     // int pixels: column
    ATTR_ROW_HEIGHT,       // int pixels: table row (SetTableRowAttribute)
    ATTR_TITLE,            // text: panel title
    ATTR_LEFT,             // int pixels: panel, ctrl
    ATTR_TOP,              // int pixels: panel, ctrl
    ATTR_WIDTH,            // int pixels: panel, ctrl
    ATTR_HEIGHT,           // int pixels: panel, ctrl
    ATTR_CALLBACK_DATA,    // (use InstallCtrlCallback / InstallPanelCallback)
    ATTR_NUM_ROWS,         // int, read only: table
    ATTR_NUM_COLUMNS,      // int, read only: table
    ATTR_TABLE_MODE,       // reserved
};

enum { VAL_INTEGER = 1, VAL_DOUBLE = 2, VAL_STRING = 3 };
enum { VAL_HOT = 1, VAL_INDICATOR = 2 };
enum {
    VAL_USE_MASTER_CELL_TYPE = 0,
    VAL_CELL_STRING = 1,
    VAL_CELL_NUMERIC = 2,
    VAL_CELL_PICTURE = 3
};
#define VAL_EDITOR_FONT "uirt-editor"  // fixed-width font for log tables and aligned columns
#define VAL_DIALOG_FONT "uirt-dialog"  // the style's normal font

// ─── Run-time, panels ───────────────────────────────────────────────────────────────────

// Creates the QApplication (or adopts the one that exists, as in tests), sets LC_NUMERIC to
// "C" and a dot-decimal number format for numerics. Returns 0, or UIE_NOT_INITIALIZED.
// argv must outlive the run-time (pass main's).
int InitUIRuntime(int argc, char* argv[]);
// Ends the run-time: discards all panels, waits (bounded, 5 s) for pool functions, deletes
// the QApplication if InitUIRuntime created it. Safe to call twice.
void CloseUIRuntime();

struct UirCtrl {
    int id;
    const char* objectName;
    CtrlCallbackPtr callback;  // may be nullptr
};
struct UirMenuItem {
    int id;
    const char* actionObjectName;  // a QAction of the form (QMainWindow form with a menu bar)
    MenuCallbackPtr callback;
};
struct UirPage {
    const char* pageObjectName;  // a page widget of a QTabWidget of the form
    PanelCallbackPtr callback;   // may be nullptr
    std::vector<UirCtrl> controls;
};
struct UirPanel {
    std::string resourceName;   // the name programs pass to LoadPanel, e.g. "demo.uir"
    int id;                     // panel id within that resource
    std::string uiFile;         // Qt resource path of the .ui form, e.g. ":/prog/main_panel.ui"
    PanelCallbackPtr callback;  // may be nullptr
    std::vector<UirCtrl> controls;
    std::vector<UirPage> pages;
    std::vector<UirMenuItem> menuItems;
};
// Adds a panel definition. UIE_DUPLICATE_REGISTRATION when (resourceName, id) exists, or
// UIE_BAD_ARGUMENT for a duplicate control id within one panel / page.
int RegisterPanel(const UirPanel& definition);

// Loads a registered panel as a top-level window (parent 0) or as a window owned by a parent
// panel (kept above it, discarded with it). Returns the handle (> 0) or a negative UIE_* code.
// Panels start hidden.
int LoadPanel(int parentPanel, const char* resourceName, int panelId);
int DisplayPanel(int panel);  // show and raise
int HidePanel(int panel);
int DiscardPanel(
    int panel);  // also discards its tab page panels; later calls get UIE_BAD_PANEL_HANDLE
int InstallPanelCallback(int panel, PanelCallbackPtr callback, void* callbackData);
int InstallCtrlCallback(int panel, int control, CtrlCallbackPtr callback, void* callbackData);
int InstallMenuCallback(int panel, int menuItem, MenuCallbackPtr callback, void* callbackData);

int SetPanelAttribute(int panel, int attribute, int value);
int SetPanelAttribute(int panel, int attribute, const char* value);
int GetPanelAttribute(int panel, int attribute, int* value);
int GetPanelAttribute(int panel, int attribute, std::string* value);

// Runs the event loop until QuitUserInterface; returns the code given there.
int RunUserInterface();
int QuitUserInterface(int returnCode);  // any thread

// ─── Control values ─────────────────────────────────────────────────────────────────────
// Numeric: int / double (converted, clamped to the limits). String, text message: text.
// Tick box, toggle, LED: 0 / nonzero. Ring, list box: selects the item with that value
// (UIE_ITEM_NOT_FOUND if none). Command buttons and decorations have no value.
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, const char* value);
inline int SetCtrlVal(int panel, int control, const std::string& value) {
    return SetCtrlVal(panel, control, value.c_str());
}
template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, int>, int> = 0>
int SetCtrlVal(int panel, int control, T value) {
    return SetCtrlVal(panel, control, static_cast<int>(value));
}
inline int SetCtrlVal(int panel, int control, float value) {
    return SetCtrlVal(panel, control, static_cast<double>(value));
}

// Ring / list box: the value of the selected item (UIE_INDEX_OUT_OF_RANGE when empty).
int GetCtrlVal(int panel, int control, int* value);
int GetCtrlVal(int panel, int control, double* value);
int GetCtrlVal(int panel, int control, std::string* value);
// Text into a caller buffer, always NUL-terminated, cut to size - 1 bytes.
int GetCtrlValText(int panel, int control, char* buffer, std::size_t size);
template <std::size_t N>
int GetCtrlVal(int panel, int control, char (&buffer)[N]) {
    return GetCtrlValText(panel, control, buffer, N);
}

// Ring, list box: selected index (-1 when empty); tab control: active page.
int SetCtrlIndex(int panel, int control, int index);
int GetCtrlIndex(int panel, int control, int* index);

int SetCtrlAttribute(int panel, int control, int attribute, int value);
int SetCtrlAttribute(int panel, int control, int attribute, double value);
int SetCtrlAttribute(int panel, int control, int attribute, const char* value);
int GetCtrlAttribute(int panel, int control, int attribute, int* value);
int GetCtrlAttribute(int panel, int control, int attribute, double* value);
int GetCtrlAttribute(int panel, int control, int attribute, std::string* value);

int SetActiveCtrl(int panel, int control);  // keyboard focus
// 0 when no registered control has the focus. Focus is the widgets' own state: a worker's
// call waits for the GUI thread.
int GetActiveCtrl(int panel, int* control);

// ─── Ring and list box items ────────────────────────────────────────────────────────────
// index -1 appends. The item value is int, double or text (a ring's values share one type,
// fixed by its first item). Inserting into an empty ring selects the new item.
int InsertListItem(int panel, int control, int index, const char* label, int value);
int InsertListItem(int panel, int control, int index, const char* label, double value);
int InsertListItem(int panel, int control, int index, const char* label, const char* value);
int DeleteListItem(int panel, int control, int index, int count);  // count -1: to the end
int ClearListCtrl(int panel, int control);
int GetNumListItems(int panel, int control, int* count);
int GetLabelFromIndex(int panel, int control, int index, std::string* label);
int GetValueFromIndex(int panel, int control, int index, int* value);
int GetValueFromIndex(int panel, int control, int index, double* value);
int GetValueFromIndex(int panel, int control, int index, std::string* value);
int GetIndexFromValue(int panel, int control, int* index, int value);
int ReplaceListItem(int panel, int control, int index, const char* label, int value);

// ─── Tables (cells are 1-based: x = column, y = row) ────────────────────────────────────
struct Point {
    int x;  // column
    int y;  // row
};
inline Point MakePoint(int column, int row) { return Point{column, row}; }

// Rows get their cell types from the column (ATTR_CELL_TYPE) unless cellType says otherwise.
// index -1 appends. count -1 deletes to the end.
int InsertTableRows(int panel, int control, int index, int count, int cellType);
int DeleteTableRows(int panel, int control, int index, int count);
int InsertTableColumns(int panel, int control, int index, int count, int cellType);
int DeleteTableColumns(int panel, int control, int index, int count);
int GetNumTableRows(int panel, int control, int* rows);
int GetNumTableColumns(int panel, int control, int* columns);

// String cell: text. Numeric cell: number shown with the cell's precision. A string into a
// numeric cell or a number into a string cell is UIE_TYPE_MISMATCH.
int SetTableCellVal(int panel, int control, Point cell, const char* value);
inline int SetTableCellVal(int panel, int control, Point cell, const std::string& value) {
    return SetTableCellVal(panel, control, cell, value.c_str());
}
int SetTableCellVal(int panel, int control, Point cell, double value);
int SetTableCellVal(int panel, int control, Point cell, int value);
int GetTableCellVal(int panel, int control, Point cell, std::string* value);
int GetTableCellVal(int panel, int control, Point cell, double* value);
int GetTableCellVal(int panel, int control, Point cell, int* value);
int GetTableCellValText(int panel, int control, Point cell, char* buffer, std::size_t size);
template <std::size_t N>
int GetTableCellVal(int panel, int control, Point cell, char (&buffer)[N]) {
    return GetTableCellValText(panel, control, cell, buffer, N);
}

// Picture cells hold a picture id of the picture store (0 = no picture). Setting a picture
// makes the cell a picture cell. Pictures drawn in Designer as a table item's icon are put
// into the store when the panel loads, so GetTableCellPicture reads them as ids.
int SetTableCellPicture(int panel, int control, Point cell, int pictureId);
int GetTableCellPicture(int panel, int control, Point cell, int* pictureId);

int SetTableCellAttribute(int panel, int control, Point cell, int attribute, int value);
int SetTableCellAttribute(int panel, int control, Point cell, int attribute, const char* value);
int GetTableCellAttribute(int panel, int control, Point cell, int attribute, int* value);
int SetTableColumnAttribute(int panel, int control, int column, int attribute, int value);
int SetTableColumnAttribute(int panel, int control, int column, int attribute, const char* value);
int SetTableRowAttribute(int panel, int control, int row, int attribute, int value);
int SetActiveTableCell(int panel, int control, Point cell);  // selects it and scrolls to it
int GetActiveTableCell(int panel, int control, Point* cell);

// ─── Picture store ──────────────────────────────────────────────────────────────────────
// Loads an image file or Qt resource (":/...") into the store; *pictureId > 0.
int LoadPicture(const char* path, int* pictureId);

// ─── Tab controls ───────────────────────────────────────────────────────────────────────
int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int* pagePanel);
int GetActiveTabPage(int panel, int tabControl, int* pageIndex);
int SetActiveTabPage(int panel, int tabControl, int pageIndex);  // no callback
int GetNumTabPages(int panel, int tabControl, int* count);
// ATTR_VISIBLE, ATTR_DIMMED, ATTR_LABEL_TEXT of one page.
int SetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, int value);
int SetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, const char* value);
int GetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, int* value);

// ─── Popups (any thread; the caller blocks until the operator answers) ──────────────────
int MessagePopup(const char* title, const char* message);  // 0
// Two buttons "Yes" / "No": 1 for yes, 0 for no (also Esc and the close box).
int ConfirmPopup(const char* title, const char* message);
// Up to three buttons (null or "" = absent); returns 1, 2 or 3; Esc / close box gives the
// last button.
enum { VAL_GENERIC_POPUP_BTN1 = 1, VAL_GENERIC_POPUP_BTN2 = 2, VAL_GENERIC_POPUP_BTN3 = 3 };
int GenericMessagePopup(const char* title, const char* message, const char* button1,
                        const char* button2 = nullptr, const char* button3 = nullptr);
// Text input: 0 and *response on OK; VAL_USER_CANCEL on Cancel (response untouched).
enum { VAL_USER_CANCEL = -1 };
int PromptPopup(const char* title, const char* message, std::string* response,
                int maxResponseLength = 1024);

// File dialog. defaultDirectory "" = current directory; defaultFileSpec e.g. "*.ini" (its
// extension is the default); fileTypeList e.g. "*.ini;*.xls". buttonLabel picks the dialog:
// VAL_SAVE_BUTTON asks for a new or existing file name, the others for an existing file.
// restrictExtension appends the default extension when the chosen name has none.
// Returns VAL_NO_FILE_SELECTED (cancelled), VAL_EXISTING_FILE_SELECTED or VAL_NEW_FILE_SELECTED.
enum { VAL_OK_BUTTON = 0, VAL_SAVE_BUTTON = 1, VAL_SELECT_BUTTON = 2, VAL_LOAD_BUTTON = 3 };
enum { VAL_NO_FILE_SELECTED = 0, VAL_EXISTING_FILE_SELECTED = 1, VAL_NEW_FILE_SELECTED = 2 };
int FileSelectPopup(const char* defaultDirectory, const char* defaultFileSpec,
                    const char* fileTypeList, const char* title, int buttonLabel,
                    int restrictDirectory, int restrictExtension, int allowCancel,
                    int allowMakeDirectory, std::string* pathName);
template <std::size_t N>
int FileSelectPopup(const char* defaultDirectory, const char* defaultFileSpec,
                    const char* fileTypeList, const char* title, int buttonLabel,
                    int restrictDirectory, int restrictExtension, int allowCancel,
                    int allowMakeDirectory, char (&pathName)[N]) {
    std::string path;
    int result = FileSelectPopup(defaultDirectory, defaultFileSpec, fileTypeList, title,
                                 buttonLabel, restrictDirectory, restrictExtension, allowCancel,
                                 allowMakeDirectory, &path);
    std::size_t n = path.size() < N - 1 ? path.size() : N - 1;
    path.copy(pathName, n);
    pathName[n] = '\0';
    return result;
}

// ─── Closing the program ────────────────────────────────────────────────────────────────
// The main panel's close is the program's close. Once it is requested (the main panel's close
// box, or RequestMainPanelClose), every popup that is open or opens afterwards is answered at
// once with its escape answer (message: OK; confirm: No; generic: its last button; prompt and
// file dialog: cancel), and its title and text go to the close-popup sink instead, so nothing
// the operator would have read is lost. A worker waiting on a popup gets that answer and goes
// on. The main panel's callback gets EVENT_CLOSE once, on the GUI thread, as soon as no callback,
// deferred call or popup runs there: from the event loop, never nested in a popup's loop or in
// another callback's wait.
int SetMainPanel(int panel);  // 0: none (the default)
// While RunUserInterface runs with a main panel named, SIGINT and SIGTERM request its close (a
// handler that only writes to a pipe the UI loop reads); a second such signal ends the process at
// once. CloseUIRuntime gives the signals their earlier actions back.
// Any thread. Only the first request counts; UIE_BAD_PANEL_HANDLE without a main panel.
int RequestMainPanelClose();
// 1 once the close was requested.
int MainPanelCloseRequested();
// Receives the popups the close answered, on the thread that showed them (so it must be
// thread-safe). nullptr (the default) writes "title: text" lines to stderr.
using PopupSinkPtr = void (*)(const char* title, const char* message);
void SetClosePopupSink(PopupSinkPtr sink);
// Seconds, on Timer's clock, during which at least one popup has waited for the operator, summed
// since the start.
double PopupWaitSeconds();
// The one bounded wait for a worker: true once `running` answers false, false when `deadline`
// passes first. Only the worker's own time counts: the deadline moves on by the time popups wait
// for the operator meanwhile (PopupWaitSeconds: the worker's own, or one shown inside this very
// wait), with at least one more poll after. Polls every pollMs; on the GUI thread Delay keeps
// the events flowing, so a worker blocked in a popup can be answered. Before it gives up it
// handles the pending events and asks once more. *leftMs (may be nullptr) takes what is left.
bool WaitWorkerEnded(const std::function<bool()>& running, base::Deadline deadline, int pollMs = 20,
                     int* leftMs = nullptr);

// ─── Thread pool, deferred calls, events, time ──────────────────────────────────────────
// The default pool starts a thread for every scheduled function when no idle thread is
// free (up to 256 at once), so a function that blocks never holds up another.
enum { DEFAULT_THREAD_POOL_HANDLE = 1 };
enum {
    kCmtThreadFunctionPending = 1,  // scheduled, not yet started
    kCmtThreadFunctionExecuting = 2,
    kCmtThreadFunctionComplete = 4,
};
enum {
    ATTR_TP_FUNCTION_EXECUTION_STATUS = 100,  // int kCmtThreadFunction*
    ATTR_TP_FUNCTION_RETURN_VALUE = 101,      // int: the function's result once complete
};
enum { OPT_TP_PROCESS_EVENTS_WHILE_WAITING = 1 };  // always on for the GUI thread

int CmtScheduleThreadPoolFunction(int pool, ThreadFunctionPtr function, void* functionData,
                                  int* functionId);
// Waits for the function to complete; on the GUI thread it processes events while waiting.
int CmtWaitForThreadPoolFunctionCompletion(int pool, int functionId, int options = 0);
// The same with a bound: UIE_TIMEOUT when the function still runs after timeoutMs.
int CmtWaitForThreadPoolFunctionCompletionTimeout(int pool, int functionId, int timeoutMs);
int CmtGetThreadPoolFunctionAttribute(int pool, int functionId, int attribute, int* value);
// Forgets the id. A function still running finishes on its own; its thread is reclaimed then.
int CmtReleaseThreadPoolFunctionID(int pool, int functionId);

// Runs function(data) on the GUI thread soon (from any thread, also the GUI thread itself).
int PostDeferredCall(DeferredCallbackPtr function, void* callbackData);
// GUI thread: handles pending events. Worker: waits (at most 200 ms) until the GUI thread has
// applied this worker's queued control changes.
int ProcessSystemEvents();
// Sleeps; on the GUI thread it processes events meanwhile.
void Delay(double seconds);
// Seconds on a monotonic clock since the run-time started.
double Timer();
bool IsGuiThread();
// Directory of the executable (the program's own directory), without a trailing separator.
std::string GetProjectDir();

// A recursive lock for data shared between threads.
class CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    void enter();
    void leave();

private:
    struct Impl;
    Impl* impl_;
};
inline void EnterCriticalSection(CriticalSection* cs) { cs->enter(); }
inline void LeaveCriticalSection(CriticalSection* cs) { cs->leave(); }
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection& cs) : cs_(cs) { cs_.enter(); }
    ~CriticalSectionGuard() { cs_.leave(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CriticalSection& cs_;
};

// ─── Screenshots ────────────────────────────────────────────────────────────────────────
// Renders the panel (shown or not) into a PNG file. 0 or a negative code.
int SavePanelImage(int panel, const char* pngPath);

#endif  // UIRT_UIRT_H
