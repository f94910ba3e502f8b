// The demo panels as a test fixture: callbacks that record every event, one demo panel loaded
// per test.
#ifndef UIRT_TESTS_DEMO_FIXTURE_H
#define UIRT_TESTS_DEMO_FIXTURE_H

#include <gtest/gtest.h>

#include <vector>

#include "demo_panel.h"
#include "uirt/uirt.h"
#include "uirt/uirt_test.h"

struct RecordedEvent {
    int panel;
    int control;  // 0 for panel events
    int event;
    int data1;
    int data2;
    bool onGuiThread;
};
bool operator==(const RecordedEvent& a, const RecordedEvent& b);
std::ostream& operator<<(std::ostream& os, const RecordedEvent& e);

std::vector<RecordedEvent> RecordedEvents();
void ClearRecordedEvents();
// Key code a control callback swallows (returns 1 for); 0 swallows none.
void SetSwallowedKey(int keyCode);

class DemoPanelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    int panel = 0;
    int measPage = 0;  // tab page 0
    int logPage = 0;   // tab page 1
};

#endif  // UIRT_TESTS_DEMO_FIXTURE_H
