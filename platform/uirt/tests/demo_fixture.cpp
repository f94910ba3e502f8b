/*
 * Implements the fixture shared by the UI tests. A global gtest environment starts the run-time
 * once and registers the demo panels. The demo callbacks add each event, with the thread it
 * arrived on, to a list guarded by one mutex. DemoPanelTest loads, shows and discards a fresh demo
 * panel around each test, and clears the popup record, the swallowed key and the event list so
 * each test starts empty.
 */
#include "demo_fixture.h"

#include <mutex>
#include <ostream>

namespace {

std::mutex g_mutex;
std::vector<RecordedEvent> g_events;
// Key code that DemoCtrlCallback swallows; 0 swallows none. Guarded by g_mutex.
int g_swallowedKey = 0;

void record(RecordedEvent e) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events.push_back(e);
}

class UirtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Static storage keeps argc and argv valid after SetUp returns, for as long as the
        // run-time may use them.
        static char name[] = "uirt_test";
        static char* argv[] = {name, nullptr};
        static int argc = 1;
        ASSERT_EQ(InitUIRuntime(argc, argv), 0);
        RegisterDemoPanels();
    }
    void TearDown() override { CloseUIRuntime(); }
};

// Registered during static initialisation, so gtest runs the environment's SetUp before any test;
// gtest takes ownership of the new object.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new UirtEnvironment);

}  // namespace

int DemoPanelCallback(int panel, int event, void*, int eventData1, int eventData2) {
    record({panel, 0, event, eventData1, eventData2, IsGuiThread()});
    return 0;
}

int DemoCtrlCallback(int panel, int control, int event, void*, int eventData1, int eventData2) {
    record({panel, control, event, eventData1, eventData2, IsGuiThread()});
    // The lock is taken only after record(), which locks the same non-recursive mutex itself and
    // would deadlock if the lock were already held. The callback returns 1 only for a keypress
    // whose code equals a nonzero swallowed key.
    std::lock_guard<std::mutex> lock(g_mutex);
    return event == EVENT_KEYPRESS && g_swallowedKey != 0 && eventData1 == g_swallowedKey ? 1 : 0;
}

bool operator==(const RecordedEvent& a, const RecordedEvent& b) {
    return a.panel == b.panel && a.control == b.control && a.event == b.event &&
           a.data1 == b.data1 && a.data2 == b.data2 && a.onGuiThread == b.onGuiThread;
}

std::ostream& operator<<(std::ostream& os, const RecordedEvent& e) {
    return os << "{panel " << e.panel << ", control " << e.control << ", event " << e.event << ", "
              << e.data1 << ", " << e.data2 << (e.onGuiThread ? ", gui}" : ", worker}");
}

std::vector<RecordedEvent> RecordedEvents() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_events;
}

void ClearRecordedEvents() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events.clear();
}

void SetSwallowedKey(int keyCode) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_swallowedKey = keyCode;
}

void DemoPanelTest::SetUp() {
    UirtTestScriptPopups(true);
    UirtTestClearPopups();
    SetSwallowedKey(0);
    panel = LoadPanel(0, DEMO_UIR, DEMO_PANEL);
    ASSERT_GT(panel, 0);
    ASSERT_EQ(GetPanelHandleFromTabPage(panel, DEMO_PANEL_TAB, 0, &measPage), 0);
    ASSERT_EQ(GetPanelHandleFromTabPage(panel, DEMO_PANEL_TAB, 1, &logPage), 0);
    ASSERT_EQ(DisplayPanel(panel), 0);
    // Flushing before clearing keeps the events caused by loading and displaying the panel out of
    // the test's record.
    UirtTestFlush();
    ClearRecordedEvents();
}

void DemoPanelTest::TearDown() {
    // Guards against a failed LoadPanel, which leaves panel at 0 or negative and stops SetUp, so
    // no bad handle is discarded.
    if (panel > 0) {
        EXPECT_EQ(DiscardPanel(panel), 0);
    }
    UirtTestFlush();
    ClearRecordedEvents();
}
