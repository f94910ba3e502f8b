// uirt test hooks: answer popups and file dialogs, act as the operator, read what the
// widgets show. For GoogleTest suites running with QT_QPA_PLATFORM=offscreen.
//
// Typical use:
//   InitUIRuntime(argc, argv);                  // or a QApplication made by the test
//   UirtTestScriptPopups(true);                 // popups never show a dialog
//   UirtTestAnswerNextPopup(2);                 // next confirm / generic popup: button 2
//   UirtTestOperatorClick(panel, PANEL_GO);     // fires the commit callback
//   UirtTestFlush();                            // let queued widget updates land
//   EXPECT_TRUE(UirtTestState(panel, PANEL_LED).value == "1");
//   EXPECT_EQ(UirtTestPopups().back().title, "Ошибка ");
//
// All functions here must be called on the GUI thread, except the answer queue functions
// and UirtTestPopups / UirtTestClearPopups, which any thread may call.
#ifndef UIRT_UIRT_TEST_H
#define UIRT_UIRT_TEST_H

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "uirt/uirt.h"

class QWidget;

// ─── Popups and file dialogs ────────────────────────────────────────────────────────────
// Scripted mode (on): popups show nothing; each takes the next queued answer of its kind, or
// a default (message: 0, confirm: 1, generic: 1, prompt: cancel, file: cancel). Every popup
// is recorded either way. Off (default): real dialogs.
void UirtTestScriptPopups(bool scripted);
void UirtTestAnswerNextPopup(int answer);                // confirm (1/0) and generic (1..3)
void UirtTestAnswerNextPrompt(const std::string& text);  // prompt: OK with this text
void UirtTestCancelNextPrompt();
// File dialogs: the path and the result (VAL_NO_FILE_SELECTED for cancel).
void UirtTestAnswerNextFileSelect(const std::string& path, int result);

enum class UirtPopupKind { Message, Confirm, Generic, Prompt, FileSelect };
struct UirtPopupRecord {
    UirtPopupKind kind;
    std::string title;
    std::string message;  // FileSelect: the default file pattern
    std::vector<std::string> buttons;
    bool fromGuiThread;
    int answer;
    bool answeredByClose;  // the program's close answered it; the operator never saw it
};
std::vector<UirtPopupRecord> UirtTestPopups();
void UirtTestClearPopups();
// Called with every popup as it is recorded, on the thread that showed it; in scripted mode
// before the popup returns, so a test can act as the operator does before pressing OK (fit a
// plug, switch a device). An empty function removes the hook.
void UirtTestOnPopup(std::function<void(const UirtPopupRecord&)> hook);
// What `look` reads of the panels each time a popup waits for the operator, from construction to
// destruction (it holds the popup hook meanwhile). `look` runs on the thread that shows the
// popup, so it reads the values the program set, not the widgets.
template <typename Seen>
class UirtAtEachPopup {
public:
    explicit UirtAtEachPopup(std::function<Seen(const UirtPopupRecord&)> look) {
        UirtTestOnPopup([this, look = std::move(look)](const UirtPopupRecord& r) {
            Seen seen = look(r);
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back(std::move(seen));
        });
    }
    ~UirtAtEachPopup() { UirtTestOnPopup(nullptr); }
    UirtAtEachPopup(const UirtAtEachPopup&) = delete;
    UirtAtEachPopup& operator=(const UirtAtEachPopup&) = delete;

    std::vector<Seen> seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<Seen> seen_;
};
// Real mode: presses button (1-based, in the order given to the popup) of the modal popup on
// top, or cancels a file dialog / prompt with 0. Returns false when no popup is open.
bool UirtTestAnswerOpenPopup(int button);

// Real mode, GUI thread: an operator who reads each popup (real mode) for `seconds` of its being
// up before pressing its first button, while this lives and the GUI thread handles events.
class UirtTestOperatorReads {
public:
    explicit UirtTestOperatorReads(double seconds);
    ~UirtTestOperatorReads();
    UirtTestOperatorReads(const UirtTestOperatorReads&) = delete;
    UirtTestOperatorReads& operator=(const UirtTestOperatorReads&) = delete;

private:
    struct Reader;
    std::unique_ptr<Reader> reader_;
};

// Forgets a requested close of the main panel, so the next test starts with a program that is
// not closing (the main panel stays the same).
void UirtTestForgetClose();

// ─── Acting as the operator (fires callbacks like a real edit) ──────────────────────────
int UirtTestOperatorClick(int panel, int control);  // button, toggle, tick box
int UirtTestOperatorSetVal(int panel, int control,
                           int value);  // numeric, tick, toggle, ring by value
int UirtTestOperatorSetVal(int panel, int control, double value);
int UirtTestOperatorSetVal(int panel, int control, const char* value);  // string
int UirtTestOperatorSetIndex(int panel, int control, int index);        // ring, list box
int UirtTestOperatorSelectTab(int panel, int tabControl, int pageIndex);
int UirtTestOperatorEditCell(int panel, int control, Point cell, const char* text);
// Key press on the control (0 = on the panel itself), as if it had the focus.
int UirtTestOperatorKey(int panel, int control, int keyCode);
int UirtTestOperatorCloseBox(int panel);  // the window's close box

// ─── Reading what the widgets show ──────────────────────────────────────────────────────
// Processes events until every queued control change has reached its widget (bounded, 5 s).
void UirtTestFlush();

struct UirtCtrlState {
    bool found = false;
    bool dimmed = false;
    bool visible = false;  // the control's own visibility flag (panel may be hidden)
    std::string label;
    std::string value;               // shown text: numeric as formatted, tick/toggle/LED "0"/"1",
                                     // ring/list: selected item's label
    int index = -1;                  // ring, list, tab: selected index
    std::vector<std::string> items;  // ring, list: labels; tab: page texts
    int textColor = VAL_TRANSPARENT;
    int bgColor = VAL_TRANSPARENT;
    int ledColor = VAL_TRANSPARENT;  // LED: the colour it shows now
    bool hasFocus = false;
};
UirtCtrlState UirtTestState(int panel, int control);

struct UirtCellState {
    bool found = false;
    std::string text;
    int textColor = VAL_TRANSPARENT;
    int bgColor = VAL_TRANSPARENT;
    int pictureId = 0;
    bool monospaced = false;
};
UirtCellState UirtTestCellState(int panel, int control, Point cell);
int UirtTestTableRowCount(int panel, int control);  // as the widget shows it

bool UirtTestPanelVisible(int panel);
std::string UirtTestPanelTitle(int panel);
bool UirtTestTabPageVisible(int panel, int tabControl, int pageIndex);
QWidget* UirtTestWidget(int panel, int control);  // 0 = the panel widget
QWidget* UirtTestPanelWidget(int panel);

#endif  // UIRT_UIRT_TEST_H
