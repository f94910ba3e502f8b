// Ids of the demo panels: what a program's generated-ids header looks like.
#ifndef UIRT_DEMO_PANEL_H
#define UIRT_DEMO_PANEL_H

#define DEMO_UIR "demo.uir"

// Panels of the resource "demo.uir".
enum { DEMO_PANEL = 1, DEMO_OPTIONS = 2, DEMO_BROKEN = 3, DEMO_MISSING_FILE = 4 };

// Controls of DEMO_PANEL.
enum {
    DEMO_PANEL_ONLINE_LED = 2,
    DEMO_PANEL_SERIAL = 3,
    DEMO_PANEL_MODE = 4,
    DEMO_PANEL_RESET_SW = 5,
    DEMO_PANEL_GO = 6,
    DEMO_PANEL_CAL_SPLITTER = 7,
    DEMO_PANEL_TAB = 8,
};

// Controls of tab page 0 "Measure".
enum {
    MEAS_ENABLE = 2,
    MEAS_VALUE = 3,
    MEAS_COUNT = 4,
    MEAS_POINTS = 5,
    MEAS_NOTE = 6,
};

// Controls of tab page 1 "Log".
enum {
    LOG_TABLE = 2,
    LOG_RESULTS = 3,
    LOG_PICTURES = 4,
};

// Controls of DEMO_OPTIONS.
enum {
    DEMO_OPTIONS_INTERVAL = 2,
    DEMO_OPTIONS_OK = 3,
    DEMO_OPTIONS_CANCEL = 4,
};

// Callbacks; the program (here: the tests) defines them.
int DemoPanelCallback(int panel, int event, void* callbackData, int eventData1, int eventData2);
int DemoCtrlCallback(int panel, int control, int event, void* callbackData, int eventData1,
                     int eventData2);

// Registers the id tables of "demo.uir"; call once before LoadPanel.
void RegisterDemoPanels();

#endif  // UIRT_DEMO_PANEL_H
