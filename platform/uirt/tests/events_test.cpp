// Events reach the callbacks with the documented arguments: close box, keys, tab changes,
// table cell commits; a missing panel is a negative handle.
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "demo_fixture.h"

namespace {

// Press and release, as the platform delivers a key (both events from one stack slot, so
// consecutive keys share an address as they do in real input).
void pressKey(QWidget* target, int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, text);
    QCoreApplication::sendEvent(target, &release);
}

TEST_F(DemoPanelTest, CloseBoxOnlySendsTheCloseEvent) {
    ASSERT_EQ(UirtTestOperatorCloseBox(panel), 0);
    UirtTestFlush();
    const std::vector<RecordedEvent> expected = {{panel, 0, EVENT_CLOSE, 0, 0, true}};
    EXPECT_EQ(RecordedEvents(), expected);
    EXPECT_TRUE(UirtTestPanelVisible(panel));  // the callback decides; it did nothing
    EXPECT_EQ(SetCtrlVal(panel, DEMO_PANEL_SERIAL, "still here"), 0);
}

TEST_F(DemoPanelTest, KeysGiveTheirCodesToTheControlThenThePanel) {
    struct KeyCase {
        const char* name;
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        QString text;
        int code;
    };
    const KeyCase cases[] = {
        {"Esc", Qt::Key_Escape, Qt::NoModifier, {}, VAL_ESC_VKEY},
        {"Enter", Qt::Key_Return, Qt::NoModifier, {}, VAL_ENTER_VKEY},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, {}, VAL_ENTER_VKEY},
        {"F1", Qt::Key_F1, Qt::NoModifier, {}, VAL_F1_VKEY},
        {"F2", Qt::Key_F2, Qt::NoModifier, {}, VAL_F2_VKEY},
        {"F3", Qt::Key_F3, Qt::NoModifier, {}, VAL_F3_VKEY},
        {"F4", Qt::Key_F4, Qt::NoModifier, {}, VAL_F4_VKEY},
        {"Shift+F2", Qt::Key_F2, Qt::ShiftModifier, {}, VAL_F2_VKEY | VAL_SHIFT_MODIFIER},
        {"letter", Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), 'a'},
    };
    QWidget* serial = UirtTestWidget(panel, DEMO_PANEL_SERIAL);
    ASSERT_NE(serial, nullptr);
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearRecordedEvents();
        pressKey(serial, c.qtKey, c.modifiers, c.text);
        const std::vector<RecordedEvent> expected = {
            {panel, DEMO_PANEL_SERIAL, EVENT_KEYPRESS, c.code, 0, true},
            {panel, 0, EVENT_KEYPRESS, c.code, 0, true},
        };
        EXPECT_EQ(RecordedEvents(), expected);
    }
}

// The same key twice in a row is two events, not one (the second must not be taken for the
// first one travelling up to the parents).
TEST_F(DemoPanelTest, RepeatedKeysAreEachReported) {
    QWidget* serial = UirtTestWidget(panel, DEMO_PANEL_SERIAL);
    for (int i = 0; i < 3; ++i) pressKey(serial, Qt::Key_Escape);
    int controlEvents = 0;
    for (const RecordedEvent& e : RecordedEvents()) controlEvents += e.control == DEMO_PANEL_SERIAL;
    EXPECT_EQ(controlEvents, 3);
}

// A key on a tab page's control goes to that control, then up to the main panel.
TEST_F(DemoPanelTest, KeyOnAPageControlReachesTheMainPanel) {
    pressKey(UirtTestWidget(measPage, MEAS_NOTE), Qt::Key_F1);
    const std::vector<RecordedEvent> expected = {
        {measPage, MEAS_NOTE, EVENT_KEYPRESS, VAL_F1_VKEY, 0, true},
        {panel, 0, EVENT_KEYPRESS, VAL_F1_VKEY, 0, true},
    };
    EXPECT_EQ(RecordedEvents(), expected);
}

TEST_F(DemoPanelTest, AControlCallbackCanSwallowAKey) {
    SetSwallowedKey(VAL_ESC_VKEY);
    pressKey(UirtTestWidget(panel, DEMO_PANEL_SERIAL), Qt::Key_Escape);
    const std::vector<RecordedEvent> expected = {
        {panel, DEMO_PANEL_SERIAL, EVENT_KEYPRESS, VAL_ESC_VKEY, 0, true}};
    EXPECT_EQ(RecordedEvents(), expected);
}

TEST_F(DemoPanelTest, TabChangesByTheOperatorGiveOldAndNewPage) {
    ASSERT_EQ(UirtTestOperatorSelectTab(panel, DEMO_PANEL_TAB, 1), 0);
    ASSERT_EQ(UirtTestOperatorSelectTab(panel, DEMO_PANEL_TAB, 0), 0);
    ASSERT_EQ(SetActiveTabPage(panel, DEMO_PANEL_TAB, 1),
              0);  // from code: silent, but the next old page
    UirtTestFlush();
    ASSERT_EQ(UirtTestOperatorSelectTab(panel, DEMO_PANEL_TAB, 0), 0);
    const std::vector<RecordedEvent> expected = {
        {panel, DEMO_PANEL_TAB, EVENT_ACTIVE_TAB_CHANGE, 0, 1, true},
        {panel, DEMO_PANEL_TAB, EVENT_ACTIVE_TAB_CHANGE, 1, 0, true},
        {panel, DEMO_PANEL_TAB, EVENT_ACTIVE_TAB_CHANGE, 1, 0, true},
    };
    EXPECT_EQ(RecordedEvents(), expected);
    int page = -1;
    EXPECT_EQ(GetActiveTabPage(panel, DEMO_PANEL_TAB, &page), 0);
    EXPECT_EQ(page, 0);
}

