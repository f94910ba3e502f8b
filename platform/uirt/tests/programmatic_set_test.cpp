// Values, indexes and tab pages set by code reach the widgets and never fire a callback; the
// same edits by the operator do.
#include <QTableWidget>

#include <functional>
#include <string>
#include <thread>

#include "demo_fixture.h"

namespace {

// Each case pairs a set call with a check of what the widget shows. Both get the fixture's main
// panel, measurement page and log page handles, and each uses only the one it needs, so one list
// drives both the GUI-thread test and the worker-thread test.
struct SetCase {
    const char* name;
    // Returns the run-time's error code; the tests expect exactly 0. A case with several calls
    // returns the first nonzero code.
    std::function<int(int panel, int meas, int log)> set;
    std::function<void(int panel, int meas, int log)> expectShown;
};

// The list is built anew on each call. The expectations encode the widgets' display: ring value 1
// shows as "8 Channel", and the double 1.2346 shows with three decimals as "1.235".
std::vector<SetCase> setCases() {
    return {
        {"string", [](int p, int, int) { return SetCtrlVal(p, DEMO_PANEL_SERIAL, "A12345"); },
         [](int p, int, int) { EXPECT_EQ(UirtTestState(p, DEMO_PANEL_SERIAL).value, "A12345"); }},
        {"ring value", [](int p, int, int) { return SetCtrlVal(p, DEMO_PANEL_MODE, 1); },
         [](int p, int, int) { EXPECT_EQ(UirtTestState(p, DEMO_PANEL_MODE).value, "8 Channel"); }},
        {"ring index", [](int p, int, int) { return SetCtrlIndex(p, DEMO_PANEL_MODE, 1); },
         [](int p, int, int) { EXPECT_EQ(UirtTestState(p, DEMO_PANEL_MODE).index, 1); }},
        {"toggle", [](int p, int, int) { return SetCtrlVal(p, DEMO_PANEL_RESET_SW, 1); },
         [](int p, int, int) { EXPECT_EQ(UirtTestState(p, DEMO_PANEL_RESET_SW).value, "1"); }},
        {"tick box", [](int, int m, int) { return SetCtrlVal(m, MEAS_ENABLE, 1); },
         [](int, int m, int) { EXPECT_EQ(UirtTestState(m, MEAS_ENABLE).value, "1"); }},
        {"int numeric", [](int, int m, int) { return SetCtrlVal(m, MEAS_COUNT, 42); },
         [](int, int m, int) { EXPECT_EQ(UirtTestState(m, MEAS_COUNT).value, "42"); }},
        {"double numeric", [](int, int m, int) { return SetCtrlVal(m, MEAS_VALUE, 1.2346); },
         [](int, int m, int) { EXPECT_EQ(UirtTestState(m, MEAS_VALUE).value, "1.235"); }},
        {"editable string on a page",
         [](int, int m, int) { return SetCtrlVal(m, MEAS_NOTE, "note"); },
         [](int, int m, int) { EXPECT_EQ(UirtTestState(m, MEAS_NOTE).value, "note"); }},
        {"list box index",
         [](int, int m, int) {
             // Each -1 appends, so "1 V" lands at index 0 and "2 V" at index 1. A nonzero code
             // returns at once, so the case fails on the call that went wrong.
             if (int e = InsertListItem(m, MEAS_POINTS, -1, "1 V", 1)) return e;
             if (int e = InsertListItem(m, MEAS_POINTS, -1, "2 V", 2)) return e;
             // The check then expects the shown value to be the label at index 1, "2 V", not the
             // item's numeric value 2.
             return SetCtrlIndex(m, MEAS_POINTS, 1);
         },
         [](int, int m, int) { EXPECT_EQ(UirtTestState(m, MEAS_POINTS).value, "2 V"); }},
        {"tab page", [](int p, int, int) { return SetActiveTabPage(p, DEMO_PANEL_TAB, 1); },
         [](int p, int, int) { EXPECT_EQ(UirtTestState(p, DEMO_PANEL_TAB).index, 1); }},
        {"tab index", [](int p, int, int) { return SetCtrlIndex(p, DEMO_PANEL_TAB, 1); },
         [](int p, int, int) { EXPECT_EQ(UirtTestState(p, DEMO_PANEL_TAB).index, 1); }},
        {"table rows and cells",
         [](int, int, int l) {
             // MakePoint takes the column first, and rows count from 1. Appending two rows makes
             // cell (2, 2) exist before it is set.
             if (int e = InsertTableRows(l, LOG_RESULTS, -1, 2, VAL_CELL_STRING)) return e;
             return SetTableCellVal(l, LOG_RESULTS, MakePoint(2, 2), "ok");
         },
         [](int, int, int l) {
             // Tables are checked by cell text rather than by a control value.
             EXPECT_EQ(UirtTestCellState(l, LOG_RESULTS, MakePoint(2, 2)).text, "ok");
         }},
    };
}

TEST_F(DemoPanelTest, SetsFromCodeOnTheGuiThreadFireNoCallback) {
    for (const SetCase& c : setCases()) {
        // SCOPED_TRACE tags every failure in this iteration with the case name.
        SCOPED_TRACE(c.name);
        TearDown();  // a fresh panel per case
        SetUp();
        // Called on the GUI thread itself. The change may still be queued until the flush below,
        // which is why the widget is read only after it.
        EXPECT_EQ(c.set(panel, measPage, logPage), 0);
        UirtTestFlush();
        c.expectShown(panel, measPage, logPage);
        // No callback may have fired, not even while the flush handled the queued work.
        EXPECT_TRUE(RecordedEvents().empty());
    }
}

TEST_F(DemoPanelTest, SetsFromAWorkerFireNoCallbackAndReachTheWidget) {
    for (const SetCase& c : setCases()) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // -999 differs from 0, so a worker that never stores its result fails the check.
        int result = -999;
        // The lambda captures result and c by reference; join keeps both alive until the worker
        // ends.
        std::thread worker([&] { result = c.set(panel, measPage, logPage); });
        worker.join();  // the GUI thread handled no event meanwhile: the worker never waited for it
        EXPECT_EQ(result, 0);
        // A worker's change reaches the widget only when the GUI thread handles its queue, which
        // happens here.
        UirtTestFlush();
        c.expectShown(panel, measPage, logPage);
        EXPECT_TRUE(RecordedEvents().empty());
    }
}