// Hiding the page on show makes the tab control show another one: no callback, and the
// active page reads as the one shown.
TEST_F(DemoPanelTest, HidingTheActivePageFromCodeIsSilent) {
    ASSERT_EQ(SetTabPageAttribute(panel, DEMO_PANEL_TAB, 0, ATTR_VISIBLE, 0), 0);
    UirtTestFlush();
    EXPECT_TRUE(RecordedEvents().empty());
    EXPECT_FALSE(UirtTestTabPageVisible(panel, DEMO_PANEL_TAB, 0));
    int page = -1;
    EXPECT_EQ(GetActiveTabPage(panel, DEMO_PANEL_TAB, &page), 0);
    EXPECT_EQ(page, 1);
}

TEST_F(DemoPanelTest, CellCommitsAreOneBasedRowThenColumn) {
    ASSERT_EQ(InsertTableRows(logPage, LOG_RESULTS, -1, 3, VAL_CELL_STRING), 0);
    ASSERT_EQ(SetTableColumnAttribute(logPage, LOG_RESULTS, 3, ATTR_CELL_TYPE, VAL_CELL_NUMERIC),
              0);
    UirtTestFlush();
    ClearRecordedEvents();
    ASSERT_EQ(UirtTestOperatorEditCell(logPage, LOG_RESULTS, MakePoint(2, 3), "edited"), 0);
    ASSERT_EQ(UirtTestOperatorEditCell(logPage, LOG_RESULTS, MakePoint(3, 1), "1.5"), 0);
    ASSERT_EQ(UirtTestOperatorEditCell(logPage, LOG_RESULTS, MakePoint(3, 2), "abc"),
              0);  // no number: refused
    const std::vector<RecordedEvent> expected = {
        {logPage, LOG_RESULTS, EVENT_COMMIT, 3, 2, true},
        {logPage, LOG_RESULTS, EVENT_COMMIT, 1, 3, true},
    };
    EXPECT_EQ(RecordedEvents(), expected);
    std::string text;
    double number = 0;
    EXPECT_EQ(GetTableCellVal(logPage, LOG_RESULTS, MakePoint(2, 3), &text), 0);
    EXPECT_EQ(text, "edited");
    EXPECT_EQ(GetTableCellVal(logPage, LOG_RESULTS, MakePoint(3, 1), &number), 0);
    EXPECT_EQ(number, 1.5);
    UirtTestFlush();
    EXPECT_EQ(UirtTestCellState(logPage, LOG_RESULTS, MakePoint(3, 2)).text, "0.00");
}

TEST(LoadPanelTest, AMissingOrBrokenPanelGivesANegativeHandle) {
    struct Case {
        const char* name;
        const char* resource;
        int id;
        int expected;
    };
    const Case cases[] = {
        {"id not registered", DEMO_UIR, 77, UIE_PANEL_NOT_REGISTERED},
        {"resource not registered", "other.uir", DEMO_PANEL, UIE_PANEL_NOT_REGISTERED},
        {"form missing from the resources", DEMO_UIR, DEMO_MISSING_FILE, UIE_UI_RESOURCE_BAD},
        {"object name not in the form", DEMO_UIR, DEMO_BROKEN, UIE_OBJECT_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadPanel(0, c.resource, c.id), c.expected);
    }
    EXPECT_EQ(LoadPanel(0, nullptr, DEMO_PANEL), UIE_BAD_ARGUMENT);
    // A good panel still loads afterwards, and a discarded handle is dead.
    const int panel = LoadPanel(0, DEMO_UIR, DEMO_OPTIONS);
    ASSERT_GT(panel, 0);
    EXPECT_EQ(DiscardPanel(panel), 0);
    EXPECT_EQ(DisplayPanel(panel), UIE_BAD_PANEL_HANDLE);
}

}  // namespace

namespace {

std::string g_textAtEnter;

int ReadOnEnter(int panel, int control, int event, void*, int eventData1, int) {
    if (event == EVENT_KEYPRESS && eventData1 == VAL_ENTER_VKEY)
        GetCtrlVal(panel, control, &g_textAtEnter);
    if (event == EVENT_COMMIT) DemoCtrlCallback(panel, control, event, nullptr, 0, 0);
    return 0;
}

// A serial number typed and confirmed with Enter: the key callback reads the typed text, and
// the edit commits once when it is finished.
TEST_F(DemoPanelTest, TypedTextIsReadableInTheEnterKeyCallback) {
    ASSERT_EQ(InstallCtrlCallback(panel, DEMO_PANEL_SERIAL, ReadOnEnter, nullptr), 0);
    ASSERT_EQ(SetCtrlVal(panel, DEMO_PANEL_SERIAL, ""), 0);
    UirtTestFlush();
    QWidget* serial = UirtTestWidget(panel, DEMO_PANEL_SERIAL);
    for (char c : std::string("229")) {
        pressKey(serial, Qt::Key_0 + (c - '0'), Qt::NoModifier, QString(QChar(c)));
    }
    g_textAtEnter.clear();
    pressKey(serial, Qt::Key_Return);
    EXPECT_EQ(g_textAtEnter, "229");
    int commits = 0;
    for (const RecordedEvent& e : RecordedEvents()) commits += e.event == EVENT_COMMIT;
    EXPECT_EQ(commits, 1);  // Return finished the edit
}

}  // namespace