// The operator's versions of the same edits do reach the callbacks.
TEST_F(DemoPanelTest, OperatorEditsFireCommit) {
    // These calls edit through the widget as the operator would, and each one must fire a commit
    // callback.
    ASSERT_EQ(UirtTestOperatorSetVal(panel, DEMO_PANEL_SERIAL, "B777"), 0);
    ASSERT_EQ(UirtTestOperatorSetIndex(panel, DEMO_PANEL_MODE, 1), 0);
    ASSERT_EQ(UirtTestOperatorClick(panel, DEMO_PANEL_RESET_SW), 0);
    ASSERT_EQ(UirtTestOperatorSetVal(measPage, MEAS_COUNT, 7), 0);
    ASSERT_EQ(UirtTestOperatorClick(panel, DEMO_PANEL_GO), 0);
    // The whole list is compared, so the events must come in the order of the edits above.
    const std::vector<RecordedEvent> expected = {
        {panel, DEMO_PANEL_SERIAL, EVENT_COMMIT, 0, 0, true},
        {panel, DEMO_PANEL_MODE, EVENT_COMMIT, 0, 0, true},
        {panel, DEMO_PANEL_RESET_SW, EVENT_COMMIT, 0, 0, true},
        {measPage, MEAS_COUNT, EVENT_COMMIT, 0, 0, true},
        {panel, DEMO_PANEL_GO, EVENT_COMMIT, 0, 0, true},
    };
    EXPECT_EQ(RecordedEvents(), expected);
    // The callback reads what the operator chose.
    std::string serial;
    // Starting at -1 means a read that leaves a variable untouched cannot pass the checks against
    // 1 and 7.
    int mode = -1, reset = -1, count = -1;
    EXPECT_EQ(GetCtrlVal(panel, DEMO_PANEL_SERIAL, &serial), 0);
    EXPECT_EQ(GetCtrlVal(panel, DEMO_PANEL_MODE, &mode), 0);
    EXPECT_EQ(GetCtrlVal(panel, DEMO_PANEL_RESET_SW, &reset), 0);
    EXPECT_EQ(GetCtrlVal(measPage, MEAS_COUNT, &count), 0);
    EXPECT_EQ(serial, "B777");
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(reset, 1);
    EXPECT_EQ(count, 7);
}

// A value set from code lands in the model at once, before the GUI thread applied it.
TEST_F(DemoPanelTest, ReadsSeeAWorkersWriteAtOnce) {
    double value = 0;
    std::thread worker([&] {
        // The set updates the model at once, so the get right after it reads 12.5 although the GUI
        // thread has handled nothing yet.
        SetCtrlVal(measPage, MEAS_VALUE, 12.5);
        GetCtrlVal(measPage, MEAS_VALUE, &value);
    });
    worker.join();
    EXPECT_EQ(value, 12.5);
    UirtTestFlush();
    // The widget shows three decimals, so 12.5 appears as "12.500" once flushed.
    EXPECT_EQ(UirtTestState(measPage, MEAS_VALUE).value, "12.500");
}

TEST_F(DemoPanelTest, NumericsAreClampedToTheirLimits) {
    int count = -1;
    // The set still returns 0: 1000 is clamped to the upper limit 100, both in the model read back
    // and in the widget.
    ASSERT_EQ(SetCtrlVal(measPage, MEAS_COUNT, 1000), 0);
    ASSERT_EQ(GetCtrlVal(measPage, MEAS_COUNT, &count), 0);
    EXPECT_EQ(count, 100);
    UirtTestFlush();
    EXPECT_EQ(UirtTestState(measPage, MEAS_COUNT).value, "100");
}

TEST_F(DemoPanelTest, WrongIdsAndKindsAreErrors) {
    int value = 0;
    // 999 is not a control on the panel, and 99999 is not a panel handle.
    EXPECT_EQ(SetCtrlVal(panel, 999, 1), UIE_BAD_CONTROL_ID);
    EXPECT_EQ(SetCtrlVal(99999, DEMO_PANEL_SERIAL, "x"), UIE_BAD_PANEL_HANDLE);
    // Setting a string control from an int, or reading it into an int, is a type mismatch.
    EXPECT_EQ(SetCtrlVal(panel, DEMO_PANEL_SERIAL, 1), UIE_TYPE_MISMATCH);
    // A ring value must match an item, and 7 matches none. Index 1 is valid and index 2 is out of
    // range, so the ring and the tab each hold two entries.
    EXPECT_EQ(SetCtrlVal(panel, DEMO_PANEL_MODE, 7), UIE_ITEM_NOT_FOUND);
    EXPECT_EQ(SetCtrlIndex(panel, DEMO_PANEL_MODE, 2), UIE_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(SetActiveTabPage(panel, DEMO_PANEL_TAB, 2), UIE_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(GetCtrlVal(panel, DEMO_PANEL_SERIAL, &value), UIE_TYPE_MISMATCH);
}

}  // namespace
